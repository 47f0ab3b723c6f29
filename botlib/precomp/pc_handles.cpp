// Numbered source handles for the game module's own texts, and the global
// defines every later source knows.
#include "botlib/precomp/pc_local.h"

#include <cstring>

// A handle is an index into this table, and a null entry marks a free slot. The load functions
// store a source here, reading and the file and line query look it up by its handle, and freeing
// clears the entry, so an old handle is refused until its slot is given out again.
// PC_LoadGlobalDefines holds a slot just while it runs.
static source_s *sourceFiles[MAX_SOURCEFILES];  // slot 0 is never used

// Gives the lowest free index. A result of 0 means the table is full, which is why slot 0 is kept
// out of use.
static int PC_FreeSlot() {
    for (int i = 1; i < MAX_SOURCEFILES; i++) {
        if (!sourceFiles[i]) return i;
    }
    return 0;
}

static source_s *PC_SourceOfHandle(int handle) {
    if (handle < 1 || handle >= MAX_SOURCEFILES) return nullptr;
    return sourceFiles[handle];
}

// Accepted and ignored: the game module gets 1, as it always has.
int PC_AddGlobalDefine(char *) { return 1; }

int PC_LoadSourceHandle(const char *filename) {
    const int i = PC_FreeSlot();
    if (!i) return 0;
    PS_SetBaseFolder("");
    source_s *source = LoadSourceFile(filename);
    if (!source) return 0;
    sourceFiles[i] = source;
    return i;
}

int PC_FreeSourceHandle(int handle) {
    source_s *source = PC_SourceOfHandle(handle);
    if (!source) return 0;
    FreeSource(source);
    // Without this the slot would stay taken and a second call with the same handle would free the
    // source twice.
    sourceFiles[handle] = nullptr;
    return 1;
}

int PC_ReadTokenHandle(int handle, pc_token_s *pc_token) {
    source_s *source = PC_SourceOfHandle(handle);
    if (!source) return 0;
    token_s token;
    const int ret = PC_ReadToken(source, &token);
    static_assert(sizeof(pc_token->text) == sizeof(token.text), "token texts have one size");
    memcpy(pc_token->text, token.text, sizeof(pc_token->text));
    pc_token->text[sizeof(pc_token->text) - 1] = 0;
    pc_token->type = token.type;
    pc_token->subtype = token.subtype;
    // The lexer keeps 32 unsigned bits, so 4294967295 reaches the module as -1.
    pc_token->intValue = (int32_t)token.intValue;
    pc_token->floatValue = (float)token.floatValue;
    // A string loses its quotes here, while a literal keeps its single ones.
    if (pc_token->type == TOKENTYPE_STRING) StripDoubleQuotes(pc_token->text);
    return ret;
}

int PC_SourceFileAndLine(int handle, char *filename, int *line) {
    source_s *source = PC_SourceOfHandle(handle);
    if (!source) return 0;
    // The module's buffer holds 65 characters; fileName keeps at most 64.
    K_strncpyz(filename, source->fileName, 65);
    *line = source->scripts ? source->scripts->line : 0;
    return 1;
}

int PC_LoadGlobalDefines(const char *filename) {
    const int i = PC_FreeSlot();
    if (!i) return 0;
    PS_SetBaseFolder("");
    source_s *source = LoadSourceFile(filename);
    if (!source) return 0;
    sourceFiles[i] = source;
    // Set before the first token is read, so the whole file is read under this flag.
    source->globalDefines = 1;
    token_s token;
    // The tokens are thrown away; the loop just drives the source to its end.
    while (PC_ReadToken(source, &token)) {
    }
    FreeSource(source);
    sourceFiles[i] = nullptr;
    return 1;
}

void PC_RemoveAllGlobalDefines(void) { PC_FreeGlobalDefines(); }

void PC_CheckOpenSourceHandles(void) {
    for (int i = 1; i < MAX_SOURCEFILES; i++) {
        const source_s *source = sourceFiles[i];
        if (!source) continue;
        // Reports the source but leaves it open and its slot taken.
        BotImport().Print(BOTPRINT_ERROR, "file %s still open in precompiler\n",
                          source->scripts ? source->scripts->fileName : source->fileName);
    }
}
