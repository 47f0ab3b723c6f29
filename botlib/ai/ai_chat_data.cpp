// Chat data: the synonym, random string, match template and reply chat files,
// the chat states with their console message queues, and each bot's initial
// chats with their cache.
#include "botlib/ai/ai_chat.h"
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns the chat script files into linked lists that matching and output code reads through
// BotChatFiles, and manages the chat states behind handles 1 to 32. BotSetupChatAI comes first: it
// loads the shared lists into hunk memory and builds the one pool of console messages that the
// states draw from. BotLoadChatFile then gives a state its initial chats, either shared through a
// cache or owned by that state. The parsers get their records from ChatAlloc, whose source of
// memory depends on whether a two-pass load is running. BotShutdownChatAI frees the states before
// the cache, because freeing a state looks at its chat.
static bot_chatfiles_s chatfiles;

// Hands out the live record rather than a copy, so a caller sees null lists again once shutdown
// has reset it.
const bot_chatfiles_s &BotChatFiles(void) { return chatfiles; }

// Indexed directly by handle. Slot 0 stays empty so that 0 can mean failure in BotAllocChatState,
// which is why the array has one element more than there are states.
static bot_chatstate_s *botchatstates[MAX_CHATSTATES + 1];
// Start of the message array. Messages are not allocated singly: each one is either on the free
// list below or in the queue of one chat state.
static bot_consolemessage_s *consolemessageheap;
// Head of the free list, linked through the messages' own prev and next fields. Null means the
// pool is used up.
static bot_consolemessage_s *freeconsolemessages;

#define MAX_CHATCACHE 32
// One cached initial chat. File name and chat name together form the key, since one file can hold
// several chats. The entry owns the chat, and chat states that use it merely borrow the pointer.
struct bot_chatcacheentry_s {
    bot_chat_s *chat;
    char filename[64];
    char chatname[64];
};
// Slots fill from the lowest free index and are emptied at shutdown, so a borrowed chat stays
// valid for as long as a state can hold it.
static bot_chatcacheentry_s *ichatdata[MAX_CHATCACHE];

// Reads the variable afresh on each call, so the answer can differ between loading a chat and
// freeing it. That is why the freeing code goes by the chat's cached flag and not by this
// function.
static bool ReloadCharacters() { return LibVarGetValue("bot_reloadcharacters") != 0; }

// A copy of text in the given memory (hunk for the shared lists).

// The synonym, random string and initial chat loaders read their file twice:
// the measuring pass builds into scratch records and sums their sizes, the
// building pass builds the same lists inside one cleared block of exactly that
// size. Every record and string takes a multiple of the pointer size.
struct chatblock_s {
    bool measuring;
    size_t size;  // bytes measured
    char *block;  // the building pass's block
    size_t used;
    std::vector<void *> scratch;  // the measuring pass's records
};
static chatblock_s *chatblock;  // the pass in progress, or null

// Outside a two-pass load this is a plain cleared allocation from the hunk or the library's
// memory. During one, the hunk argument is ignored, because BotLoadInTwoPasses has already chosen
// where the final block lives. Null means no memory, and the parsers treat it as a failed load.
static void *ChatAlloc(size_t size, bool hunk) {
    if (!chatblock) return hunk ? GetClearedHunkMemory(size) : GetClearedMemory(size);
    // Rounds up to a multiple of the pointer size. With 4-byte pointers a 5-byte string takes (5 +
    // 3) / 4 * 4 = 8 bytes, so the record placed after it starts aligned.
    const size_t padded = (size + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *);
    if (chatblock->measuring) {
        void *p = GetClearedMemory(padded);
        if (!p) return nullptr;
        // Remembered so that BotLoadInTwoPasses can free the scratch records one by one, whether
        // or not the parse succeeded.
        chatblock->scratch.push_back(p);
        chatblock->size += padded;
        return p;
    }
    // The building pass must ask for the same sizes in the same order as the measuring pass.
    // Should it ask for more, for instance because the file changed in between, the load fails
    // here and does not run past the block. As used never exceeds size, the subtraction cannot
    // wrap.
    if (padded > chatblock->size - chatblock->used) return nullptr;
    void *p = chatblock->block + chatblock->used;
    chatblock->used += padded;
    return p;
}

// No constructor runs. The loaders rely on the memory being cleared: list heads and next pointers
// start null, and counters, flags and weights start at 0.
template <typename T> static T *NewRecord(bool hunk) { return (T *)ChatAlloc(sizeof(T), hunk); }

// A copy of text in the given memory (hunk for the shared lists).
static char *CopyString(const char *text, bool hunk) {
    const size_t len = strlen(text) + 1;
    char *s = (char *)ChatAlloc(len, hunk);
    if (s) memcpy(s, text, len);
    return s;
}

// Runs pass (bool pass(T **out)) to measure, then again into one block from the
// hunk or the library's memory. Nothing is kept when either pass fails; the
// result of an empty file is null.
template <typename T, typename Pass> static bool BotLoadInTwoPasses(bool hunk, T **out, Pass pass) {
    *out = nullptr;
    // The sizes are not known until the file has been parsed, so the first pass does a complete
    // parse into throwaway records. Syntax errors therefore show up in this pass, before the final
    // block is allocated.
    chatblock_s measure{};
    measure.measuring = true;
    chatblock = &measure;
    T *result = nullptr;
    bool ok = pass(&result);
    // Cleared before anything else allocates. While it is set, each ChatAlloc call is counted as
    // part of this load.
    chatblock = nullptr;
    // After this, result still points into freed scratch memory. It is not handed out: the
    // building pass overwrites it before it is stored in out.
    for (void *p : measure.scratch) FreeMemory(p);
    // A file without any records measures 0 bytes. That counts as success with a null list, and no
    // block is requested.
    if (!ok || !measure.size) return ok;
    chatblock_s build{};
    build.size = measure.size;
    // One allocation holds the whole result, so a non-hunk result is released with a single
    // FreeMemory call on the block's start.
    build.block = (char *)(hunk ? GetClearedHunkMemory(build.size) : GetClearedMemory(build.size));
    if (!build.block) return false;
    chatblock = &build;
    ok = pass(&result);
    chatblock = nullptr;
    if (!ok) {
        // A hunk block is not given back singly, so only a block from the library's memory is
        // freed here.
        if (!hunk) FreeMemory(build.block);
        return false;
    }
    *out = result;
    return true;
}

// Gatekeeper for the functions that take a chat state handle. It prints the reason and returns
// null for a handle outside 1 to 32 or one whose slot is empty, and callers then leave without
// doing anything further.
bot_chatstate_s *BotChatStateFromHandle(int handle) {
    if (handle <= 0 || handle > MAX_CHATSTATES) {
        BotImport().Print(BOTPRINT_FATAL, "chat state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botchatstates[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid chat state %d\n", handle);
        return nullptr;
    }
    return botchatstates[handle];
}

// ---- console messages ----------------------------------------------------

static void InitConsoleMessageHeap(void) {
    if (consolemessageheap) FreeMemory(consolemessageheap);
    // The size is fixed here for the life of the pool. It caps the messages waiting in all chat
    // states together, not per bot.
    int max_messages = (int)LibVarValue("max_messages", "1024");
    // Keeps the allocation size and the linking loop valid when the variable is set to 0 or a
    // negative number.
    if (max_messages < 1) max_messages = 1;
    consolemessageheap =
        (bot_consolemessage_s *)GetClearedHunkMemory((size_t)max_messages * sizeof(bot_consolemessage_s));
    freeconsolemessages = consolemessageheap;
    if (!consolemessageheap) return;
    // Chains the array in index order, so the first message handed out is element 0. With a pool
    // of one, both of its links are null.
    for (int i = 0; i < max_messages; i++) {
        consolemessageheap[i].prev = i > 0 ? &consolemessageheap[i - 1] : nullptr;
        consolemessageheap[i].next = i < max_messages - 1 ? &consolemessageheap[i + 1] : nullptr;
    }
}

// Takes the head of the free list, or returns null when it is empty. The message keeps its old
// content and next link, so the caller has to fill in both links before queueing it.
static bot_consolemessage_s *AllocConsoleMessage(void) {
    bot_consolemessage_s *m = freeconsolemessages;
    if (m) freeconsolemessages = m->next;
    if (freeconsolemessages) freeconsolemessages->prev = nullptr;
    return m;
}

// Puts the message at the front of the free list, so the one freed last is the next to be reused.
// The caller must have unlinked it from its queue first, since both links are overwritten here.
static void FreeConsoleMessage(bot_consolemessage_s *m) {
    if (freeconsolemessages) freeconsolemessages->prev = m;
    m->prev = nullptr;
    m->next = freeconsolemessages;
    freeconsolemessages = m;
}

// Unlinks the first message with this handle and returns it to the pool. A handle that is not in
// the queue is ignored silently.
void BotRemoveConsoleMessage(int chatstate, int handle) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return;
    for (bot_consolemessage_s *m = cs->firstmessage; m; m = m->next) {
        if (m->handle != handle) continue;
        // A missing neighbour means the message sits at that end of the queue, so the state's
        // first or last pointer moves instead. Removing the sole message sets both to null.
        if (m->next) m->next->prev = m->prev;
        else cs->lastmessage = m->prev;
        if (m->prev) m->prev->next = m->next;
        else cs->firstmessage = m->next;
        // Rewrites the next link to point into the free list. The loop must not advance after
        // this, hence the return a few lines down.
        FreeConsoleMessage(m);
        cs->numconsolemessages--;
        return;
    }
}

// Appends to the tail, so the oldest message stays first for BotNextConsoleMessage. When the pool
// is empty the new message is dropped with an error and the queue is left as it was.
void BotQueueConsoleMessage(int chatstate, int type, char *message) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return;
    bot_consolemessage_s *m = AllocConsoleMessage();
    if (!m) {
        BotImport().Print(BOTPRINT_ERROR, "empty console message heap\n");
        return;
    }
    // Handles count from 1 to 8192 and then start again: 8191 gives 8192, and 8192 gives 1. 0 is
    // never given, because BotNextConsoleMessage returns 0 for an empty queue.
    cs->handle = (cs->handle < 0 || cs->handle > 8191) ? 1 : cs->handle + 1;
    m->handle = cs->handle;
    m->time = AAS_Time();
    m->type = type;
    // Text longer than the record's buffer is cut and still terminated, and a null message is
    // stored as an empty one.
    K_strncpyz(m->message, message ? message : "", sizeof(m->message));
    m->next = nullptr;
    m->prev = cs->lastmessage;
    if (cs->lastmessage) cs->lastmessage->next = m;
    else cs->firstmessage = m;
    cs->lastmessage = m;
    cs->numconsolemessages++;
}

// Copies the oldest message out but leaves it queued, so calling again gives the same one until
// BotRemoveConsoleMessage is called with the returned handle. The link fields of cm are not filled
// in.
int BotNextConsoleMessage(int chatstate, bot_consolemessage_s *cm) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs || !cs->firstmessage || !cm) return 0;
    const bot_consolemessage_s *first = cs->firstmessage;
    cm->handle = first->handle;
    cm->time = first->time;
    cm->type = first->type;
    K_strncpyz(cm->message, first->message, sizeof(cm->message));
    return cm->handle;
}

int BotNumConsoleMessages(int chatstate) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    return cs ? cs->numconsolemessages : 0;
}

// ---- chat lines ------------------------------------------------------------

// Reads one chat line (pieces separated by "," and ended by ";") into
// chatmessage, which holds MAX_MESSAGE_SIZE bytes.
static int BotLoadChatMessage(source_s *source, char *chatmessage) {
    chatmessage[0] = '\0';
    token_s token;
    for (;;) {
        if (!PC_ExpectAnyToken(source, &token)) return 0;
        // Larger than a token because the number and name forms add two escape bytes and a letter
        // around the token's text.
        char piece[MAX_TOKEN + 8];
        if (token.type == TOKENTYPE_STRING) {
            StripDoubleQuotes(token.text);
            K_strncpyz(piece, token.text, sizeof(piece));
        } else if (token.type == TOKENTYPE_NUMBER && (token.subtype & TOKENTYPE_INTEGER)) {
            Com_sprintf(piece, sizeof(piece), "%cv%ld%c", ESCAPE_CHAR, (long)token.intValue, ESCAPE_CHAR);
        } else if (token.type == TOKENTYPE_NAME) {
            Com_sprintf(piece, sizeof(piece), "%cr%s%c", ESCAPE_CHAR, token.text, ESCAPE_CHAR);
        } else {
            SourceError(source, "unknown message component %s", token.text);
            return 0;
        }
        // The 1 counts the terminating zero, so a line can hold at most 255 characters, escapes
        // included. Testing before strcat is what keeps the append inside the caller's buffer.
        if (strlen(chatmessage) + strlen(piece) + 1 > MAX_MESSAGE_SIZE) {
            SourceError(source, "chat message too long");
            return 0;
        }
        strcat(chatmessage, piece);
        if (!PC_ExpectAnyToken(source, &token)) return 0;
        if (!strcmp(token.text, ";")) return 1;
        if (strcmp(token.text, ",")) {
            SourceError(source, "expected , or ; found %s", token.text);
            return 0;
        }
    }
}

// On success the value is left in token->intValue for the caller. A number with a fraction is
// refused as well as a non-number.
static int ExpectInteger(source_s *source, token_s *token) {
    if (!PC_ExpectAnyToken(source, token)) return 0;
    if (token->type != TOKENTYPE_NUMBER || !(token->subtype & TOKENTYPE_INTEGER)) {
        SourceError(source, "expected integer, found %s", token->text);
        return 0;
    }
    return 1;
}

// ---- integrity check (bot_developer) ------------------------------------------

// Random strings a chat line names that expand to nothing go to the log once
// each; an unknown escape letter is reported and read as ordinary text.
static void BotCheckChatMessageIntegrety(const char *message, std::vector<std::string> &reported) {
    for (const char *p = message; *p; p++) {
        if (*p != ESCAPE_CHAR) continue;
        if (p[1] == 'v') {
            p += 2;
            while (*p && *p != ESCAPE_CHAR) p++;
            if (!*p) return;
        } else if (p[1] == 'r') {
            std::string name;
            for (p += 2; *p && *p != ESCAPE_CHAR; p++) name += *p;
            // RandomString is asked for the expansion itself, so a name counts as missing when
            // nothing usable comes back. The reported list is shared by the lines of one load,
            // which keeps repeated names out of the log.
            if (!RandomString(name.c_str())) {
                bool listed = false;
                for (const std::string &r : reported) listed = listed || r == name;
                if (!listed) {
                    Log_Write("%s = {\"%s\"} //MISSING RANDOM\r\n", name.c_str(), name.c_str());
                    reported.push_back(name);
                }
            }
            if (!*p) return;
        } else {
            BotImport().Print(BOTPRINT_FATAL, "BotCheckChatMessageIntegrety: message \"%s\" invalid escape char\n",
                              message);
        }
    }
}

// ---- synonyms ----------------------------------------------------------------

static int BotLoadSynonymList(source_s *source, unsigned long context, bot_synonymlist_s **out) {
    bot_synonymlist_s *list = NewRecord<bot_synonymlist_s>(true);
    if (!list) return 0;
    list->context = context;
    bot_synonymword_s **last = &list->firstsynonym;
    int numwords = 0;
    token_s token;
    do {
        if (!PC_ExpectTokenString(source, "(")) return 0;
        if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) return 0;
        StripDoubleQuotes(token.text);
        if (!token.text[0]) {
            SourceError(source, "empty string");
            return 0;
        }
        bot_synonymword_s *word = NewRecord<bot_synonymword_s>(true);
        if (!word || !(word->string = CopyString(token.text, true))) return 0;
        if (!PC_ExpectTokenString(source, ",")) return 0;
        if (!PC_ExpectTokenType(source, TOKENTYPE_NUMBER, 0, &token)) return 0;
        word->weight = (float)token.floatValue;
        if (!PC_ExpectTokenString(source, ")")) return 0;
        // Keeps the sum equal to the weights of the linked words. Two words weighted 1 and 0.5
        // give a total of 1.5.
        list->totalweight += word->weight;
        *last = word;
        last = &word->next;
        numwords++;
    } while (PC_CheckTokenString(source, ","));
    if (!PC_ExpectTokenString(source, "]")) return 0;
    // A single word would have nothing to stand in for it, so such a list fails the whole file.
    if (numwords < 2) {
        SourceError(source, "synonym must have at least two entries");
        return 0;
    }
    *out = list;
    return 1;
}

// One parse of the synonym file, run twice by BotLoadInTwoPasses. A number opens a context block,
// and a list takes the bits of all the blocks around it.
static bool BotLoadSynonymsPass(const char *filename, bot_synonymlist_s **out) {
    source_s *source = LoadSourceFileIn("botfiles", filename);
    if (!source) return false;
    bot_synonymlist_s *first = nullptr, **last = &first;
    unsigned long context = 0, contextstack[32];
    int numcontext = 0;
    token_s token;
    bool ok = true;
    while (ok && PC_ReadToken(source, &token)) {
        if (token.type == TOKENTYPE_NUMBER) {
            if (numcontext >= 32) {
                SourceError(source, "more than 32 context levels");
                ok = false;
                break;
            }
            // Nested contexts add up. Inside 1 { 2 { the context is 3. The closing brace of the
            // inner block pops 2, and 3 & ~2 brings it back to 1.
            context |= token.intValue;
            contextstack[numcontext++] = token.intValue;
            ok = PC_ExpectTokenString(source, "{");
        } else if (token.type == TOKENTYPE_PUNCTUATION) {
            if (!strcmp(token.text, "}")) {
                if (!numcontext) {
                    SourceError(source, "too many }");
                    ok = false;
                } else {
                    context &= ~contextstack[--numcontext];
                }
            } else if (!strcmp(token.text, "[")) {
                bot_synonymlist_s *list = nullptr;
                ok = BotLoadSynonymList(source, context, &list);
                if (ok) {
                    *last = list;
                    last = &list->next;
                }
            } else {
                SourceError(source, "unexpected %s", token.text);
                ok = false;
            }
        }
    }
    // The token loop also ends at the end of the file, so a block left open can be noticed only
    // afterwards.
    if (ok && numcontext > 0) {
        SourceError(source, "missing }");
        ok = false;
    }
    // The source is released on success and on failure alike, so each pass opens the file anew and
    // reads it from the beginning.
    FreeSource(source);
    *out = first;
    return ok;
}

// Null can mean a failed load or a file without lists. The difference shows in the "loaded"
// message, which is printed for the empty file too.
static bot_synonymlist_s *BotLoadSynonyms(const char *filename) {
    bot_synonymlist_s *synlist;
    if (!BotLoadInTwoPasses(true, &synlist, [&](bot_synonymlist_s **out) { return BotLoadSynonymsPass(filename, out); }))
        return nullptr;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return synlist;
}

// ---- random strings --------------------------------------------------------

static bool BotLoadRandomStringsPass(const char *filename, bot_randomlist_s **out) {
    source_s *source = LoadSourceFileIn("botfiles", filename);
    if (!source) return false;
    bot_randomlist_s *first = nullptr, **last = &first;
    token_s token;
    bool ok = true;
    char chatmessage[MAX_MESSAGE_SIZE];
    while (ok && PC_ReadToken(source, &token)) {
        if (token.type != TOKENTYPE_NAME) {
            SourceError(source, "unknown random %s", token.text);
            ok = false;
            break;
        }
        bot_randomlist_s *list = NewRecord<bot_randomlist_s>(true);
        if (!list || !(list->string = CopyString(token.text, true)) || !PC_ExpectTokenString(source, "=") ||
            !PC_ExpectTokenString(source, "{")) {
            ok = false;
            break;
        }
        // PC_CheckTokenString consumes the token just when it matches, so the first token of a
        // chat line is still there for BotLoadChatMessage. If the file ends inside the block, that
        // call finds no token and the load fails instead of looping.
        while (!PC_CheckTokenString(source, "}")) {
            bot_randomtext_s *text = NewRecord<bot_randomtext_s>(true);
            // The text record is allocated before the line is parsed and the string after it. Both
            // passes follow the same path, so their requests stay in step.
            if (!text || !BotLoadChatMessage(source, chatmessage) ||
                !(text->string = CopyString(chatmessage, true))) {
                ok = false;
                break;
            }
            text->next = list->firstrandomstring;
            list->firstrandomstring = text;
            // Counted as each string is linked, so the number matches the length of the list. An
            // entry with empty braces has 0 strings.
            list->numstrings++;
        }
        *last = list;
        last = &list->next;
    }
    FreeSource(source);
    *out = first;
    return ok;
}

static bot_randomlist_s *BotLoadRandomStrings(const char *filename) {
    bot_randomlist_s *randomlist;
    if (!BotLoadInTwoPasses(true, &randomlist,
                            [&](bot_randomlist_s **out) { return BotLoadRandomStringsPass(filename, out); }))
        return nullptr;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return randomlist;
}

// ---- match templates -------------------------------------------------------

static bot_matchpiece_s *BotLoadMatchPieces(source_s *source, const char *endtoken) {
    bot_matchpiece_s *first = nullptr, **last = &first;
    bool lastwasvariable = false;
    token_s token;
    for (;;) {
        if (!PC_ExpectAnyToken(source, &token)) return nullptr;
        bot_matchpiece_s *piece = NewRecord<bot_matchpiece_s>(true);
        if (!piece) return nullptr;
        if (token.type == TOKENTYPE_NUMBER && (token.subtype & TOKENTYPE_INTEGER)) {
            // Variables are numbered from 0, so 7 is the highest one accepted.
            if (token.intValue >= MAX_MATCHVARIABLES) {
                SourceError(source, "can't have more than %d match variables", MAX_MATCHVARIABLES);
                return nullptr;
            }
            // Two variables in a row leave no text to show where the first ends and the second
            // begins, so there would be no telling how to split the matched line.
            if (lastwasvariable) {
                SourceError(source, "not allowed to have adjacent variables");
                return nullptr;
            }
            lastwasvariable = true;
            piece->type = MATCHPIECE_VARIABLE;
            piece->variable = (int)token.intValue;
        } else if (token.type == TOKENTYPE_STRING) {
            piece->type = MATCHPIECE_TEXT;
            bool emptystring = false;
            bot_matchstring_s **lastalt = &piece->firststring;
            // Collects the alternatives of one text piece, such as "hi" | "hello", in file order.
            // The first string is already in token, and the later ones are read at the end of the
            // loop body.
            for (;;) {
                StripDoubleQuotes(token.text);
                bot_matchstring_s *alt = NewRecord<bot_matchstring_s>(true);
                if (!alt || !(alt->string = CopyString(token.text, true))) return nullptr;
                if (!token.text[0]) emptystring = true;
                *lastalt = alt;
                lastalt = &alt->next;
                if (!PC_CheckTokenString(source, "|")) break;
                if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) return nullptr;
            }
            // A piece with an empty alternative can match nothing, so it does not separate its
            // neighbours. 0, "a" | "", 1 is refused as adjacent variables, while 0, "a", 1 is
            // accepted.
            if (!emptystring) lastwasvariable = false;
        } else {
            SourceError(source, "invalid token %s", token.text);
            return nullptr;
        }
        *last = piece;
        last = &piece->next;
        if (PC_CheckTokenString(source, endtoken)) return first;
        if (!PC_ExpectTokenString(source, ",")) return nullptr;
    }
}

// Reads the file once. With no pass in progress, each record is a hunk allocation of its own.
// After an error the whole list is given up and null returned, even if earlier templates were
// good.
static bot_matchtemplate_s *BotLoadMatchTemplates(const char *filename) {
    source_s *source = LoadSourceFileIn("botfiles", filename);
    if (!source) return nullptr;
    bot_matchtemplate_s *first = nullptr, **last = &first;
    token_s token;
    bool ok = true;
    while (ok && PC_ReadToken(source, &token)) {
        if (token.type != TOKENTYPE_NUMBER || !(token.subtype & TOKENTYPE_INTEGER)) {
            SourceError(source, "expected integer, found %s", token.text);
            ok = false;
            break;
        }
        // Applies to the templates up to the matching brace. Unlike synonym contexts these do not
        // nest, so a plain copy of the number is enough.
        const unsigned long context = token.intValue;
        if (!PC_ExpectTokenString(source, "{")) {
            ok = false;
            break;
        }
        while (ok && !PC_CheckTokenString(source, "}")) {
            bot_matchtemplate_s *mt = NewRecord<bot_matchtemplate_s>(true);
            // The conditions run from left to right and stop at the first failure, so token holds
            // a valid integer when the type is read below. The layout is pieces = (type,
            // subtype);.
            ok = mt && (mt->first = BotLoadMatchPieces(source, "=")) && PC_ExpectTokenString(source, "(") &&
                 ExpectInteger(source, &token);
            if (!ok) break;
            mt->type = (int)token.intValue;
            ok = PC_ExpectTokenString(source, ",") && ExpectInteger(source, &token);
            if (!ok) break;
            mt->subtype = (int)token.intValue;
            ok = PC_ExpectTokenString(source, ")") && PC_ExpectTokenString(source, ";");
            mt->context = context;
            *last = mt;
            last = &mt->next;
        }
    }
    FreeSource(source);
    if (!ok) return nullptr;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return first;
}

// ---- reply chats -------------------------------------------------------------

static void BotCheckValidReplyChatKeySet(source_s *source, bot_replychatkey_s *keys) {
    bool allprefixed = true, hasvariables = false, hasstring = false;
    for (bot_replychatkey_s *k = keys; k; k = k->next) {
        // Only keys without a prefix are considered for the two flags used in the last warning. A
        // set without any keys also leaves allprefixed true and gets the first warning.
        if (!(k->flags & (REPLYKEY_AND | REPLYKEY_NOT))) {
            allprefixed = false;
            if (k->flags & REPLYKEY_VARIABLES) {
                for (bot_matchpiece_s *p = k->match; p; p = p->next)
                    if (p->type == MATCHPIECE_VARIABLE) hasvariables = true;
            }
            if (k->flags & REPLYKEY_STRING) hasstring = true;
        }
    }
    if (allprefixed) SourceWarning(source, "all keys have a & or ! prefix");
    for (bot_replychatkey_s *k = keys; k; k = k->next) {
        // A string required with & has to fit into every template that is not negated. For
        // &"hello" the template ("how are you") has neither a variable nor that text, so it is
        // warned about, while (0, " there") passes because variable 0 could hold it.
        if ((k->flags & REPLYKEY_AND) && (k->flags & REPLYKEY_STRING)) {
            for (bot_replychatkey_s *o = keys; o; o = o->next) {
                if (o == k || (o->flags & REPLYKEY_NOT) || !(o->flags & REPLYKEY_VARIABLES)) continue;
                bool space = false;
                for (bot_matchpiece_s *p = o->match; p && !space; p = p->next) {
                    if (p->type == MATCHPIECE_VARIABLE) space = true;
                    for (bot_matchstring_s *s = p->firststring; s && !space; s = s->next)
                        if (p->type == MATCHPIECE_TEXT && StringContains(s->string, k->string, 0) != -1) space = true;
                }
                if (!space)
                    SourceWarning(source, "one of the match templates does not leave space for the key %s with the & prefix",
                                  k->string);
            }
        }
        // A forbidden string that lies inside a wanted one contradicts it. Text containing "hello"
        // also contains "hell", so !"hell" beside "hello" draws a warning. Case is ignored in the
        // comparison.
        if ((k->flags & REPLYKEY_NOT) && (k->flags & REPLYKEY_STRING)) {
            for (bot_replychatkey_s *o = keys; o; o = o->next) {
                if (o == k || (o->flags & REPLYKEY_NOT)) continue;
                if ((o->flags & REPLYKEY_STRING) && StringContains(o->string, k->string, 0) != -1)
                    SourceWarning(source, "the key %s with prefix ! is inside the key %s", k->string, o->string);
                if (o->flags & REPLYKEY_VARIABLES) {
                    for (bot_matchpiece_s *p = o->match; p; p = p->next)
                        for (bot_matchstring_s *s = p->firststring; s; s = s->next)
                            if (p->type == MATCHPIECE_TEXT && StringContains(s->string, k->string, 0) != -1)
                                SourceWarning(source, "the key %s with prefix ! is inside the match template string %s",
                                              k->string, s->string);
                }
            }
        }
    }
    if (hasvariables && hasstring)
        SourceWarning(source, "variables from the match template(s) could be invalid when outputting one of the chat messages");
}

// Reads "<" names ">" (the "<" already read) joined by backslashes into
// namebuf, which holds 256 bytes.
static int BotLoadBotNames(source_s *source, char *namebuf) {
    namebuf[0] = '\0';
    bool warned = false;
    token_s token;
    do {
        if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token)) return 0;
        StripDoubleQuotes(token.text);
        // The separator counts towards the length from the second name on. With a stored, bc needs
        // 3 more characters, giving 4.
        const size_t len = strlen(namebuf), add = strlen(token.text) + (len ? 1 : 0);
        if (len + add > 255) {
            if (!warned) SourceWarning(source, "bot names longer than 255 characters cut");
            warned = true;
        }
        // Skipped when the buffer already holds 255 characters. At 254 the backslash takes the
        // last place, and the copy below then has room for 0 characters.
        if (len && len < 255) strcat(namebuf, "\\");
        const size_t at = strlen(namebuf);
        size_t n = strlen(token.text);
        if (n > 255 - at) n = 255 - at;
        memcpy(namebuf + at, token.text, n);
        namebuf[at + n] = '\0';
    } while (PC_CheckTokenString(source, ","));
    return PC_ExpectTokenString(source, ">");
}

// Fills in the keys after the "[" has been read and consumes the "]". Each key gets at most one
// prefix flag plus one flag for its kind, and only the kinds with text or a template use the
// string and match fields.
static int BotLoadReplyChatKeys(source_s *source, bot_replychat_s *rchat) {
    token_s token;
    while (!PC_CheckTokenString(source, "]")) {
        bot_replychatkey_s *key = NewRecord<bot_replychatkey_s>(true);
        if (!key) return 0;
        if (PC_CheckTokenString(source, "&")) key->flags |= REPLYKEY_AND;
        else if (PC_CheckTokenString(source, "!")) key->flags |= REPLYKEY_NOT;
        if (!PC_ExpectAnyToken(source, &token)) return 0;
        if (token.type == TOKENTYPE_NAME && !strcmp(token.text, "name")) key->flags |= REPLYKEY_NAME;
        else if (token.type == TOKENTYPE_NAME && !strcmp(token.text, "female")) key->flags |= REPLYKEY_FEMALE;
        else if (token.type == TOKENTYPE_NAME && !strcmp(token.text, "male")) key->flags |= REPLYKEY_MALE;
        else if (token.type == TOKENTYPE_NAME && !strcmp(token.text, "it")) key->flags |= REPLYKEY_IT;
        else if (token.type == TOKENTYPE_PUNCTUATION && !strcmp(token.text, "(")) {
            key->flags |= REPLYKEY_VARIABLES;
            if (!(key->match = BotLoadMatchPieces(source, ")"))) return 0;
        } else if (token.type == TOKENTYPE_PUNCTUATION && !strcmp(token.text, "<")) {
            key->flags |= REPLYKEY_BOTNAMES;
            char namebuf[256];
            if (!BotLoadBotNames(source, namebuf) || !(key->string = CopyString(namebuf, true))) return 0;
        } else if (token.type == TOKENTYPE_STRING) {
            key->flags |= REPLYKEY_STRING;
            StripDoubleQuotes(token.text);
            if (!(key->string = CopyString(token.text, true))) return 0;
        } else {
            SourceError(source, "unknown key %s", token.text);
            return 0;
        }
        // Prepending reverses the file order, so rchat->keys starts with the last key written.
        key->next = rchat->keys;
        rchat->keys = key;
        // The result is ignored on purpose of the grammar: a comma between keys is accepted but
        // not required.
        PC_CheckTokenString(source, ",");
    }
    return 1;
}

// Reads sets of the form [keys] = priority { lines }. Reply chats are prepended, so the list
// starts with the last one in the file, and so are the lines within each. A single error discards
// the whole file.
static bot_replychat_s *BotLoadReplyChat(const char *filename) {
    source_s *source = LoadSourceFileIn("botfiles", filename);
    if (!source) return nullptr;
    bot_replychat_s *first = nullptr;
    token_s token;
    bool ok = true;
    char chatmessage[MAX_MESSAGE_SIZE];
    while (ok && PC_ReadToken(source, &token)) {
        if (strcmp(token.text, "[")) {
            SourceError(source, "expected [, found %s", token.text);
            ok = false;
            break;
        }
        bot_replychat_s *rchat = NewRecord<bot_replychat_s>(true);
        ok = rchat && BotLoadReplyChatKeys(source, rchat);
        if (!ok) break;
        BotCheckValidReplyChatKeySet(source, rchat->keys);
        ok = PC_ExpectTokenString(source, "=") && PC_ExpectTokenType(source, TOKENTYPE_NUMBER, 0, &token) &&
             PC_ExpectTokenString(source, "{");
        if (!ok) break;
        rchat->priority = (float)token.floatValue;
        while (ok && !PC_CheckTokenString(source, "}")) {
            bot_chatline_s *line = NewRecord<bot_chatline_s>(true);
            ok = line && BotLoadChatMessage(source, chatmessage) &&
                 (line->chatmessage = CopyString(chatmessage, true));
            if (!ok) break;
            // Lies before library time 0, so the line counts as unused from the start.
            line->time = -40;
            line->next = rchat->firstchatmessage;
            rchat->firstchatmessage = line;
            rchat->numchatmessages++;
        }
        rchat->next = first;
        first = rchat;
    }
    FreeSource(source);
    if (!ok) return nullptr;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    // Runs after parsing, over the complete list, so that one reported list covers the file and a
    // missing name is logged once however many lines use it.
    if (BotLibGlobals().developer) {
        std::vector<std::string> reported;
        for (bot_replychat_s *r = first; r; r = r->next)
            for (bot_chatline_s *l = r->firstchatmessage; l; l = l->next)
                BotCheckChatMessageIntegrety(l->chatmessage, reported);
    }
    if (!first) BotImport().Print(BOTPRINT_MESSAGE, "no rchats\n");
    return first;
}

// ---- initial chats ---------------------------------------------------------

// An initial chat is one block that starts with its bot_chat_s.
static void BotFreeChatFile(bot_chat_s *chat) {
    if (chat) FreeMemory(chat);
}

// Reads one type "name" { lines } block and prepends it to the chat. Type and lines are linked
// before they are complete. That is harmless, because any failure makes the pass fail and its
// records are then dropped together.
static int BotLoadInitialChatType(source_s *source, bot_chat_s *chat) {
    token_s token;
    char chatmessage[MAX_MESSAGE_SIZE];
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (strcmp(token.text, "type")) {
        SourceError(source, "expected type found %s", token.text);
        return 0;
    }
    if (!PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token) || !PC_ExpectTokenString(source, "{")) return 0;
    StripDoubleQuotes(token.text);
    bot_initialchattype_s *type = NewRecord<bot_initialchattype_s>(false);
    if (!type) return 0;
    // The name field holds 32 bytes, so a longer type name is cut to 31 characters.
    K_strncpyz(type->name, token.text, sizeof(type->name));
    type->next = chat->types;
    chat->types = type;
    while (!PC_CheckTokenString(source, "}")) {
        bot_chatline_s *line = NewRecord<bot_chatline_s>(false);
        if (!line) return 0;
        line->time = -40;
        line->next = type->firstchatmessage;
        type->firstchatmessage = line;
        if (!BotLoadChatMessage(source, chatmessage) || !(line->chatmessage = CopyString(chatmessage, false)))
            return 0;
        type->numchatmessages++;
    }
    return 1;
}

// One parse of a chat file, keeping just the chat with the wanted name. The name is compared
// without regard to case. Reading goes on to the end of the file after a hit, so a later syntax
// error still fails the load, and a second chat of the same name adds its types to the first.
static bool BotLoadInitialChatPass(const char *chatfile, const char *chatname, bot_chat_s **out) {
    source_s *source = LoadSourceFileIn("botfiles", chatfile);
    if (!source) return false;
    // Must stay the first allocation of the pass. It puts the record at the start of the block,
    // which lets BotFreeChatFile release everything through this one pointer.
    bot_chat_s *chat = NewRecord<bot_chat_s>(false);
    bool ok = chat != nullptr, found = false;
    token_s token;
    while (ok && PC_ReadToken(source, &token)) {
        if (strcmp(token.text, "chat")) {
            SourceError(source, "unknown definition %s", token.text);
            ok = false;
            break;
        }
        ok = PC_ExpectTokenType(source, TOKENTYPE_STRING, 0, &token) && PC_ExpectTokenString(source, "{");
        if (!ok) break;
        StripDoubleQuotes(token.text);
        if (!K_stricmp(token.text, chatname)) {
            found = true;
            while (ok && !PC_CheckTokenString(source, "}")) ok = BotLoadInitialChatType(source, chat);
        } else {
            // Skips an unwanted chat by counting braces. Depth starts at 1 for the brace already
            // read, a type block raises it to 2 and back, and the chat's own closing brace brings
            // it to 0. Braces inside quoted text do not count, since string tokens still carry
            // their quotes here.
            for (int depth = 1; ok && depth > 0;) {
                ok = PC_ExpectAnyToken(source, &token);
                if (ok && !strcmp(token.text, "{")) depth++;
                else if (ok && !strcmp(token.text, "}")) depth--;
            }
        }
    }
    FreeSource(source);
    // A missing chat is an error even in a valid file. It is found in the measuring pass, so the
    // message appears once and the building pass does not run.
    if (ok && !found) {
        BotImport().Print(BOTPRINT_ERROR, "couldn't find chat %s in %s\n", chatname, chatfile);
        ok = false;
    }
    *out = chat;
    return ok;
}

// Uses the library's memory instead of the hunk, since a chat that is not cached has to be freed
// when its state lets go of it. On success the result is not null, because the pass always
// allocates the bot_chat_s.
static bot_chat_s *BotLoadInitialChat(const char *chatfile, const char *chatname) {
    bot_chat_s *chat;
    if (!BotLoadInTwoPasses(false, &chat,
                            [&](bot_chat_s **out) { return BotLoadInitialChatPass(chatfile, chatname, out); }))
        return nullptr;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s from %s\n", chatname, chatfile);
    if (BotLibGlobals().developer) {
        std::vector<std::string> reported;
        for (bot_initialchattype_s *t = chat->types; t; t = t->next)
            for (bot_chatline_s *l = t->firstchatmessage; l; l = l->next)
                BotCheckChatMessageIntegrety(l->chatmessage, reported);
    }
    return chat;
}

// Replaces the state's chat. The old one is let go before the new one is looked for, so after an
// error the state has no chat at all. Null names are treated as empty strings.
int BotLoadChatFile(int chatstate, char *chatfile, char *chatname) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return BOTLIBERR_CANNOTLOADICHAT;
    if (!chatfile) chatfile = (char *)"";
    if (!chatname) chatname = (char *)"";
    // A cached chat may be in use by other states, so only the state's pointer to it is dropped.
    if (cs->chat && !cs->chat->cached) BotFreeChatFile(cs->chat);
    cs->chat = nullptr;
    // Read once and kept, so the lookup above the load and the store below it agree. While it is
    // true the cache is neither searched nor added to, and the file is read anew for each bot.
    const bool reload = ReloadCharacters();
    int avail = -1;
    if (!reload) {
        for (int n = 0; n < MAX_CHATCACHE; n++) {
            if (!ichatdata[n]) {
                if (avail == -1) avail = n;
                continue;
            }
            // Both names must match exactly, including case. On a hit the state shares the
            // existing chat and no file is opened.
            if (!strcmp(chatfile, ichatdata[n]->filename) && !strcmp(chatname, ichatdata[n]->chatname)) {
                cs->chat = ichatdata[n]->chat;
                return BOTLIBERR_NOERROR;
            }
        }
        // Checked before loading, so a full table costs no file access. It also ensures that avail
        // is a valid slot when the new entry is stored.
        if (avail == -1) {
            BotImport().Print(BOTPRINT_FATAL, "ichatdata table full; couldn't load chat %s from %s\n", chatname,
                              chatfile);
            return BOTLIBERR_CANNOTLOADICHAT;
        }
    }
    bot_chat_s *chat = BotLoadInitialChat(chatfile, chatname);
    if (!chat) {
        BotImport().Print(BOTPRINT_FATAL, "couldn't load chat %s from %s\n", chatname, chatfile);
        return BOTLIBERR_CANNOTLOADICHAT;
    }
    if (!reload) {
        bot_chatcacheentry_s *entry = NewRecord<bot_chatcacheentry_s>(false);
        // Without memory for the entry, the chat stays unmarked and belongs to this state alone,
        // so it is still freed along with it.
        if (entry) {
            chat->cached = true;
            entry->chat = chat;
            K_strncpyz(entry->filename, chatfile, sizeof(entry->filename));
            K_strncpyz(entry->chatname, chatname, sizeof(entry->chatname));
            ichatdata[avail] = entry;
        }
    }
    cs->chat = chat;
    return BOTLIBERR_NOERROR;
}

// ---- chat states -------------------------------------------------------------

int BotAllocChatState(void) {
    for (int i = 1; i <= MAX_CHATSTATES; i++) {
        if (botchatstates[i]) continue;
        botchatstates[i] = NewRecord<bot_chatstate_s>(false);
        return botchatstates[i] ? i : 0;
    }
    return 0;
}

// Returns what the state holds before freeing it: its own chat, if not cached, and its queued
// messages. The messages belong to the shared pool, so skipping them would shrink the pool for the
// other bots. Removing the first message by its handle always hits the head of the queue, so the
// loop ends.
void BotFreeChatState(int handle) {
    bot_chatstate_s *cs = BotChatStateFromHandle(handle);
    if (!cs) return;
    if (cs->chat && !cs->chat->cached) BotFreeChatFile(cs->chat);
    while (cs->firstmessage) BotRemoveConsoleMessage(handle, cs->firstmessage->handle);
    FreeMemory(cs);
    botchatstates[handle] = nullptr;
}

void BotSetChatGender(int chatstate, int gender) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return;
    // Any value other than 1 or 2 becomes neuter, so the stored gender is one of the three
    // constants.
    cs->gender = gender == 1 ? CHATGENDER_FEMALE : gender == 2 ? CHATGENDER_MALE : CHATGENDER_NEUTER;
}

void BotSetChatName(int chatstate, char *name, int client) {
    bot_chatstate_s *cs = BotChatStateFromHandle(chatstate);
    if (!cs) return;
    cs->client = client;
    // Clearing first guarantees the terminator, because strncpy adds none when the name fills all
    // 31 bytes. A null name leaves the field empty.
    memset(cs->name, 0, sizeof(cs->name));
    if (name) strncpy(cs->name, name, sizeof(cs->name) - 1);
}

// ---- set-up and shutdown -----------------------------------------------------

int BotSetupChatAI(void) {
    chatfiles.synonyms = BotLoadSynonyms(LibVarString("synfile", "syn.c"));
    chatfiles.randomstrings = BotLoadRandomStrings(LibVarString("rndfile", "rnd.c"));
    chatfiles.matchtemplates = BotLoadMatchTemplates(LibVarString("matchfile", "match.c"));
    // With "nochat" set, the reply chats are not even parsed.
    if (!LibVarValue("nochat", "0")) chatfiles.replychats = BotLoadReplyChat(LibVarString("rchatfile", "rchat.c"));
    InitConsoleMessageHeap();
    return BOTLIBERR_NOERROR;
}

void BotShutdownChatAI(void) {
    // States go first for two reasons: BotFreeChatState reads the cached flag of the chat, which
    // must still exist, and it returns messages to a pool whose head is reset below.
    for (int i = 1; i <= MAX_CHATSTATES; i++)
        if (botchatstates[i]) BotFreeChatState(i);
    for (int i = 0; i < MAX_CHATCACHE; i++) {
        if (!ichatdata[i]) continue;
        BotFreeChatFile(ichatdata[i]->chat);
        FreeMemory(ichatdata[i]);
        ichatdata[i] = nullptr;
    }
    // The pool and the shared lists live in hunk memory, so this function just forgets the
    // pointers. Null here also makes a later set-up start from a clean pool.
    consolemessageheap = nullptr;
    freeconsolemessages = nullptr;
    chatfiles = bot_chatfiles_s{};
}

// ---- dumps -----------------------------------------------------------------
// Readable forms of the loaded data, written as the files would say it, so a
// dump can be read back as a chat file.

static std::string Quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text; *p; p++) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + '"';
}

static std::string Number(const char *format, double value) {
    char buf[64];
    snprintf(buf, sizeof(buf), format, value);
    return buf;
}

// A stored chat line back in the chat line grammar: quoted texts, variable
// numbers and random-string names separated by ", " and ended by ";".
static std::string ChatLineText(const char *line) {
    std::string out, text;
    bool first = true;
    auto piece = [&](const std::string &p) {
        if (!first) out += ", ";
        out += p;
        first = false;
    };
    for (const char *p = line; *p;) {
        if (*p == ESCAPE_CHAR && (p[1] == 'v' || p[1] == 'r')) {
            if (!text.empty()) piece(Quoted(text.c_str()));
            text.clear();
            const char *end = strchr(p + 2, ESCAPE_CHAR);
            // An escape without a closing byte runs to the end of the line. Pointing at the
            // terminator then ends the loop.
            const char *stop = end ? end : p + strlen(p);
            piece(std::string(p + 2, stop));
            p = end ? end + 1 : stop;
        } else {
            text += *p++;
        }
    }
    // An empty line still needs one piece to be valid in the grammar, so it is written as "";.
    if (!text.empty() || first) piece(Quoted(text.c_str()));
    return out + ";";
}

// Pieces are separated by commas and the alternatives of a text piece by "|". The closing "=" or
// ")" is left to the caller, as the two uses differ.
static std::string MatchPiecesText(const bot_matchpiece_s *pieces) {
    std::string out;
    for (const bot_matchpiece_s *mp = pieces; mp; mp = mp->next) {
        if (mp != pieces) out += ", ";
        if (mp->type == MATCHPIECE_VARIABLE) {
            out += std::to_string(mp->variable);
            continue;
        }
        for (const bot_matchstring_s *ms = mp->firststring; ms; ms = ms->next) {
            if (ms != mp->firststring) out += " | ";
            out += Quoted(ms->string);
        }
    }
    return out;
}

// Splits the joined string at its backslashes, so a\bc becomes <"a", "bc">. The terminator is
// handled like a separator before the loop ends, which writes the last name without extra code and
// turns an empty string into <"">.
static std::string BotNamesText(const char *joined) {
    std::string out = "<";
    std::string name;
    for (const char *p = joined;; p++) {
        if (*p && *p != '\\') {
            name += *p;
            continue;
        }
        // The text starts with "<" alone, so a size above 1 means that a name has already been
        // written.
        if (out.size() > 1) out += ", ";
        out += Quoted(name.c_str());
        name.clear();
        if (!*p) break;
    }
    return out + ">";
}

// Writes keys in list order, the reverse of the file's. The opening brace is left unclosed so that
// the caller can add the chat lines and then the closing brace, as BotDumpReplyChat does.
std::string BotReplyChatKeysText(const bot_replychat_s *replychat) {
    std::string out = "[";
    for (const bot_replychatkey_s *key = replychat->keys; key; key = key->next) {
        if (key != replychat->keys) out += ", ";
        if (key->flags & REPLYKEY_AND) out += "&";
        else if (key->flags & REPLYKEY_NOT) out += "!";
        if (key->flags & REPLYKEY_NAME) out += "name";
        else if (key->flags & REPLYKEY_FEMALE) out += "female";
        else if (key->flags & REPLYKEY_MALE) out += "male";
        else if (key->flags & REPLYKEY_IT) out += "it";
        else if (key->flags & REPLYKEY_VARIABLES) out.append("(").append(MatchPiecesText(key->match)).append(")");
        else if (key->flags & REPLYKEY_BOTNAMES) out += BotNamesText(key->string ? key->string : "");
        else if (key->flags & REPLYKEY_STRING) out += Quoted(key->string ? key->string : "");
    }
    return out + "] = " + Number("%1.0f", replychat->priority) + "\n{\n";
}

// The dump functions build their whole text first and write it here in one go. Flushing makes it
// reach the log file even if the program stops soon after.
static void DumpToLog(const std::string &text) {
    FILE *fp = Log_FilePointer();
    if (!fp) return;
    fputs(text.c_str(), fp);
    Log_Flush();
}

void BotDumpSynonymList(bot_synonymlist_s *synlist) {
    std::string out;
    for (const bot_synonymlist_s *syn = synlist; syn; syn = syn->next) {
        // The context is the combined value, so a list from a block 2 nested in a block 1 is
        // written in a single block 3.
        out += std::to_string(syn->context) + "\n{\n\t[";
        for (const bot_synonymword_s *w = syn->firstsynonym; w; w = w->next) {
            if (w != syn->firstsynonym) out += ", ";
            out.append("(").append(Quoted(w->string)).append(", ").append(Number("%g", w->weight)).append(")");
        }
        out += "]\n}\n";
    }
    DumpToLog(out);
}

// Entries go back through ChatLineText, so variables and random-string names appear in source form
// and not as raw escape bytes.
void BotDumpRandomStringList(bot_randomlist_s *randomlist) {
    std::string out;
    for (const bot_randomlist_s *list = randomlist; list; list = list->next) {
        out += std::string(list->string) + " =\n{\n";
        for (const bot_randomtext_s *t = list->firstrandomstring; t; t = t->next)
            out.append("\t").append(ChatLineText(t->string)).append("\n");
        out += "}\n";
    }
    DumpToLog(out);
}

void BotDumpMatchTemplates(bot_matchtemplate_s *matches) {
    std::string out;
    for (const bot_matchtemplate_s *mt = matches; mt; mt = mt->next) {
        // Templates that shared a block in the file each get a block of their own with the same
        // context number, which has the same meaning when read.
        out += std::to_string(mt->context) + "\n{\n\t" + MatchPiecesText(mt->first) + " = (" +
               std::to_string(mt->type) + ", " + std::to_string(mt->subtype) + ");\n}\n";
    }
    DumpToLog(out);
}

void BotDumpReplyChat(bot_replychat_s *replychat) {
    std::string out = "BotDumpReplyChat:\n";
    for (const bot_replychat_s *rchat = replychat; rchat; rchat = rchat->next) {
        // Supplies the keys, priority and opening brace. The lines and the closing brace are added
        // here.
        out += BotReplyChatKeysText(rchat);
        for (const bot_chatline_s *m = rchat->firstchatmessage; m; m = m->next)
            out.append("\t").append(ChatLineText(m->chatmessage)).append("\n");
        out += "}\n";
    }
    DumpToLog(out);
}

void BotDumpInitialChat(bot_chat_s *chat) {
    // Needed because the types are read through the pointer. The other dumps take a list head,
    // where null is simply an empty list.
    if (!chat) return;
    std::string out = "{\n";
    for (const bot_initialchattype_s *t = chat->types; t; t = t->next) {
        out += "\ttype " + Quoted(t->name) + "\n\t{\n";
        for (const bot_chatline_s *m = t->firstchatmessage; m; m = m->next)
            out += "\t\t" + ChatLineText(m->chatmessage) + "\n";
        out += "\t}\n";
    }
    DumpToLog(out + "}\n");
}
