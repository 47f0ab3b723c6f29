// Command buffer and console commands. (Minimal working form; completed by the
// console step.)
#include "common/common.h"

#include <cstring>

static int cmd_argc;
static char *cmd_argv[MAX_STRING_TOKENS];
static char cmd_tokenized[8192];
static char cmd_text[CMD_BUFFER_SIZE];

struct cmd_function_s {
    cmd_function_s *next;
    char *name;
    xcommand_t function;
};
static cmd_function_s *cmd_functions;

void Cbuf_Init(void) { cmd_text[0] = 0; }
void Cbuf_AddText(const char *text) { K_strcat(cmd_text, sizeof(cmd_text), text); }
void Cbuf_InsertText(const char *text) {
    static char tmp[CMD_BUFFER_SIZE];
    Com_sprintf(tmp, sizeof(tmp), "%s\n%s", text, cmd_text);
    strcpy(cmd_text, tmp);
}
void Cbuf_ExecuteText(int exec_when, const char *text) {
    if (exec_when == EXEC_NOW) Cmd_ExecuteString(text);
    else if (exec_when == EXEC_INSERT) Cbuf_InsertText(text);
    else Cbuf_AddText(text);
}
void Cbuf_Execute(void) {
    while (cmd_text[0]) {
        char line[MAX_STRING_CHARS];
        int i = 0;
        while (cmd_text[i] && cmd_text[i] != '\n' && cmd_text[i] != ';') i++;
        int n = i < (int)sizeof(line) - 1 ? i : (int)sizeof(line) - 1;
        memcpy(line, cmd_text, n);
        line[n] = 0;
        memmove(cmd_text, cmd_text + i + (cmd_text[i] ? 1 : 0), strlen(cmd_text + i + (cmd_text[i] ? 1 : 0)) + 1);
        Cmd_ExecuteString(line);
    }
}

int Cmd_Argc(void) { return cmd_argc; }
char *Cmd_Argv(int arg) {
    static char empty[1];
    return (arg < 0 || arg >= cmd_argc) ? empty : cmd_argv[arg];
}
void Cmd_TokenizeString(const char *text) {
    cmd_argc = 0;
    char *out = cmd_tokenized;
    while (*text && cmd_argc < MAX_STRING_TOKENS) {
        while (*text && (unsigned char)*text <= ' ') text++;
        if (!*text) break;
        cmd_argv[cmd_argc++] = out;
        if (*text == '"') {
            text++;
            while (*text && *text != '"') *out++ = *text++;
            if (*text) text++;
        } else {
            while ((unsigned char)*text > ' ') *out++ = *text++;
        }
        *out++ = 0;
    }
}
void Cmd_AddCommand(const char *cmd_name, xcommand_t function, const char *) {
    for (cmd_function_s *c = cmd_functions; c; c = c->next)
        if (!K_stricmp(c->name, cmd_name)) return;
    cmd_function_s *c = (cmd_function_s *)Z_Malloc(sizeof(*c), TAG_SMALL, ktrue);
    c->name = CopyString(cmd_name);
    c->function = function;
    c->next = cmd_functions;
    cmd_functions = c;
}
void Cmd_RemoveCommand(const char *cmd_name) {
    for (cmd_function_s **p = &cmd_functions; *p; p = &(*p)->next)
        if (!strcmp((*p)->name, cmd_name)) {
            cmd_function_s *c = *p;
            *p = c->next;
            Z_Free(c->name);
            Z_Free(c);
            return;
        }
}
void Cmd_SetCommandCompletionFunc(const char *, completionFunc_t) {}
void Cmd_CompleteCfgName(char *, int) {}
void Cmd_ExecuteString(const char *text) {
    Cmd_TokenizeString(text);
    if (!cmd_argc) return;
    for (cmd_function_s *c = cmd_functions; c; c = c->next)
        if (!K_stricmp(c->name, cmd_argv[0])) {
            if (c->function) c->function();
            return;
        }
    Cvar_Command();
}
static void Cmd_Set_f(void) { if (cmd_argc >= 3) Cvar_User_Set(cmd_argv[1], cmd_argv[2]); }
static void Cmd_Echo_f(void) {
    for (int i = 1; i < cmd_argc; i++) Com_Printf("%s%s", i > 1 ? " " : "", cmd_argv[i]);
    Com_Printf("\n");
}
void Cmd_Init(void) {
    Cmd_AddCommand("set", Cmd_Set_f);
    Cmd_AddCommand("echo", Cmd_Echo_f);
}
