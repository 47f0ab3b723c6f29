// The command buffer and console commands. Command handlers read their
// arguments only through Cmd_Argc/Cmd_Argv, whose state every tokenization
// overwrites: read them before executing other command text.
#pragma once

#include "common/k_shared.h"

typedef enum { EXEC_NOW = 0, EXEC_INSERT = 1, EXEC_APPEND = 2 } cbufInsertMode_t;

typedef void (*xcommand_t)(void);
typedef void (*completionFunc_t)(char *args, int argNum);

struct cmdList_s {
    const char *name;
    const char *description;
    xcommand_t func;
    completionFunc_t complete;
};

#define CMD_BUFFER_SIZE 131072

void Cbuf_Init(void);
void Cbuf_AddText(const char *text);
void Cbuf_InsertText(const char *text);
void Cbuf_ExecuteText(int exec_when, const char *text);
void Cbuf_Execute(void);

int Cmd_Argc(void);
char *Cmd_Argv(int arg);
void Cmd_ArgvBuffer(int arg, char *buffer, int bufferLength);
char *Cmd_Args(void);
char *Cmd_ArgsFrom(int arg);
void Cmd_ArgsBuffer(char *buffer, int bufferLength);
void Cmd_ArgsFromBuffer(int arg, char *buffer, int bufferLength);
char *Cmd_Cmd(void);
void Cmd_Args_Sanitize(size_t length, const char *strip, const char *repl);
void Cmd_TokenizeString(const char *text);
void Cmd_TokenizeStringIgnoreQuotes(const char *text);

void Cmd_AddCommand(const char *cmd_name, xcommand_t function, const char *cmd_desc = nullptr);
void Cmd_AddCommandList(const cmdList_s *cmdList);
void Cmd_RemoveCommandList(const cmdList_s *cmdList);
void Cmd_RemoveCommand(const char *cmd_name);
void Cmd_VM_RemoveCommand(const char *cmd_name, int vmslot);
void Cmd_SetCommandCompletionFunc(const char *command, completionFunc_t complete);
const char *Cmd_DescriptionString(const char *cmd_name);
void Cmd_CommandCompletion(void (*callback)(const char *s));
void Cmd_CompleteArgument(const char *command, char *args, int argNum);
void Cmd_CompleteCmdName(char *args, int argNum);
void Cmd_CompleteCfgName(char *args, int argNum);
void Cmd_ExecuteString(const char *text);
void Cmd_Init(void);

// ---- console edit lines and name completion ----
#define MAX_EDIT_LINE 256
struct field_s {
    int cursor;
    int scroll;
    int widthInChars;
    char buffer[MAX_EDIT_LINE];
};
typedef field_s field_t;

void Field_Clear(field_s *edit);
void Field_AutoComplete(field_s *edit);
void Field_CompleteCommand(char *cmd, kboolean doCommands, kboolean doCvars);
void Field_CompleteFilename(const char *dir, const char *ext, kboolean stripExt,
                            kboolean allowNonPureFilesOnDisk);
