// Chat output: string search and replacement, synonyms, matching console
// lines against the templates, expanding chat lines and sending them.
#include "botlib/ai/ai_chat.h"
#include "botlib/aas/aas_world.h"
#include "botlib/ai/ea_input.h"
#include "botlib/base/lib_local.h"
#include "common/k_math.h"

#include <cctype>
#include <cstring>

// Finds the text a bot should say, builds it in the bot's chat state and sends it, and sorts
// console lines by matching them against templates. An initial or reply chat picks a line whose
// hold time has passed, gathers the caller's texts into a match record and expands the line's
// escapes in repeated passes into the state's chatmessage. That buffer holds the result until it
// is sent or fetched, which also empties it, so construction must come first. The synonym, random
// string, template and reply lists come from BotChatFiles() and are shared by the bots, and so are
// the hold times stored in reply lines. Word search and replacement at the top serve both reply
// matching and synonym handling.
static int Upper(char c) { return toupper((unsigned char)c); }

// Returns the index of the first occurrence of str2 in str1, or -1 if there is none or either
// pointer is null. An empty str2 is found at index 0. Occurrences inside longer words count;
// StringContainsWord is the stricter search.
int StringContains(char *str1, char *str2, int casesensitive) {
    if (!str1 || !str2) return -1;
    const int len1 = (int)strlen(str1), len2 = (int)strlen(str2);
    if (len2 > len1) return -1;
    for (int i = 0; i <= len1 - len2; i++) {
        int j = 0;
        if (casesensitive) {
            while (j < len2 && str1[i + j] == str2[j]) j++;
        } else {
            while (j < len2 && Upper(str1[i + j]) == Upper(str2[j])) j++;
        }
        if (j >= len2) return i;
    }
    return -1;
}

// Only these four characters, besides the end of the string, close a word. A question mark does
// not, so "flag?" is not an occurrence of the word "flag".
static bool IsWordSeparator(char c) { return c == ' ' || c == '.' || c == ',' || c == '!'; }

// Returns a pointer into str1, not a copy, so callers can edit at that place or compare it with a
// position. In "say hi" the search for "hi" fails at 's', moves past the blank to 'h', matches two
// characters and accepts because the string ends there.
char *StringContainsWord(char *str1, char *str2, int casesensitive) {
    if (!str1 || !str2) return nullptr;
    // Negative when str2 is the longer string; the loop then does not run and the result is null.
    // The count is only an upper bound on attempts, because a step usually skips several
    // characters.
    const int len = (int)strlen(str1) - (int)strlen(str2);
    for (int i = 0; i <= len; i++) {
        if (i) {  // one byte on, then just past the next separator
            if (!*str1) break;
            str1++;
            while (*str1 && !IsWordSeparator(*str1)) str1++;
            if (!*str1) break;
            str1++;
        }
        int j = 0;
        for (; str2[j]; j++) {
            if (casesensitive ? str1[j] != str2[j] : Upper(str1[j]) != Upper(str2[j])) break;
        }
        // The whole of str2 must have matched and the word in str1 must end here too, otherwise
        // "arm" would be found at the start of "armor".
        if (!str2[j] && (!str1[j] || IsWordSeparator(str1[j]))) return str1;
    }
    return nullptr;
}

// Replaces every whole-word occurrence of synonym in string (which holds
// capacity bytes) by replacement; an occurrence whose replacement would not
// fit is left as it is.
void StringReplaceWords(char *string, int capacity, char *synonym, char *replacement) {
    const int synlen = (int)strlen(synonym), replen = (int)strlen(replacement);
    char *str = StringContainsWord(string, synonym, 0);
    while (str) {
        // Looks for a replacement text that already covers this occurrence. With synonym "armor"
        // and replacement "red armor", the string "red armor" has the synonym at 4 and the
        // replacement at 0 to 9, so it is left alone; without this test it would grow to "red red
        // armor".
        char *str2 = StringContainsWord(string, replacement, 0);
        while (str2 && str2 + replen < str) str2 = StringContainsWord(str2 + 1, replacement, 0);
        const bool inside = str2 && str2 <= str && str + synlen <= str2 + replen;
        int advance = synlen;
        if (!inside) {
            const int total = (int)strlen(string);
            // Strictly less, to leave a byte for the terminator. With capacity 256, a 250
            // character string, a synonym of 3 and a replacement of 8, the result is 255
            // characters and just fits.
            if (total - synlen + replen < capacity) {
                // The tail, with its terminator, has to move before the replacement is copied in,
                // because a longer replacement would overwrite its start. The two ranges can
                // overlap, hence memmove.
                memmove(str + replen, str + synlen, strlen(str + synlen) + 1);
                memcpy(str, replacement, (size_t)replen);
                advance = replen;
            }
        } else {
            advance = replen;
        }
        // continue just after the replacement's length from the occurrence
        if ((int)strlen(str) < advance) break;
        // The check before this keeps the new start inside the string, since the step can be
        // longer than what is left of it.
        str = StringContainsWord(str + advance, synonym, 0);
    }
}

// Treats as white space whatever is neither alphanumeric nor in this list, so '!' and '~' count as
// blanks as well. The cast is needed because isalnum is undefined for negative char values.
static bool IsWhiteSpace(char c) {
    return !(isalnum((unsigned char)c) || c == '(' || c == ')' || c == '\'' || c == ',' || c == '-' || c == '.' ||
             c == '/' || c == ':' || c == '?' || c == '[' || c == ']' || c == '_' || c == '=' || c == '+');
}

// Works in place: "  hi!! there! " becomes "hi there". The write position cannot overtake the read
// position, because a blank is written only after at least one character was skipped.
void UnifyWhiteSpaces(char *string) {
    if (!string) return;
    char *out = string;
    bool pending = false;
    for (char *p = string; *p; p++) {
        if (IsWhiteSpace(*p)) {
            // Stays false until something has been written, which drops leading blanks. Trailing
            // ones vanish because a pending blank is written only in front of a kept character.
            pending = out != string;
            continue;
        }
        if (pending) *out++ = ' ';
        pending = false;
        *out++ = *p;
    }
    *out = '\0';
}

void BotRemoveTildes(char *message) {
    for (int i = 0; message[i]; i++) {
        // The moved length includes the terminator, so the string stays closed after it shrinks by
        // one byte.
        if (message[i] == '~') memmove(&message[i], &message[i + 1], strlen(&message[i + 1]) + 1);
    }
}

// The first word of a list is its standard form, and the other words are replaced by it. A list
// takes part only if its context shares at least one bit with the caller's, so a context of 0
// changes nothing.
static void ReplaceSynonyms(char *string, int capacity, unsigned long context) {
    for (bot_synonymlist_s *syn = BotChatFiles().synonyms; syn; syn = syn->next) {
        if (!(syn->context & context)) continue;
        for (bot_synonymword_s *w = syn->firstsynonym->next; w; w = w->next)
            StringReplaceWords(string, capacity, w->string, syn->firstsynonym->string);
    }
}

// The caller's buffer must really hold BOT_CHAT_TEXT_CAPACITY bytes, because replacements may
// lengthen the string up to that size.
void BotReplaceSynonyms(char *string, unsigned long context) {
    if (string) ReplaceSynonyms(string, BOT_CHAT_TEXT_CAPACITY, context);
}

// Varies the wording of outgoing chat: one word of each fitting list is drawn by weight and the
// list's other words are replaced by it. With weights 1 and 3, a total of 4 and a draw of 0.5, r
// is 2; the running sum 1 is not above it but 4 is, so the second word is chosen.
static void BotReplaceWeightedSynonyms(char *string, int capacity, unsigned long context) {
    for (bot_synonymlist_s *syn = BotChatFiles().synonyms; syn; syn = syn->next) {
        if (!(syn->context & context)) continue;
        const float r = K_flrand(0, 1) * syn->totalweight;
        // A list without a positive total weight is left out, and so is a draw of exactly zero.
        if (r <= 0) continue;
        float w = 0;
        bot_synonymword_s *chosen = nullptr;
        for (bot_synonymword_s *s = syn->firstsynonym; s; s = s->next) {
            w += s->weight;
            if (r < w) {
                chosen = s;
                break;
            }
        }
        // Reached when the running sum never exceeds r, for example if the total is larger than
        // the sum of the weights; the text then keeps its words.
        if (!chosen) continue;
        for (bot_synonymword_s *s = syn->firstsynonym; s; s = s->next)
            if (s != chosen) StringReplaceWords(string, capacity, s->string, chosen->string);
    }
}

// Unlike ReplaceSynonyms, this walks the text from one blank-separated word to the next and lets
// at most one list act at each word start, so lists do not rework each other's result at the same
// place.
static void BotReplaceReplySynonyms(char *string, int capacity, unsigned long context) {
    for (char *str1 = string; *str1;) {
        while (*str1 && *str1 <= ' ') str1++;
        if (!*str1) break;
        bool replaced = false;
        for (bot_synonymlist_s *syn = BotChatFiles().synonyms; syn && !replaced; syn = syn->next) {
            if (!(syn->context & context)) continue;
            for (bot_synonymword_s *w = syn->firstsynonym->next; w; w = w->next) {
                // Only an occurrence starting exactly at the current word counts; later ones are
                // handled when the walk gets there.
                if (StringContainsWord(str1, w->string, 0) != str1) continue;
                // The standard form already stands here, perhaps beginning with this very synonym,
                // so this list is finished with the word. The following lists are still tried.
                if (StringContainsWord(str1, syn->firstsynonym->string, 0) == str1) break;
                const int wlen = (int)strlen(w->string), rlen = (int)strlen(syn->firstsynonym->string);
                if ((int)strlen(string) - wlen + rlen < capacity) {
                    memmove(str1 + rlen, str1 + wlen, strlen(str1 + wlen) + 1);
                    memcpy(str1, syn->firstsynonym->string, (size_t)rlen);
                }
                // Set even if the replacement did not fit, so the remaining lists skip this word
                // either way.
                replaced = true;
                break;
            }
        }
        while (*str1 && *str1 > ' ') str1++;
    }
}

// Returns the list's own text, not a copy, or null if no text is found under that name. With three
// strings and a draw of 0.5 the index is 1, so the walk passes the first string and returns the
// second.
char *RandomString(const char *name) {
    for (bot_randomlist_s *r = BotChatFiles().randomstrings; r; r = r->next) {
        if (strcmp(r->string, name)) continue;
        int i = (int)(K_flrand(0, 1) * r->numstrings);
        for (bot_randomtext_s *t = r->firstrandomstring; t; t = t->next, i--)
            if (i <= 0) return t->string;
    }
    return nullptr;
}

// The text of a variable: offset and length clamped to the string.
static int MatchVariableText(const bot_match_s *match, int variable, const char **text) {
    const bot_matchvariable_s &v = match->variables[variable];
    // A negative offset marks a variable that no piece of the template has set. The index itself
    // is not checked here; callers must keep it between 0 and MAX_MATCHVARIABLES - 1.
    if (v.offset < 0) return -1;
    const int slen = (int)strnlen(match->string, sizeof(match->string) - 1);
    if (v.offset > slen) return -1;
    int len = v.length < 0 ? 0 : v.length;
    if (len > slen - v.offset) len = slen - v.offset;
    *text = match->string + v.offset;
    // The text is not terminated at this length, so callers copy exactly that many bytes and add
    // the terminator themselves.
    return len;
}

// Matches the pieces from left to right with strptr as the cursor. A variable stays open until a
// later text piece is found, then takes what lies between. For variable 0 followed by " entered",
// the string "Bob entered" gives offset 0 and length 3, and the cursor ends on the terminator,
// which is a match. Offsets and lengths may already have been changed when the result is 0.
int StringsMatch(bot_matchpiece_s *pieces, bot_match_s *match) {
    char *strptr = match->string;
    int lastvariable = -1;
    for (bot_matchpiece_s *mp = pieces; mp; mp = mp->next) {
        if (mp->type == MATCHPIECE_TEXT) {
            bool found = false;
            for (bot_matchstring_s *ms = mp->firststring; ms; ms = ms->next) {
                // An empty alternative makes the piece optional: it succeeds without moving the
                // cursor and leaves an open variable open. Alternatives are tried in list order,
                // so those after an empty one are not reached.
                if (!ms->string[0]) {
                    found = true;
                    break;
                }
                const int index = StringContains(strptr, ms->string, 0);
                // With no open variable to absorb the characters in between, the text must stand
                // exactly at the cursor.
                if (index < 0 || (lastvariable < 0 && index != 0)) continue;
                if (lastvariable >= 0) {
                    match->variables[lastvariable].length =
                        (int)(strptr - match->string) + index - match->variables[lastvariable].offset;
                    lastvariable = -1;
                }
                strptr += index + strlen(ms->string);
                found = true;
                break;
            }
            if (!found) return 0;
        } else if (mp->type == MATCHPIECE_VARIABLE) {
            match->variables[mp->variable].offset = (int8_t)(strptr - match->string);
            lastvariable = mp->variable;
        }
    }
    // A variable still open after the last piece takes the rest of the string.
    if (lastvariable >= 0) {
        match->variables[lastvariable].length =
            (int)strlen(match->string) - match->variables[lastvariable].offset;
        return 1;
    }
    // Without such a variable the pieces must have used up the whole string, so trailing extra
    // text makes the match fail.
    return *strptr == '\0';
}

// The first template in list order that matches and shares a context bit wins, so the order of
// templates matters. On success, match holds its own copy of the line, from which BotMatchVariable
// later cuts the variables.
int BotFindMatch(char *str, bot_match_s *match, unsigned long context) {
    if (!str || !match) return 0;
    K_strncpyz(match->string, str, sizeof(match->string));
    // Trailing newlines would otherwise end up in the last variable or spoil the end-of-string
    // test in StringsMatch.
    for (int i = (int)strlen(match->string) - 1; i >= 0 && match->string[i] == '\n'; i--) match->string[i] = '\0';
    for (bot_matchtemplate_s *ms = BotChatFiles().matchtemplates; ms; ms = ms->next) {
        if (!(ms->context & context)) continue;
        // A template that failed may have set some offsets, so they are cleared before each
        // attempt.
        for (int i = 0; i < MAX_MATCHVARIABLES; i++) match->variables[i].offset = -1;
        if (StringsMatch(ms->first, match)) {
            match->type = ms->type;
            match->subtype = ms->subtype;
            return 1;
        }
    }
    return 0;
}

void BotMatchVariable(bot_match_s *match, int variable, char *buf, int size) {
    if (!buf || size < 1) return;
    // Emptied before the other checks, so a bad index, a null match or an unset variable still
    // leaves the caller with a valid empty string.
    buf[0] = '\0';
    if (variable < 0 || variable >= MAX_MATCHVARIABLES) {
        BotImport().Print(BOTPRINT_FATAL, "BotMatchVariable: variable out of range\n");
        return;
    }
    if (!match) return;
    const char *text;
    int len = MatchVariableText(match, variable, &text);
    if (len < 0) return;
    if (len > size - 1) len = size - 1;
    memcpy(buf, text, (size_t)len);
    buf[len] = '\0';
}

// ---- expansion ---------------------------------------------------------------

static int BotExpandChatMessage(char *outmessage, const char *message, unsigned long mcontext,
                                const bot_match_s *match, unsigned long vcontext, int reply) {
    // One pass over the message. An escape followed by 'v', a number and a closing escape inserts
    // a variable; one followed by 'r', a name and a closing escape inserts a random string. The
    // result is true only if a random string went in, as its text may hold escapes that need
    // another pass. Errors that return 0 keep the text built so far and end the passes.
    int len = 0;
    bool expansion = false;
    const char *msgptr = message;
    while (*msgptr) {
        if (*msgptr == ESCAPE_CHAR) {
            msgptr++;
            if (*msgptr == 'v') {
                msgptr++;
                // Accumulation stops once num reaches 1000, so a long run of digits cannot
                // overflow the int; the next loop skips the digits left over.
                int num = 0;
                while (*msgptr >= '0' && *msgptr <= '9' && num < 1000) num = num * 10 + (*msgptr++ - '0');
                while (*msgptr >= '0' && *msgptr <= '9') msgptr++;
                if (*msgptr) msgptr++;  // the closing escape
                if (num > MAX_MATCHVARIABLES - 1) {
                    BotImport().Print(BOTPRINT_ERROR, "BotConstructChat: message %s variable %d out of range\n",
                                      message, num);
                    outmessage[len] = '\0';
                    return 0;
                }
                const char *text;
                const int vlen = MatchVariableText(match, num, &text);
                if (vlen >= 0) {
                    char temp[MAX_MESSAGE_SIZE];
                    memcpy(temp, text, (size_t)vlen);
                    temp[vlen] = '\0';
                    // Synonyms are replaced inside the variable's text alone, under vcontext,
                    // before it joins the message.
                    if (reply) BotReplaceReplySynonyms(temp, sizeof(temp), vcontext);
                    else ReplaceSynonyms(temp, sizeof(temp), vcontext);
                    const int tlen = (int)strlen(temp);
                    // Equality is refused as well, because the terminator needs the last byte of
                    // outmessage.
                    if (len + tlen >= MAX_MESSAGE_SIZE) {
                        BotImport().Print(BOTPRINT_ERROR, "BotConstructChat: message %s too long\n", message);
                        outmessage[len] = '\0';
                        return 0;
                    }
                    memcpy(&outmessage[len], temp, (size_t)tlen);
                    len += tlen;
                }
                continue;
            }
            if (*msgptr == 'r') {
                msgptr++;
                char name[MAX_MESSAGE_SIZE];
                int n = 0;
                while (*msgptr && *msgptr != ESCAPE_CHAR) {
                    if (n < MAX_MESSAGE_SIZE - 1) name[n++] = *msgptr;
                    msgptr++;
                }
                name[n] = '\0';
                if (*msgptr) msgptr++;
                const char *ptr = RandomString(name);
                if (!ptr) {
                    BotImport().Print(BOTPRINT_ERROR, "BotConstructChat: unknown random string %s\n", name);
                    outmessage[len] = '\0';
                    return 0;
                }
                const int plen = (int)strlen(ptr);
                if (len + plen >= MAX_MESSAGE_SIZE) {
                    BotImport().Print(BOTPRINT_ERROR, "BotConstructChat: message \"%s\" too long\n", message);
                    outmessage[len] = '\0';
                    return 0;
                }
                memcpy(&outmessage[len], ptr, (size_t)plen);
                len += plen;
                expansion = true;
                continue;
            }
            BotImport().Print(BOTPRINT_FATAL, "BotConstructChat: message \"%s\" invalid escape char\n", message);
            // An escape at the very end leaves nothing to copy. Otherwise the character after the
            // unknown escape is copied below as ordinary text.
            if (!*msgptr) break;
        }
        if (len + 1 >= MAX_MESSAGE_SIZE) {
            BotImport().Print(BOTPRINT_ERROR, "BotConstructChat: message \"%s\" too long\n", message);
            break;
        }
        outmessage[len++] = *msgptr++;
    }
    outmessage[len] = '\0';
    // Runs on the joined text, so words that came from variables or random strings can be swapped
    // too.
    BotReplaceWeightedSynonyms(outmessage, MAX_MESSAGE_SIZE, mcontext);
    return expansion;
}

static void BotConstructChatMessage(bot_chatstate_s *cs, const char *message, unsigned long mcontext,
                                    const bot_match_s *match, unsigned long vcontext, int reply) {
    // Each pass reads from this copy while writing to cs->chatmessage; the output of one pass
    // becomes the input of the next.
    char srcmessage[MAX_MESSAGE_SIZE];
    K_strncpyz(srcmessage, message, sizeof(srcmessage));
    int i = 0;
    // The limit stops random strings that refer to themselves or each other from expanding
    // forever. When it is reached, the text of the last pass stays in chatmessage.
    for (; i < 10; i++) {
        if (!BotExpandChatMessage(cs->chatmessage, srcmessage, mcontext, match, vcontext, reply)) break;
        K_strncpyz(srcmessage, cs->chatmessage, sizeof(srcmessage));
    }
    if (i >= 10) {
        BotImport().Print(BOTPRINT_WARNING, "too many expansions in chat message\n");
        BotImport().Print(BOTPRINT_WARNING, "%s\n", cs->chatmessage);
    }
}

// Draws among the lines whose time has passed and then holds the chosen one back until now + 20,
// so it does not repeat at once. Null means that there is no chat, no such type or a type without
// lines.
static char *BotChooseInitialChatMessage(bot_chatstate_s *cs, const char *type) {
    if (!cs->chat) return nullptr;
    for (bot_initialchattype_s *t = cs->chat->types; t; t = t->next) {
        if (K_stricmp(t->name, type)) continue;
        if (!t->numchatmessages) return nullptr;
        const float now = AAS_Time();
        int numchatmessages = 0;
        for (bot_chatline_s *m = t->firstchatmessage; m; m = m->next)
            if (m->time <= now) numchatmessages++;
        if (numchatmessages) {
            // The index counts free lines only. With three free lines and a draw of 0.5, n is 1,
            // so the second free line drops it below zero and is taken.
            int n = (int)(K_flrand(0, 1) * numchatmessages);
            for (bot_chatline_s *m = t->firstchatmessage; m; m = m->next) {
                if (m->time > now) continue;
                if (--n < 0) {
                    m->time = now + 20;
                    return m->chatmessage;
                }
            }
        }
        // When every line is held back, the one whose hold ends first is used, without renewing
        // its hold, so a type that has lines still gives an answer.
        bot_chatline_s *best = nullptr;
        for (bot_chatline_s *m = t->firstchatmessage; m; m = m->next)
            if (!best || best->time == 0 || m->time < best->time) best = m;
        return best ? best->chatmessage : nullptr;
    }
    return nullptr;
}

// Appends the caller's texts to the match string, from its end, up to 255
// characters; each variable keeps the length that fitted.
static void AppendVariables(bot_match_s *match, char *vars[MAX_MATCHVARIABLES]) {
    for (int i = 0; i < MAX_MATCHVARIABLES; i++) {
        // A null text leaves its slot as it was: empty after a memset, or possibly holding what a
        // reply key captured. With "hello" in the string, a first text "Bob" gets offset 5 and
        // length 3.
        if (!vars[i]) continue;
        const int at = (int)strlen(match->string);
        int len = (int)strlen(vars[i]);
        if (len > (int)sizeof(match->string) - 1 - at) len = (int)sizeof(match->string) - 1 - at;
        memcpy(match->string + at, vars[i], (size_t)len);
        match->string[at + len] = '\0';
        match->variables[i].offset = (int8_t)at;
        match->variables[i].length = len;
    }
}

// Leaves the finished text in the chat state for BotEnterChat or BotGetChatMessage. If no line is
// chosen, chatmessage keeps its former content.
void BotInitialChat(int chatstate, char *type, int mcontext, char *var0, char *var1, char *var2, char *var3,
                    char *var4, char *var5, char *var6, char *var7) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs || !type) return;
    const char *message = BotChooseInitialChatMessage(cs, type);
    if (!message) return;
    bot_match_s match;
    // Zero offsets and lengths make variables without a caller's text expand to nothing, and the
    // empty string lets AppendVariables start at position 0.
    memset(&match, 0, sizeof(match));
    char *vars[MAX_MATCHVARIABLES] = {var0, var1, var2, var3, var4, var5, var6, var7};
    AppendVariables(&match, vars);
    // A variable context of 0 matches no synonym list, so the caller's texts go in without that
    // step.
    BotConstructChatMessage(cs, message, (unsigned long)mcontext, &match, 0, 0);
}

// Counts held-back lines too, so a positive result does not depend on when lines were last used.
int BotNumInitialChats(int chatstate, char *type) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs || !cs->chat || !type) return 0;
    for (bot_initialchattype_s *t = cs->chat->types; t; t = t->next) {
        if (K_stricmp(t->name, type)) continue;
        if (LibVarGetValue("bot_testichat")) {
            BotImport().Print(BOTPRINT_MESSAGE, "%s has %d chat lines\n", type, t->numchatmessages);
            BotImport().Print(BOTPRINT_MESSAGE, "-------------------\n");
        }
        return t->numchatmessages;
    }
    return 0;
}

// The first flag in this order that is set decides the result; the AND and NOT flags are left to
// BotReplyChat. A variables key also writes its captures into match, which later expansion uses.
static bool KeyResult(const bot_replychatkey_s *key, bot_chatstate_s *cs, char *message, bot_match_s *match) {
    if (key->flags & REPLYKEY_NAME) return StringContains(message, cs->name, 0) != -1;
    if (key->flags & REPLYKEY_BOTNAMES) return StringContains(key->string, cs->name, 0) != -1;
    if (key->flags & REPLYKEY_FEMALE) return cs->gender == CHATGENDER_FEMALE;
    if (key->flags & REPLYKEY_MALE) return cs->gender == CHATGENDER_MALE;
    if (key->flags & REPLYKEY_IT) return cs->gender == CHATGENDER_NEUTER;
    if (key->flags & REPLYKEY_VARIABLES) return StringsMatch(key->match, match) != 0;
    if (key->flags & REPLYKEY_STRING) return StringContainsWord(message, key->string, 0) != nullptr;
    return false;
}

// Returns 1 if a reply was built in the chat state. An entry qualifies when at least one plain key
// holds, no AND key fails and no NOT key holds; AND and NOT keys can only reject, so an entry made
// up of those alone is not used.
int BotReplyChat(int chatstate, char *message, int mcontext, int vcontext, char *var0, char *var1, char *var2,
                 char *var3, char *var4, char *var5, char *var6, char *var7) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs || !message) return 0;
    bot_match_s match, bestmatch;
    memset(&match, 0, sizeof(match));
    K_strncpyz(match.string, message, sizeof(match.string));
    int bestpriority = -1;
    bot_replychat_s *bestrchat = nullptr;
    bot_chatline_s *bestchatmessage = nullptr;
    const float now = AAS_Time();
    for (bot_replychat_s *rchat = BotChatFiles().replychats; rchat; rchat = rchat->next) {
        bool found = false, rejected = false;
        for (bot_replychatkey_s *key = rchat->keys; key && !rejected; key = key->next) {
            const bool res = KeyResult(key, cs, message, &match);
            if ((key->flags & REPLYKEY_AND) && !res) rejected = true;
            else if ((key->flags & REPLYKEY_NOT) && res) rejected = true;
            else if (!(key->flags & (REPLYKEY_AND | REPLYKEY_NOT)) && res) found = true;
        }
        if (rejected || !found || !(rchat->priority > (float)bestpriority)) continue;
        int numchatmessages = 0;
        for (bot_chatline_s *m = rchat->firstchatmessage; m; m = m->next)
            if (m->time <= now) numchatmessages++;
        // Unlike initial chats, there is no fallback to a held-back line here, so an entry of
        // lower priority may answer instead.
        if (!numchatmessages) continue;
        int n = (int)(K_flrand(0, 1) * numchatmessages);
        for (bot_chatline_s *m = rchat->firstchatmessage; m; m = m->next) {
            if (m->time > now) continue;
            if (--n < 0) {
                bestchatmessage = m;
                break;
            }
        }
        // Copied because the keys of later entries go on writing their captures into match.
        bestmatch = match;
        bestrchat = rchat;
        bestpriority = (int)rchat->priority;
    }
    if (!bestrchat || !bestchatmessage) return 0;
    char *vars[MAX_MATCHVARIABLES] = {var0, var1, var2, var3, var4, var5, var6, var7};
    AppendVariables(&bestmatch, vars);
    // In test mode each line of the winning entry is built and printed without being held back,
    // and the last one stays in chatmessage.
    if (LibVarGetValue("bot_testrchat")) {
        for (bot_chatline_s *m = bestrchat->firstchatmessage; m; m = m->next) {
            BotConstructChatMessage(cs, m->chatmessage, (unsigned long)mcontext, &bestmatch, (unsigned long)vcontext, 1);
            BotRemoveTildes(cs->chatmessage);
            BotImport().Print(BOTPRINT_MESSAGE, "%s\n", cs->chatmessage);
        }
    } else {
        // Only the final winner is held back; lines drawn for entries that were outbid stay free.
        bestchatmessage->time = now + 20;
        BotConstructChatMessage(cs, bestchatmessage->chatmessage, (unsigned long)mcontext, &bestmatch,
                                (unsigned long)vcontext, 1);
    }
    return 1;
}

// Tildes still count here, since they are removed only when the message is sent or fetched. An
// unknown handle gives 0.
int BotChatLength(int chatstate) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    return cs ? (int)strlen(cs->chatmessage) : 0;
}

// clientto matters only for a tell; a sendto other than team or tell goes out as a public say.
// With bot_testichat set, the message is printed instead of sent.
void BotEnterChat(int chatstate, int clientto, int sendto) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs || !cs->chatmessage[0]) return;
    BotRemoveTildes(cs->chatmessage);
    if (LibVarGetValue("bot_testichat")) {
        BotImport().Print(BOTPRINT_MESSAGE, "%s\n", cs->chatmessage);
    } else if (sendto == CHATSEND_TEAM) {
        EA_Command(cs->client, va("say_team %s", cs->chatmessage));
    } else if (sendto == CHATSEND_TELL) {
        EA_Command(cs->client, va("tell %d %s", clientto, cs->chatmessage));
    } else {
        EA_Command(cs->client, va("say %s", cs->chatmessage));
    }
    // Marks the message as used up, so a second call without a new chat sends nothing.
    cs->chatmessage[0] = '\0';
}

// Fetching consumes the message even when buf is null or size is below 1. With an unknown handle
// buf is left untouched.
void BotGetChatMessage(int chatstate, char *buf, int size) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return;
    BotRemoveTildes(cs->chatmessage);
    if (buf && size >= 1) K_strncpyz(buf, cs->chatmessage, size);
    cs->chatmessage[0] = '\0';
}

// A time of 0 makes the shared reply lines free again for all bots. The hold times of initial chat
// lines are not reset.
void BotResetChatAI(void) {
    for (bot_replychat_s *rchat = BotChatFiles().replychats; rchat; rchat = rchat->next)
        for (bot_chatline_s *m = rchat->firstchatmessage; m; m = m->next) m->time = 0;
}

void BotPrintReplyChatKeys(bot_replychat_s *replychat) {
    if (!replychat) return;
    // Passed through "%s" so that a percent sign in a key is not read as a format. The temporary
    // string lives until the call is over, which keeps its c_str() valid.
    BotImport().Print(BOTPRINT_MESSAGE, "%s", BotReplyChatKeysText(replychat).c_str());
}
