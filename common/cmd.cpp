// Command buffer, line cutting, tokenizer, the command table and the built-in
// commands "cmdlist", "help", "echo", "exec", "execq", "vstr" and "wait".
#include "common/common.h"
#include "common/vm.h"

#include <cstdlib>
#include <cstring>

// ---- the command buffer ----

struct cmdBuffer_s {
    // Borrowed storage: Cbuf_Init points this at the static cmd_text_buf, so it is neither
    // allocated nor freed. Pending text starts at index 0.
    byte *data;
    int maxsize;
    int cursize;  // bytes in use; the text is not NUL-terminated
};

static byte cmd_text_buf[CMD_BUFFER_SIZE];
static cmdBuffer_s cmd_text;
// Set by Cmd_Wait_f and counted down in Cbuf_Execute, one per call that finds text pending. With
// an empty buffer the count stays put and delays whatever is added next.
static int cmd_wait;  // frames for which buffer execution stays suspended

// Must run before text is queued. Until then maxsize is 0, so Cbuf_AddText and Cbuf_InsertText
// reject whatever they are given as an overflow.
void Cbuf_Init(void) {
    cmd_text.data = cmd_text_buf;
    cmd_text.maxsize = CMD_BUFFER_SIZE;
    cmd_text.cursize = 0;
    cmd_wait = 0;
}

// Appends exactly the bytes given, with no separator. A caller that leaves out the final newline
// or semicolon lets the next appended text join the same command.
void Cbuf_AddText(const char *text) {
    int l = (int)strlen(text);
    // Text that doesn't fit is refused whole, so half a command can't end up queued. Because of
    // the >=, an append leaves at least one byte of the buffer unused.
    if (cmd_text.cursize + l >= cmd_text.maxsize) {
        Com_Printf("Cbuf_AddText: overflow\n");
        return;
    }
    memcpy(cmd_text.data + cmd_text.cursize, text, l);
    cmd_text.cursize += l;
}

void Cbuf_InsertText(const char *text) {
    // The extra byte is for the newline written below, not for a terminator.
    int len = (int)strlen(text) + 1;
    if (len + cmd_text.cursize > cmd_text.maxsize) {
        Com_Printf("Cbuf_InsertText overflowed\n");
        return;
    }
    // Source and destination overlap, hence memmove. It has to come before the copy, which
    // overwrites the front of the buffer.
    memmove(cmd_text.data + len, cmd_text.data, cmd_text.cursize);
    memcpy(cmd_text.data, text, len - 1);
    // Keeps the last inserted command apart from the text that was already waiting.
    cmd_text.data[len - 1] = '\n';
    cmd_text.cursize += len;
}

void Cbuf_ExecuteText(int exec_when, const char *text) {
    switch (exec_when) {
    case EXEC_NOW:
        // Given text runs at once, ahead of the buffer and regardless of a pending wait. Null or
        // empty text means "run the buffer" instead.
        if (text && text[0]) {
            Com_DPrintf("^3EXEC_NOW %s\n", text);
            Cmd_ExecuteString(text);
        } else {
            Cbuf_Execute();
            // Printed after the run, so it shows what is still queued, for example behind a wait.
            // The precision bounds the read because the buffer has no terminator.
            Com_DPrintf("^3EXEC_NOW %.*s\n", cmd_text.cursize, (const char *)cmd_text.data);
        }
        break;
    case EXEC_INSERT:
        Cbuf_InsertText(text);
        break;
    case EXEC_APPEND:
        Cbuf_AddText(text);
        break;
    default:
        Com_Error(ERROR_FATAL, "Cbuf_ExecuteText: bad exec_when");
    }
}

// Finds the end of the first command line in the buffer. Returns the index of
// its separator (cmd_text.cursize when the line runs to the end of the
// buffer). The comment flags persist across lines within one Cbuf_Execute.
static int Cbuf_FindLineEnd(bool &inSlashComment, bool &inStarComment) {
    const byte *text = cmd_text.data;
    // An odd count means the scan is inside quotes, where semicolons and comment markers are plain
    // text. It restarts at 0 for each line.
    int quotes = 0;
    int i;
    for (i = 0; i < cmd_text.cursize; i++) {
        if (text[i] == '"') quotes++;
        if (!(quotes & 1)) {
            // The two-character markers need a byte of lookahead, so the last byte in use can't
            // start one.
            if (i < cmd_text.cursize - 1) {
                if (!inStarComment && text[i] == '/' && text[i + 1] == '/') {
                    inSlashComment = true;
                } else if (!inSlashComment && text[i] == '/' && text[i + 1] == '*') {
                    inStarComment = true;
                } else if (inStarComment && text[i] == '*' && text[i + 1] == '/') {
                    // The line keeps the "*"; the "/" is its separator.
                    inStarComment = false;
                    i++;
                    break;
                }
            }
            if (!inSlashComment && !inStarComment && text[i] == ';') break;
        }
        // Sits outside the quote test, so a newline ends a line even when a quote was left open.
        // Inside a star comment it does not, so a comment spanning several lines comes out as one
        // line.
        if (!inStarComment && (text[i] == '\n' || text[i] == '\r')) {
            inSlashComment = false;
            inStarComment = false;
            break;
        }
    }
    return i;
}

void Cbuf_Execute(void) {
    // A private copy, because the command being run may insert text and shift the buffer under it.
    char line[MAX_CMD_LINE];
    bool inSlashComment = false, inStarComment = false;

    while (cmd_text.cursize) {
        if (cmd_wait > 0) {
            // The rest of the buffer waits for a later frame.
            cmd_wait--;
            break;
        }

        int end = Cbuf_FindLineEnd(inSlashComment, inStarComment);
        int len = end;
        if (len > MAX_CMD_LINE - 1) {
            // Text that reaches the buffer from the game module may be
            // player-supplied: the tail of an over-long line must not run as
            // a command of its own, so it is discarded with the line.
            Com_Printf("^3WARNING: command line of %i characters cut to %i\n", len,
                       MAX_CMD_LINE - 1);
            len = MAX_CMD_LINE - 1;
        }
        memcpy(line, cmd_text.data, len);
        line[len] = 0;

        // Remove the line and its separator; the rest moves to the front.
        if (end >= cmd_text.cursize) {
            // No separator was found, so there is none to skip and the buffer is now empty.
            cmd_text.cursize = 0;
        } else {
            end++;
            cmd_text.cursize -= end;
            memmove(cmd_text.data, cmd_text.data + end, cmd_text.cursize);
        }

        // A command may insert text at the front (exec, vstr); it runs next.
        Cmd_ExecuteString(line);
    }
}

// ---- the tokenizer ----

static int cmd_argc;
// Pointers into cmd_tokenized. They stay meaningful until the next tokenize call, which reuses the
// same storage.
static char *cmd_argv[MAX_STRING_TOKENS];
// Token texts back to back: at most the 8191 characters of cmd_cmd plus one
// terminator per token.
static char cmd_tokenized[BIG_INFO_STRING + MAX_STRING_TOKENS];
static char cmd_cmd[BIG_INFO_STRING];   // the whole tokenized text
static char cmd_args[BIG_INFO_STRING];  // joined arguments (Cmd_Args*)
static char cmd_empty[1];

int Cmd_Argc(void) { return cmd_argc; }

// An index out of range yields an empty string rather than null, so callers can use the result
// unchecked. Copy the text if it must outlive the next executed command.
char *Cmd_Argv(int arg) {
    if (arg < 0 || arg >= cmd_argc) return cmd_empty;
    return cmd_argv[arg];
}

void Cmd_ArgvBuffer(int arg, char *buffer, int bufferLength) {
    K_strncpyz(buffer, Cmd_Argv(arg), bufferLength);
}

// Rebuilds the text from tokens, so quotes and original spacing between arguments are lost: say "a
// b"   c gives a  b c from index 1. The result is a shared buffer that the next Cmd_Args or
// Cmd_ArgsFrom call overwrites.
char *Cmd_ArgsFrom(int arg) {
    cmd_args[0] = 0;
    if (arg < 0) arg = 0;
    for (int i = arg; i < cmd_argc; i++) {
        K_strcat(cmd_args, sizeof(cmd_args), cmd_argv[i]);
        if (i != cmd_argc - 1) K_strcat(cmd_args, sizeof(cmd_args), " ");
    }
    return cmd_args;
}

char *Cmd_Args(void) { return Cmd_ArgsFrom(1); }

void Cmd_ArgsBuffer(char *buffer, int bufferLength) {
    K_strncpyz(buffer, Cmd_Args(), bufferLength);
}

void Cmd_ArgsFromBuffer(int arg, char *buffer, int bufferLength) {
    K_strncpyz(buffer, Cmd_ArgsFrom(arg), bufferLength);
}

// The text as it was passed in, with quotes, comments and spacing intact, unlike Cmd_Args.
char *Cmd_Cmd(void) { return cmd_cmd; }

// Edits the tokens in place, so later Cmd_Argv and Cmd_Args calls see the changed text. Argument
// 0, the command name, is left alone.
void Cmd_Args_Sanitize(size_t length, const char *strip, const char *repl) {
    for (int i = 1; i < cmd_argc; i++) {
        char *c = cmd_argv[i];
        // The length counts the terminator: with 5, "abcdef" is cut to "abcd". A length of 0 turns
        // the cut off.
        if (length && strlen(c) >= length) c[length - 1] = 0;
        if (strip && *strip && repl && *repl) K_strstrip(c, strip, repl);
    }
}

static void Cmd_TokenizeString2(const char *text_in, bool ignoreQuotes) {
    cmd_argc = 0;
    if (!text_in) return;

    // Copying before any token is written lets the caller pass a string from Cmd_Argv, whose
    // storage is about to be overwritten.
    K_strncpyz(cmd_cmd, text_in, sizeof(cmd_cmd));
    const char *text = cmd_cmd;
    char *textOut = cmd_tokenized;

    // Once the token table is full, the remaining text is dropped without a message.
    while (cmd_argc < MAX_STRING_TOKENS) {
        // Skip blanks, control characters and comments.
        for (;;) {
            while (*text && (unsigned char)*text <= ' ') text++;
            if (!*text) return;
            if (text[0] == '/' && text[1] == '/') return;
            if (text[0] == '/' && text[1] == '*') {
                // Searching from the "*" makes "/*/" a whole comment.
                text++;
                while (*text && !(text[0] == '*' && text[1] == '/')) text++;
                if (!*text) return;
                text += 2;
                continue;
            }
            break;
        }

        // The token is counted before its characters are read, so a quoted empty string still
        // becomes an argument.
        cmd_argv[cmd_argc++] = textOut;

        if (!ignoreQuotes && *text == '"') {
            text++;
            while (*text && *text != '"') *textOut++ = *text++;
            *textOut++ = 0;
            // An unclosed quote takes in the rest of the text as one token.
            if (!*text) return;
            text++;  // the closing quote; the next token may follow at once
            continue;
        }

        // The unsigned cast keeps bytes above 127 as word characters; as signed chars they would
        // be negative and end the word.
        while ((unsigned char)*text > ' ') {
            // A quote ends the word and opens a new token: a"b c" gives a and b c.
            if (!ignoreQuotes && text[0] == '"') break;
            if (text[0] == '/' && (text[1] == '/' || text[1] == '*')) break;
            *textOut++ = *text++;
        }
        *textOut++ = 0;
        if (!*text) return;
    }
}

void Cmd_TokenizeString(const char *text) { Cmd_TokenizeString2(text, false); }
void Cmd_TokenizeStringIgnoreQuotes(const char *text) { Cmd_TokenizeString2(text, true); }

// ---- the command table ----

// Most recently executed first; new commands go to the head too.
static cmd_function_s *cmd_functions;

// Ignores case and leaves the list order alone; the move to the front happens in
// Cmd_ExecuteString.
cmd_function_s *Cmd_FindCommand(const char *cmd_name) {
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!K_stricmp(cmd_name, cmd->name)) return cmd;
    return nullptr;
}

// The first registration of a name wins, compared without case. A null function marks a command
// that a module handles, which Cmd_ExecuteString passes on and Cmd_VM_RemoveCommand may delete.
void Cmd_AddCommand(const char *cmd_name, xcommand_t function, const char *cmd_desc) {
    if (Cmd_FindCommand(cmd_name)) {
        // A module re-registering its own (function-less) command is silent.
        if (function) Com_Printf("Cmd_AddCommand: %s already defined\n", cmd_name);
        return;
    }
    cmd_function_s *cmd = (cmd_function_s *)S_Malloc(sizeof(cmd_function_s));
    memset(cmd, 0, sizeof(*cmd));
    cmd->name = CopyString(cmd_name);
    cmd->description = (cmd_desc && cmd_desc[0]) ? CopyString(cmd_desc) : nullptr;
    cmd->function = function;
    cmd->complete = nullptr;
    cmd->next = cmd_functions;
    cmd_functions = cmd;
}

// The array ends at a row whose name is null. A null list is accepted and does nothing.
void Cmd_AddCommandList(const cmdList_s *cmdList) {
    for (const cmdList_s *row = cmdList; row && row->name; row++) {
        Cmd_AddCommand(row->name, row->func, row->description);
        if (row->complete) Cmd_SetCommandCompletionFunc(row->name, row->complete);
    }
}

void Cmd_RemoveCommandList(const cmdList_s *cmdList) {
    for (const cmdList_s *row = cmdList; row && row->name; row++) Cmd_RemoveCommand(row->name);
}

// The entry owns its name and description strings, so they go first. Unlink the entry before
// calling this.
static void Cmd_FreeCommand(cmd_function_s *cmd) {
    Z_Free(cmd->name);
    if (cmd->description) Z_Free(cmd->description);
    Z_Free(cmd);
}

// Matches case exactly, unlike Cmd_FindCommand. An unknown name is ignored.
void Cmd_RemoveCommand(const char *cmd_name) {
    // Walking the links rather than the entries lets the head be removed without a special case.
    for (cmd_function_s **back = &cmd_functions; *back; back = &(*back)->next) {
        cmd_function_s *cmd = *back;
        if (!strcmp(cmd_name, cmd->name)) {
            *back = cmd->next;
            Cmd_FreeCommand(cmd);
            return;
        }
    }
}

void Cmd_VM_RemoveCommand(const char *cmd_name, int vmslot) {
    cmd_function_s *cmd = Cmd_FindCommand(cmd_name);
    if (!cmd) return;
    // A command with a function belongs to the engine, and a module may not delete it.
    if (cmd->function) {
        const char *who = (vmslot >= 0 && vmslot < MAX_VM) ? vmStrs[vmslot] : "VM";
        Com_Printf("%s tried to remove system command \"%s\"", who, cmd_name);
        return;
    }
    // Passes the stored spelling, since Cmd_RemoveCommand compares case and the module's spelling
    // may differ.
    Cmd_RemoveCommand(cmd->name);
}

// The command must already be registered; for an unknown name this does nothing.
void Cmd_SetCommandCompletionFunc(const char *command, completionFunc_t complete) {
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!K_stricmp(command, cmd->name)) cmd->complete = complete;
}

const char *Cmd_DescriptionString(const char *cmd_name) {
    const cmd_function_s *cmd = Cmd_FindCommand(cmd_name);
    return (cmd && cmd->description) ? cmd->description : "";
}

void Cmd_Print(const cmd_function_s *cmd) {
    Com_Printf("^9Cmd ^7%s", cmd->name);
    if (cmd->description && cmd->description[0]) Com_Printf("^2 - %s^7", cmd->description);
    Com_Printf("\n");
}

// The array holds entry pointers, so qsort passes pointers to pointers.
int CmdSort(const void *a, const void *b) {
    const cmd_function_s *ca = *(const cmd_function_s *const *)a;
    const cmd_function_s *cb = *(const cmd_function_s *const *)b;
    return K_stricmp(ca->name, cb->name);
}

// The next link is read after the callback returns, so the callback must not remove the entry it
// was given.
void Cmd_CommandCompletion(void (*callback)(const char *s)) {
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next) callback(cmd->name);
}

void Cmd_CompleteArgument(const char *command, char *args, int argNum) {
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next) {
        if (!K_stricmp(command, cmd->name)) {
            if (cmd->complete) cmd->complete(args, argNum);
            return;
        }
    }
}

void Cmd_CompleteCmdName(char *args, int argNum) {
    if (argNum != 2) return;
    // Skip "help" and complete the rest as a command word.
    char *p = (char *)Com_SkipTokens(args, 1, " ");
    if (p > args) Field_CompleteCommand(p, ktrue, kfalse);
}

void Cmd_CompleteCfgName(char *, int argNum) {
    if (argNum == 2) Field_CompleteFilename("", "cfg", kfalse, ktrue);
}

static cmdFallback_t cmd_fallback;

void Cmd_SetFallback(cmdFallback_t fallback) { cmd_fallback = fallback; }

// Offers the line to the command table, then to the cvars, then to the fallback. Tokenizing
// replaces the current arguments, so a command that calls this must save any of its own it still
// needs.
void Cmd_ExecuteString(const char *text) {
    Cmd_TokenizeString(text);
    if (!cmd_argc) return;

    for (cmd_function_s **back = &cmd_functions; *back; back = &(*back)->next) {
        cmd_function_s *cmd = *back;
        if (K_stricmp(cmd_argv[0], cmd->name)) continue;
        // Most recently used first keeps frequent commands near the front.
        *back = cmd->next;
        // Running c in the list a, b, c gives c, a, b. When the entry is already the head,
        // unlinking and relinking it leaves the list as it was.
        cmd->next = cmd_functions;
        cmd_functions = cmd;
        if (cmd->function) {
            // Nothing here touches the entry or the list after the call, so a command may change
            // the table, even remove itself.
            cmd->function();
            return;
        }
        break;  // a module's command: offered to the module below
    }

    if (Cvar_Command()) return;
    // While a server runs, the game module is offered the line (through the
    // fallback the server registers); otherwise (no client on this process)
    // it is silently ignored.
    if (comCvars.sv_running && comCvars.sv_running->integer && cmd_fallback && cmd_fallback()) return;
}

// ---- built-in commands ----

static void Cmd_List_f(void) {
    const char *filter = Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr;

    int total = 0;
    // The count sizes the array below, which therefore has room even when every name matches the
    // filter.
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next) total++;
    if (!total) {
        Com_Printf("\n0 total commands\n");
        return;
    }

    cmd_function_s **list =
        (cmd_function_s **)Z_Malloc(total * (int)sizeof(cmd_function_s *), TAG_GENERAL, kfalse);
    int matching = 0;
    for (cmd_function_s *cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!filter || Com_Filter(filter, cmd->name, kfalse)) list[matching++] = cmd;
    // Sorts the copied pointers, leaving the table in its most-recently-used order.
    qsort(list, matching, sizeof(*list), CmdSort);

    for (int i = 0; i < matching; i++) {
        if (list[i]->description)
            Com_Printf(" %s^2 - %s^7\n", list[i]->name, list[i]->description);
        else
            Com_Printf(" %s\n", list[i]->name);
    }
    Z_Free(list);

    Com_Printf("\n%i total commands\n", total);
    if (matching != total) Com_Printf("%i matching commands\n", matching);
}

static void Cmd_PrintHelp_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("usage: help <command or alias>\n");
        return;
    }
    const cmd_function_s *cmd = Cmd_FindCommand(Cmd_Argv(1));
    if (cmd)
        Cmd_Print(cmd);
    else
        Com_Printf("Command %s does not exist.\n", Cmd_Argv(1));
}

static void Cmd_Echo_f(void) { Com_Printf("%s\n", Cmd_Args()); }

static void Cmd_Exec_f(void) {
    // Both names share this function, so the name typed decides whether it reports the file.
    bool quiet = !K_stricmp(Cmd_Argv(0), "execq");
    if (Cmd_Argc() != 2) {
        Com_Printf("exec%s <filename> : execute a script file%s\n", quiet ? "q" : "",
                   quiet ? " without notification" : "");
        return;
    }

    char filename[MAX_KPATH];
    K_strncpyz(filename, Cmd_Argv(1), sizeof(filename));
    COM_DefaultExtension(filename, sizeof(filename), ".cfg");

    // Stays null if no ReadFile service is set, so the one test below covers that case as well as
    // a failed read.
    void *text = nullptr;
    if (com_fileServices.ReadFile) com_fileServices.ReadFile(filename, &text);
    if (!text) {
        Com_Printf("couldn't exec %s\n", filename);
        return;
    }
    if (!quiet) Com_Printf("execing %s\n", filename);

    // Goes in front of the pending text: in "exec a; echo b" the script's lines run before the
    // echo. The buffer holds its own copy, so the file can be freed right after.
    Cbuf_InsertText((const char *)text);
    com_fileServices.FreeFile(text);
}

static void Cmd_Vstr_f(void) {
    if (Cmd_Argc() != 2) {
        Com_Printf("vstr <variablename> : execute a variable command\n");
        return;
    }
    // Cbuf_InsertText adds a newline of its own; the resulting blank line yields no tokens and is
    // skipped.
    Cbuf_InsertText(va("%s\n", Cvar_VariableString(Cmd_Argv(1))));
}

static void Cmd_Wait_f(void) {
    if (Cmd_Argc() == 2) {
        int frames = atoi(Cmd_Argv(1));
        // "wait 0" and a non-numeric argument, which atoi turns into 0, cause no pause. A negative
        // count becomes 1.
        cmd_wait = frames >= 0 ? frames : 1;
    } else {
        cmd_wait = 1;
    }
}

void Cmd_Init(void) {
    Cmd_AddCommand("cmdlist", Cmd_List_f, "List all commands to console");
    Cmd_AddCommand("help", Cmd_PrintHelp_f, "Print command help");
    // Has to follow the matching Cmd_AddCommand, because the completion function is attached to an
    // existing entry. The same holds for the pairs below.
    Cmd_SetCommandCompletionFunc("help", Cmd_CompleteCmdName);
    Cmd_AddCommand("echo", Cmd_Echo_f, "Print message to console");
    Cmd_AddCommand("exec", Cmd_Exec_f, "Execute a script file");
    Cmd_SetCommandCompletionFunc("exec", Cmd_CompleteCfgName);
    Cmd_AddCommand("execq", Cmd_Exec_f, "Execute a script file without displaying a message");
    Cmd_SetCommandCompletionFunc("execq", Cmd_CompleteCfgName);
    Cmd_AddCommand("vstr", Cmd_Vstr_f, "Execute the value of a cvar");
    Cmd_SetCommandCompletionFunc("vstr", Cvar_CompleteCvarName);
    Cmd_AddCommand("wait", Cmd_Wait_f, "Pause command buffer execution");
}
