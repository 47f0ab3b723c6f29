// Bot characters.
#include "botlib/ai/ai_character.h"

#include "botlib/base/lib_local.h"
#include "botlib/precomp/pc_local.h"

#include <cstring>

// Loads bot characters, tables of typed values looked up by index, from script files into a fixed
// set of slots whose numbers serve as handles. BotLoadCharacter takes skills 1, 4 and 5 from files
// and blends two of those for a skill in between; a loaded character's gaps are filled from
// DEFAULT_CHARACTER. The accessors turn a handle and index into a value, printing a message when
// there is none. The bot_reloadcharacters variable decides whether a new character belongs to the
// cache, which lives until BotShutdownCharacters, or is counted per bot and freed with its last
// user.
#define MAX_CLIENTS_CHARACTERS 32
#define CT_INTEGER 1
#define CT_FLOAT 2
#define CT_STRING 3

// The type says which union member is valid, and 0 as unset lets cleared memory serve as an empty
// table. A string is owned by its entry, so an entry can't be copied plainly between characters
// when it holds one.
struct bot_characteristic_s {
    uint8_t type;  // 0 unset, CT_*
    union {
        int32_t integer;
        float _float;
        char *string;
    } value;
};

struct bot_character_s {
    char filename[64];
    // A block's whole number for a character read from a file, the requested skill for an
    // interpolated one. Together with filename it is the key of the cache lookup.
    float skill;
    // Index 80 is accepted by the reader and kept in the last slot; nothing reads it.
    bot_characteristic_s c[MAX_CHARACTERISTICS + 1];
    int refs;     // handles given out for it (counted only for characters outside the cache)
    bool cached;  // loaded while bot_reloadcharacters read 0: the cache's
};

// Slot 0 stays empty, so a handle of 0 can mean that there is no character.
static bot_character_s *botcharacters[MAX_CLIENTS_CHARACTERS + 1];

// Read afresh on each call, so a change of the variable takes effect at the next load or free.
static bool ReloadCharacters() { return LibVarGetValue("bot_reloadcharacters") != 0; }

static bot_character_s *BotCharacterFromHandle(int handle) {
    if (handle <= 0 || handle > MAX_CLIENTS_CHARACTERS) {
        BotImport().Print(BOTPRINT_FATAL, "character handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botcharacters[handle]) {
        BotImport().Print(BOTPRINT_FATAL, "invalid character %d\n", handle);
        return nullptr;
    }
    return botcharacters[handle];
}

static void BotFreeCharacterStrings(bot_character_s *ch) {
    // Runs through the extra last slot too, since the reader may have stored a string there.
    for (int i = 0; i <= MAX_CHARACTERISTICS; i++) {
        if (ch->c[i].type == CT_STRING) FreeMemory(ch->c[i].value.string);
    }
}

// The handle must name a filled slot. The strings go first, because their pointers live in the
// struct freed next.
static void BotFreeCharacterNow(int handle) {
    BotFreeCharacterStrings(botcharacters[handle]);
    FreeMemory(botcharacters[handle]);
    botcharacters[handle] = nullptr;
}

// Gives null when memory runs out, so callers must check before they mark an entry as a string.
static char *CharacterString(const char *s) {
    const size_t len = strlen(s);
    char *c = (char *)GetMemory(len + 1);
    if (c) memcpy(c, s, len + 1);
    return c;
}

static void BotDumpCharacter(const bot_character_s *ch) {
    Log_Write("%s\n", ch->filename);
    Log_Write("skill %.1f\n", ch->skill);
    Log_Write("{\n");
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        switch (ch->c[i].type) {
        case CT_INTEGER: Log_Write(" %4d %d\n", i, ch->c[i].value.integer); break;
        case CT_FLOAT: Log_Write(" %4d %f\n", i, ch->c[i].value._float); break;
        case CT_STRING: Log_Write(" %4d %s\n", i, ch->c[i].value.string); break;
        default: break;
        }
    }
    Log_Write("}\n");
}

// Reads the block of the given skill (any skill's first block when negative).
static bot_character_s *BotLoadCharacterFromFile(const char *charfile, int skill) {
    source_s *source = LoadSourceFileIn("botfiles", charfile);
    if (!source) return nullptr;
    bot_character_s *ch = (bot_character_s *)GetClearedMemory(sizeof(bot_character_s));
    if (!ch) {
        FreeSource(source);
        return nullptr;
    }
    K_strncpyz(ch->filename, charfile, sizeof(ch->filename));
    // The way out for errors once ch exists: it releases the script, the strings stored so far and
    // the character, so a half-read one is never returned.
    auto fail = [&]() -> bot_character_s * {
        FreeSource(source);
        BotFreeCharacterStrings(ch);
        FreeMemory(ch);
        return nullptr;
    };
    token_s token;
    while (PC_ReadToken(source, &token)) {
        if (strcmp(token.text, "skill") != 0) {
            SourceError(source, "unknown definition %s", token.text);
            return fail();
        }
        if (!PC_ExpectTokenType(source, TOKENTYPE_NUMBER, 0, &token)) return fail();
        const int blockskill = (int)token.intValue;
        if (!PC_ExpectTokenString(source, "{")) return fail();
        // Skips an unwanted block by counting braces. The count starts at 1 for the brace just
        // read, so nested pairs bring it to 2 and back, and the block's own closing brace ends it
        // at 0.
        if (skill >= 0 && blockskill != skill) {
            for (int indent = 1; indent > 0;) {
                if (!PC_ExpectAnyToken(source, &token)) return fail();
                if (!strcmp(token.text, "{")) indent++;
                else if (!strcmp(token.text, "}")) indent--;
            }
            continue;
        }
        ch->skill = (float)blockskill;
        while (PC_ExpectAnyToken(source, &token)) {
            if (!strcmp(token.text, "}")) break;
            if (token.type != TOKENTYPE_NUMBER || !(token.subtype & TOKENTYPE_INTEGER)) {
                SourceError(source, "expected integer index, found %s", token.text);
                return fail();
            }
            // Unsigned, so the upper bound is the only range test needed.
            const uint32_t index = token.intValue;
            if (index > MAX_CHARACTERISTICS) {
                SourceError(source, "characteristic index out of range [0, %d]", MAX_CHARACTERISTICS);
                return fail();
            }
            // A repeated index rejects the character instead of letting the later value win, which
            // would also lose the pointer of an earlier string.
            if (ch->c[index].type) {
                SourceError(source, "characteristic %d already initialized", (int)index);
                return fail();
            }
            if (!PC_ExpectAnyToken(source, &token)) return fail();
            if (token.type == TOKENTYPE_NUMBER) {
                // The way a number is written fixes its type: 2 is kept as an integer and 2.0 as a
                // float. This matters to interpolation, which blends only pairs of floats.
                if (token.subtype & TOKENTYPE_FLOAT) {
                    ch->c[index].type = CT_FLOAT;
                    ch->c[index].value._float = (float)token.floatValue;
                } else {
                    ch->c[index].type = CT_INTEGER;
                    ch->c[index].value.integer = (int32_t)token.intValue;
                }
            } else if (token.type == TOKENTYPE_STRING) {
                StripDoubleQuotes(token.text);
                char *s = CharacterString(token.text);
                if (!s) return fail();
                // Set only after the copy succeeded, so the cleanup in fail doesn't meet a string
                // entry without its string.
                ch->c[index].type = CT_STRING;
                ch->c[index].value.string = s;
            } else {
                SourceError(source, "expected integer, float or string, found %s", token.text);
                return fail();
            }
        }
        // The first matching block ends the reading; later blocks are not parsed, so errors in
        // them go unnoticed.
        FreeSource(source);
        return ch;
    }
    // Skipped blocks store nothing, so ch holds no strings to release here.
    FreeSource(source);
    FreeMemory(ch);  // the wanted skill is not in the file
    return nullptr;
}

static int BotFindCachedCharacter(const char *charfile, float skill) {
    for (int h = 1; h <= MAX_CLIENTS_CHARACTERS; h++) {
        const bot_character_s *ch = botcharacters[h];
        if (!ch || strcmp(ch->filename, charfile) != 0) continue;
        // A negative skill accepts any character from the file, the lowest slot first.
        if (skill < 0) return h;
        // Skills are floats, so a difference below 0.01 counts as equal: 2.505 matches a request
        // for 2.5, 2.52 does not.
        const float d = ch->skill - skill;
        if (d > -0.01f && d < 0.01f) return h;
    }
    return 0;
}

// Only finds a slot and doesn't reserve it; the slot counts as taken once StoreCharacter fills it.
// 0 means the table is full.
static int FreeCharacterSlot() {
    for (int h = 1; h <= MAX_CLIENTS_CHARACTERS; h++) {
        if (!botcharacters[h]) return h;
    }
    return 0;
}

static int StoreCharacter(int slot, bot_character_s *ch) {
    // Fixed at the moment of storing, so a later change of the variable doesn't alter who frees
    // this character.
    ch->cached = !ReloadCharacters();
    botcharacters[slot] = ch;
    return slot;
}

// Falls back in four steps: the wanted skill from the file, the wanted skill from the default
// file, any skill from the file, any skill from the default file. Each step looks among the loaded
// characters before it reads the disk, unless reload is set.
static int BotLoadCachedCharacter(const char *charfile, float skill, int reload) {
    // Finding the slot first means no character is loaded without a place to go. A full table ends
    // the call before the cache is searched.
    const int slot = FreeCharacterSlot();
    if (!slot) return 0;
    int h;
    if (!reload && (h = BotFindCachedCharacter(charfile, skill)) != 0) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", skill, charfile);
        return h;
    }
    // Blocks carry whole skills, so the request is rounded to the nearest: 3.6 asks for block 4.
    const int intskill = (int)(skill + 0.5f);
    if (bot_character_s *ch = BotLoadCharacterFromFile(charfile, intskill)) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded skill %d from %s\n", intskill, charfile);
        return StoreCharacter(slot, ch);
    }
    BotImport().Print(BOTPRINT_WARNING, "couldn't find skill %d in %s\n", intskill, charfile);
    if (!reload && (h = BotFindCachedCharacter(DEFAULT_CHARACTER, skill)) != 0) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded cached default skill %d from %s\n", intskill, charfile);
        return h;
    }
    if (bot_character_s *ch = BotLoadCharacterFromFile(DEFAULT_CHARACTER, intskill)) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded default skill %d from %s\n", intskill, charfile);
        return StoreCharacter(slot, ch);
    }
    // From here the wanted skill is given up, and -1 asks for whichever skill is found first.
    if (!reload && (h = BotFindCachedCharacter(charfile, -1)) != 0) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", botcharacters[h]->skill, charfile);
        return h;
    }
    if (bot_character_s *ch = BotLoadCharacterFromFile(charfile, -1)) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded skill %f from %s\n", ch->skill, charfile);
        return StoreCharacter(slot, ch);
    }
    if (!reload && (h = BotFindCachedCharacter(DEFAULT_CHARACTER, -1)) != 0) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded cached default skill %f from %s\n", botcharacters[h]->skill,
                          charfile);
        return h;
    }
    if (bot_character_s *ch = BotLoadCharacterFromFile(DEFAULT_CHARACTER, -1)) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded default skill %f from %s\n", ch->skill, charfile);
        return StoreCharacter(slot, ch);
    }
    BotImport().Print(BOTPRINT_WARNING, "couldn't load any skill from %s\n", charfile);
    return 0;
}

static void BotDefaultCharacteristics(bot_character_s *ch, const bot_character_s *defaultch) {
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        // Fills gaps only: a value the character sets itself wins over the default.
        if (ch->c[i].type || !defaultch->c[i].type) continue;
        if (defaultch->c[i].type == CT_STRING) {
            // Strings are duplicated because each character frees its own; a shared pointer would
            // be freed twice. If the copy fails, the entry simply stays unset.
            char *s = CharacterString(defaultch->c[i].value.string);
            if (!s) continue;
            ch->c[i].type = CT_STRING;
            ch->c[i].value.string = s;
        } else {
            ch->c[i] = defaultch->c[i];
        }
    }
}

static int BotLoadCharacterSkill(const char *charfile, float skill) {
    // The default is requested with reload 0, so it comes from memory when already loaded, even
    // while characters are being reloaded.
    const int defaulthandle = BotLoadCachedCharacter(DEFAULT_CHARACTER, skill, 0);
    const int handle = BotLoadCachedCharacter(charfile, skill, (int)LibVarGetValue("bot_reloadcharacters"));
    // The handles are equal when the file itself fell back to the same default character, and then
    // there is nothing to fill.
    if (defaulthandle && handle && defaulthandle != handle)
        BotDefaultCharacteristics(botcharacters[handle], botcharacters[defaulthandle]);
    return handle;
}

static int BotInterpolateCharacters(int handle1, int handle2, float skill) {
    bot_character_s *ch1 = BotCharacterFromHandle(handle1);
    bot_character_s *ch2 = BotCharacterFromHandle(handle2);
    if (!ch1 || !ch2) return 0;
    const int slot = FreeCharacterSlot();
    if (!slot) return 0;
    bot_character_s *out = (bot_character_s *)GetClearedMemory(sizeof(bot_character_s));
    if (!out) return 0;
    out->skill = skill;
    K_strncpyz(out->filename, ch1->filename, sizeof(out->filename));
    // Two neighbours of one stored skill: the lower one's values.
    const float span = ch2->skill - ch1->skill;
    // For skill 2.5 between 1 and 4 the scale is 1.5 / 3 = 0.5, so values 0.2 and 0.8 blend to
    // 0.5.
    const float scale = span != 0 ? (skill - ch1->skill) / span : 0;
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        // Only a pair of floats is blended; integers and strings come from ch1 alone. A float in
        // ch1 without a float partner in ch2 stays unset, as does an entry that only ch2 has.
        if (ch1->c[i].type == CT_FLOAT && ch2->c[i].type == CT_FLOAT) {
            out->c[i].type = CT_FLOAT;
            out->c[i].value._float = ch1->c[i].value._float + (ch2->c[i].value._float - ch1->c[i].value._float) * scale;
        } else if (ch1->c[i].type == CT_INTEGER) {
            out->c[i] = ch1->c[i];
        } else if (ch1->c[i].type == CT_STRING) {
            if (char *s = CharacterString(ch1->c[i].value.string)) {
                out->c[i].type = CT_STRING;
                out->c[i].value.string = s;
            }
        }
    }
    return StoreCharacter(slot, out);
}

// A handle given to a bot: counted, so a shared character outside the cache
// lives until the last bot frees it.
static int GiveOut(int handle) {
    // A failed load's 0 passes through uncounted. BotFreeCharacter takes back one count per call,
    // so loads and frees must pair up.
    if (handle && botcharacters[handle]) botcharacters[handle]->refs++;
    return handle;
}

int BotLoadCharacter(char *charfile, float skill) {
    if (skill < 1) skill = 1;
    else if (skill > 5) skill = 5;
    // These skills are read from files directly, and the exact comparison also catches requests
    // clamped to 1 or 5.
    if (skill == 1 || skill == 4 || skill == 5) return GiveOut(BotLoadCharacterSkill(charfile, skill));
    // Finds an in-between skill interpolated earlier, so several bots can share one result.
    if (const int h = BotFindCachedCharacter(charfile, skill)) {
        BotImport().Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", skill, charfile);
        return GiveOut(h);
    }
    int handle1, handle2;
    // Picks the file skills on either side: 2.5 is built from 1 and 4, 4.5 from 4 and 5.
    if (skill < 4) {
        handle1 = BotLoadCharacterSkill(charfile, 1);
        if (!handle1) return 0;
        handle2 = BotLoadCharacterSkill(charfile, 4);
    } else {
        handle1 = BotLoadCharacterSkill(charfile, 4);
        if (!handle1) return 0;
        handle2 = BotLoadCharacterSkill(charfile, 5);
    }
    // Without an upper neighbour the lower character is handed out unblended, with its own skill.
    if (!handle2) return GiveOut(handle1);
    const int handle = BotInterpolateCharacters(handle1, handle2, skill);
    if (!handle) return 0;
    BotDumpCharacter(botcharacters[handle]);
    return GiveOut(handle);
}

void BotFreeCharacter(int handle) {
    // While caching is on, a bot's free does nothing, and the handle isn't even checked.
    if (!ReloadCharacters()) return;
    bot_character_s *ch = BotCharacterFromHandle(handle);
    if (!ch || ch->cached) return;  // the cache's: freed at shutdown
    // With two bots on one character the first free leaves a count of 1, and the second releases
    // it.
    if (--ch->refs > 0) return;
    BotFreeCharacterNow(handle);
}

// Ignores the counts and the cached flag, so every handle given out before is invalid afterwards.
void BotShutdownCharacters(void) {
    for (int h = 1; h <= MAX_CLIENTS_CHARACTERS; h++) {
        if (botcharacters[h]) BotFreeCharacterNow(h);
    }
}

// ---------------------------------------------------------------- accessors

static bot_characteristic_s *Characteristic(int character, int index) {
    bot_character_s *ch = BotCharacterFromHandle(character);
    if (!ch) return nullptr;
    // The extra last slot is excluded here, so a value stored in it can't be fetched.
    if (index < 0 || index >= MAX_CHARACTERISTICS) {
        BotImport().Print(BOTPRINT_ERROR, "characteristic %d does not exist\n", index);
        return nullptr;
    }
    if (!ch->c[index].type) {
        BotImport().Print(BOTPRINT_ERROR, "characteristic %d is not initialized\n", index);
        return nullptr;
    }
    // Points into the character itself, so it is valid only until that character is freed.
    return &ch->c[index];
}

float Characteristic_Float(int character, int index) {
    const bot_characteristic_s *c = Characteristic(character, index);
    if (!c) return 0;
    // A whole number in the script also serves as a float, so authors may write 1 for 1.0.
    if (c->type == CT_INTEGER) return (float)c->value.integer;
    if (c->type == CT_FLOAT) return c->value._float;
    BotImport().Print(BOTPRINT_ERROR, "characteristic %d is not a float\n", index);
    return 0;
}

float Characteristic_BFloat(int character, int index, float min, float max) {
    // Checked up front so that a bad handle gives 0; otherwise the 0 from Characteristic_Float
    // would be clamped and could come back as min.
    if (!BotCharacterFromHandle(character)) return 0;
    if (min > max) {
        BotImport().Print(BOTPRINT_ERROR, "cannot bound characteristic %d between %f and %f\n", index, min, max);
        return 0;
    }
    const float value = Characteristic_Float(character, index);
    // An unset or non-numeric characteristic reads as 0 and is still clamped: with bounds 0.1 and
    // 1 the result is 0.1.
    return value < min ? min : (value > max ? max : value);
}

int Characteristic_Integer(int character, int index) {
    const bot_characteristic_s *c = Characteristic(character, index);
    if (!c) return 0;
    if (c->type == CT_INTEGER) return c->value.integer;
    if (c->type == CT_FLOAT) {
        // Cut toward zero; a file's float beyond the int range gives its end.
        const float f = c->value._float;
        // The negated test also catches NaN, which fails every ordered comparison; f != f then
        // tells it apart and gives 0. Converting NaN or an out-of-range float to int would be
        // undefined.
        if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
        // INT32_MAX has no exact float, so the limit is the next value up, 2147483648.
        if (!(f < 2147483648.0f)) return INT32_MAX;
        return (int)f;
    }
    BotImport().Print(BOTPRINT_ERROR, "characteristic %d is not an integer\n", index);
    return 0;
}

int Characteristic_BInteger(int character, int index, int min, int max) {
    // As in Characteristic_BFloat, a bad handle must give 0 rather than a clamped value.
    if (!BotCharacterFromHandle(character)) return 0;
    if (min > max) {
        BotImport().Print(BOTPRINT_ERROR, "cannot bound characteristic %d between %d and %d\n", index, min, max);
        return 0;
    }
    const int value = Characteristic_Integer(character, index);
    return value < min ? min : (value > max ? max : value);
}

void Characteristic_String(int character, int index, char *buf, int size) {
    const bot_characteristic_s *c = Characteristic(character, index);
    // On each failure buf is left untouched, so callers should set it to something valid before
    // the call.
    if (!c) return;
    if (c->type != CT_STRING) {
        BotImport().Print(BOTPRINT_ERROR, "characteristic %d is not a string\n", index);
        return;
    }
    if (size < 1) return;  // nothing fits
    K_strncpyz(buf, c->value.string, size);
}
