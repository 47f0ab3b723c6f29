// Console name completion: completes the last word of an edit line against
// command names, cvar names or file names. One match completes the word and
// adds a blank; several complete their longest common prefix and are listed.
#include "common/common.h"

#include <cstring>

// Rebuilt by every completion.
static field_s *completionField;     // the field being completed
static const char *completionString;  // the partial word (a token of the line)
static int completionCut;             // characters before the word that go too (a "/")
static char shortestMatch[MAX_TOKEN_CHARS];
static int matchCount;

static int Field_FoldCase(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

void Field_Clear(field_s *edit) {
    memset(edit->buffer, 0, sizeof(edit->buffer));
    edit->cursor = 0;
    edit->scroll = 0;
}

static void FindMatches(const char *s) {
    if (K_stricmpn(s, completionString, (int)strlen(completionString))) return;
    matchCount++;
    if (matchCount == 1) {
        K_strncpyz(shortestMatch, s, sizeof(shortestMatch));
        return;
    }
    // Keep the common prefix, compared case-insensitively.
    for (int i = 0; shortestMatch[i]; i++) {
        if (!s[i] || Field_FoldCase((unsigned char)shortestMatch[i]) !=
                         Field_FoldCase((unsigned char)s[i])) {
            shortestMatch[i] = 0;
            break;
        }
    }
}

static bool Field_IsListed(const char *s) {
    return !K_stricmpn(s, shortestMatch, (int)strlen(shortestMatch));
}

static void PrintMatches(const char *s) {
    if (!Field_IsListed(s)) return;
    Com_Printf("^9Cmd   ^7%s\n", s);
    const char *desc = Cmd_DescriptionString(s);
    if (desc[0]) Com_Printf("^2      %s^7\n", desc);
}

static void PrintCvarMatches(const char *s) {
    if (!Field_IsListed(s)) return;
    char value[64];
    Com_TruncateLongString(value, Cvar_VariableString(s));
    Com_Printf("^9Cvar  ^7%s = ^9\"^7%s^9\"^7\n", s, value);
    const char *desc = Cvar_DescriptionString(s);
    if (desc[0]) Com_Printf("^2      %s^7\n", desc);
}

static void PrintFileMatches(const char *s) {
    if (!Field_IsListed(s)) return;
    Com_Printf("^9File ^7%s\n", s);
}

// Puts shortestMatch in place of the partial word at the end of the field.
// Returns true when the completion is finished (no match or a single one),
// false when the candidates should be listed.
static bool Field_Complete(void) {
    if (matchCount == 0 || !completionField) return true;

    char *buffer = completionField->buffer;
    int offset = (int)strlen(buffer) - (int)strlen(completionString) - completionCut;
    if (offset < 0) offset = 0;
    K_strncpyz(buffer + offset, shortestMatch, (int)sizeof(completionField->buffer) - offset);
    completionField->cursor = (int)strlen(buffer);

    if (matchCount == 1) {
        int before = (int)strlen(buffer);
        K_strcat(buffer, sizeof(completionField->buffer), " ");
        if ((int)strlen(buffer) > before) completionField->cursor++;
        return true;
    }
    Com_Printf("%c%s\n", ']', buffer);
    return false;
}

void Field_CompleteCommand(char *cmd, kboolean doCommands, kboolean doCvars) {
    for (;;) {
        cmd = (char *)Com_SkipCharset(cmd, " \"");
        Cmd_TokenizeStringIgnoreQuotes(cmd);

        int completionArgument = Cmd_Argc();
        // A trailing blank starts a new, empty word.
        size_t len = strlen(cmd);
        if (len && cmd[len - 1] == ' ') {
            completionString = "";
            completionArgument++;
        } else {
            completionString = Cmd_Argv(completionArgument - 1);
        }

        if (completionArgument > 1) {
            // After a ";" a new command starts: complete that one.
            char *sep = strchr(cmd, ';');
            if (sep) {
                cmd = sep + 1;
                doCommands = ktrue;
                doCvars = ktrue;
                continue;
            }
            Cmd_CompleteArgument(Cmd_Argv(0), cmd, completionArgument);
            return;
        }
        break;
    }

    completionCut = 0;
    if (completionString[0] == '\\' || completionString[0] == '/') {
        completionString++;
        completionCut = 1;
    }

    matchCount = 0;
    shortestMatch[0] = 0;
    if (!completionString[0]) return;

    if (doCommands) Cmd_CommandCompletion(FindMatches);
    if (doCvars) Cvar_CommandCompletion(FindMatches);

    if (!Field_Complete()) {
        if (doCommands) Cmd_CommandCompletion(PrintMatches);
        if (doCvars) Cvar_CommandCompletion(PrintCvarMatches);
    }
}

void Field_CompleteFilename(const char *dir, const char *ext, kboolean stripExt,
                            kboolean allowNonPureFilesOnDisk) {
    completionCut = 0;
    matchCount = 0;
    shortestMatch[0] = 0;

    void (*completion)(const char *, const char *, kboolean, void (*)(const char *), kboolean) =
        com_fileServices.FilenameCompletion;
    if (completion) completion(dir, ext, stripExt, FindMatches, allowNonPureFilesOnDisk);
    if (!Field_Complete() && completion)
        completion(dir, ext, stripExt, PrintFileMatches, allowNonPureFilesOnDisk);
}

void Field_AutoComplete(field_s *field) {
    if (!field->buffer[0]) return;
    completionField = field;
    Field_CompleteCommand(field->buffer, ktrue, ktrue);
}
