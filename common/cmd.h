// The command buffer and console commands.
//
// Threading: one thread. Console text from every source is queued in one
// fixed 128 KiB buffer, cut into command lines by Cbuf_Execute and executed:
// a registered command, else a cvar, else, while a server runs, the game
// module's console command, else nothing.
//
// Command handlers read their arguments only through Cmd_Argc/Cmd_Argv, whose
// state every tokenization overwrites (nested executions included): read them
// before executing other command text. Cmd_Args* return one shared static
// buffer, valid until the next Cmd_Args* call.
//
// Choices:
// - A command line of 1024 or more characters keeps its first 1023 and the
//   rest of that line, up to its real separator, is discarded with the
//   warning "^3WARNING: command line of %i characters cut to 1023\n" (the
//   over-long tail never runs as a separate command).
// - Cmd_VM_RemoveCommand's refusal is printed (not raised), without a line feed.
#pragma once

#include "common/k_shared.h"

typedef enum { EXEC_NOW = 0, EXEC_INSERT = 1, EXEC_APPEND = 2 } cbufInsertMode_t;

typedef void (*xcommand_t)(void);
typedef xcommand_t cmdFunc_t;
// Argument completion: the partial command text and the number of the
// argument being completed (1 = the command word).
typedef void (*completionFunc_t)(char *args, int argNum);

// One row of a registration table; a table ends at the first null name.
struct cmdList_s {
    const char *name;
    const char *description;
    xcommand_t func;
    completionFunc_t complete;
};

// One registered command. A null function marks a command that belongs to
// the game module (its text is offered to the module).
struct cmd_function_s {
    cmd_function_s *next;
    char *name;                 // own zone copy, unique case-insensitively
    char *description;          // own zone copy, null when none
    xcommand_t function;
    completionFunc_t complete;  // null when none
};

#define CMD_BUFFER_SIZE 131072  // bytes of the command buffer
#define MAX_CMD_LINE 1024       // one command line, terminator included

void Cbuf_Init(void);
// Appends text (no separator added); drops it whole when it does not fit.
void Cbuf_AddText(const char *text);
// Inserts text and a line feed before the buffered text; drops it whole when
// it does not fit.
void Cbuf_InsertText(const char *text);
// EXEC_NOW executes a non-empty text at once (bypassing the buffer) and runs
// the buffer for an empty one; EXEC_INSERT and EXEC_APPEND queue it.
void Cbuf_ExecuteText(int exec_when, const char *text);
// Runs buffered lines until the buffer is empty or a "wait" is pending.
void Cbuf_Execute(void);

int Cmd_Argc(void);
char *Cmd_Argv(int arg);  // "" when arg < 0 or arg >= Cmd_Argc()
void Cmd_ArgvBuffer(int arg, char *buffer, int bufferLength);
char *Cmd_Args(void);
char *Cmd_ArgsFrom(int arg);
void Cmd_ArgsBuffer(char *buffer, int bufferLength);
void Cmd_ArgsFromBuffer(int arg, char *buffer, int bufferLength);
char *Cmd_Cmd(void);  // the whole tokenized text, quotes and comments included
void Cmd_Args_Sanitize(size_t length, const char *strip, const char *repl);
void Cmd_TokenizeString(const char *text);
void Cmd_TokenizeStringIgnoreQuotes(const char *text);

// The last taker of a line that names no command and no cvar, while a server
// runs: the server registers the game module's console commands
// (SV_GameCommand) in SV_Init. ktrue when it took the line.
typedef kboolean (*cmdFallback_t)(void);
void Cmd_SetFallback(cmdFallback_t fallback);

void Cmd_AddCommand(const char *cmd_name, xcommand_t function, const char *cmd_desc = nullptr);
void Cmd_AddCommandList(const cmdList_s *cmdList);
void Cmd_RemoveCommandList(const cmdList_s *cmdList);
void Cmd_RemoveCommand(const char *cmd_name);
void Cmd_VM_RemoveCommand(const char *cmd_name, int vmslot);
void Cmd_SetCommandCompletionFunc(const char *command, completionFunc_t complete);
cmd_function_s *Cmd_FindCommand(const char *cmd_name);
const char *Cmd_DescriptionString(const char *cmd_name);
void Cmd_Print(const cmd_function_s *cmd);
int CmdSort(const void *a, const void *b);  // qsort order of cmd_function_s pointers
void Cmd_CommandCompletion(void (*callback)(const char *s));
void Cmd_CompleteArgument(const char *command, char *args, int argNum);
void Cmd_CompleteCmdName(char *args, int argNum);
void Cmd_CompleteCfgName(char *args, int argNum);
void Cmd_ExecuteString(const char *text);
void Cmd_Init(void);

// ---- console edit lines and name completion ----
//
// Choice: a leading "/" or "\" of the completed command word is removed from
// the edit line along with the completion (the console does not strip it
// when executing, so the completed line runs as typed).
#define MAX_EDIT_LINE 256
struct field_s {
    int cursor;        // characters typed; the cursor is always at the end
    int scroll;        // unused by the terminal console
    int widthInChars;  // unused by the terminal console
    char buffer[MAX_EDIT_LINE];
};
typedef field_s field_t;

void Field_Clear(field_s *edit);
// Completes the command word against commands and cvars, later words through
// the command's completion callback; lists the candidates when several match.
void Field_AutoComplete(field_s *edit);
void Field_CompleteCommand(char *cmd, kboolean doCommands, kboolean doCvars);
void Field_CompleteFilename(const char *dir, const char *ext, kboolean stripExt,
                            kboolean allowNonPureFilesOnDisk);
