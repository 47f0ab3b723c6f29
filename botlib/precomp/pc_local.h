// The bot library's text reader: the lexer (`script_s`, `token_s`), the
// precompiler over it (`source_s`: include stack, pushed-back tokens, defines,
// conditionals, evaluated expressions), the numbered source handles the game
// module reads its own texts through, and the structure reader that fills
// records from braced field lists.
//
// Threading: one thread. Memory: scripts, sources, defines and tokens are
// blocks of the library's memory wrappers (GetMemory/FreeMemory); a token that
// cannot be allocated ends the process with "out of token space", nothing else
// here reaches Com_Error. Every reader returns 1 for success and 0 for failure,
// a failure already printed as "file %s, line %d: %s\n" through the import
// Print. Texts come from data directories and pk3s a server may be handed:
// every copy into a fixed buffer is bounded.
//
// Choices:
// - An unknown escape in a quoted token is dropped (the character after the
//   backslash is then read as an ordinary one) rather than stored as a zero
//   character, which would silently cut the token for every reader.
// - A define whose expansion is empty is dropped and reading goes on with the
//   next token, instead of ending the read as if the file had ended.
// - Defines that expand into each other stop: a name being expanded is not
//   expanded again inside its own expansion (each expanded token carries the
//   defines it came from), so `#define A B` and `#define B A` read A as A.
// - Global defines: each source's table holds its own copy of every global
//   define that existed when it was loaded, so removing the globals never
//   leaves a source pointing at freed records; a later global define is not
//   seen by sources loaded before it.
// - A string inside a skipped conditional branch is dropped without looking
//   ahead for a string to join, so no skipped text leaves its branch.
// - The parameter list of a #define is read within its line, without
//   directives or expansion.
// - Bounds against texts that multiply: at most 256 included files and
//   2^18 tokens made by define expansions per source, defines nested at most
//   32 deep inside each other ("more than %d files included", "too many
//   define expansions", "define %s nested too deeply").
// - A string or name made by joining, merging (##) or stringizing (#) has the
//   length of its new text as its subtype, as every other string and name.
// - A nested sub-structure whose read fails fails the outer read.
// - A name of more than 63 characters for a file is cut to 63 by the path
//   formatting (which prints its truncation message), as for every path here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "botlib/bot_records.h"
#include "botlib/base/lib_local.h"

// ---------------------------------------------------------------- lexer

#define MAX_TOKEN 1024
#define MAX_SCRIPT_BASEFOLDER 64  // 63 characters and a terminator
#define MAX_EXPANDNESTING 32      // defines expanding inside each other

// Token types.
#define TOKENTYPE_STRING 1
#define TOKENTYPE_LITERAL 2
#define TOKENTYPE_NUMBER 3
#define TOKENTYPE_NAME 4
#define TOKENTYPE_PUNCTUATION 5

// Number kind bits in a number token's subtype.
#define TOKENTYPE_DECIMAL 0x0008
#define TOKENTYPE_HEX 0x0100
#define TOKENTYPE_OCTAL 0x0200
#define TOKENTYPE_BINARY 0x0400
#define TOKENTYPE_FLOAT 0x0800
#define TOKENTYPE_INTEGER 0x1000
#define TOKENTYPE_LONG 0x2000
#define TOKENTYPE_UNSIGNED 0x4000

// Punctuation numbers (the subtype of a punctuation token); the game module
// compares token subtypes with them, so they are part of its interface.
#define P_RSHIFT_ASSIGN 1
#define P_LSHIFT_ASSIGN 2
#define P_PARMS 3
#define P_PRECOMPMERGE 4
#define P_LOGIC_AND 5
#define P_LOGIC_OR 6
#define P_LOGIC_GEQ 7
#define P_LOGIC_LEQ 8
#define P_LOGIC_EQ 9
#define P_LOGIC_UNEQ 10
#define P_MUL_ASSIGN 11
#define P_DIV_ASSIGN 12
#define P_MOD_ASSIGN 13
#define P_ADD_ASSIGN 14
#define P_SUB_ASSIGN 15
#define P_INC 16
#define P_DEC 17
#define P_BIN_AND_ASSIGN 18
#define P_BIN_OR_ASSIGN 19
#define P_BIN_XOR_ASSIGN 20
#define P_RSHIFT 21
#define P_LSHIFT 22
#define P_POINTERREF 23
#define P_CPP1 24
#define P_CPP2 25
#define P_MUL 26
#define P_DIV 27
#define P_MOD 28
#define P_ADD 29
#define P_SUB 30
#define P_ASSIGN 31
#define P_BIN_AND 32
#define P_BIN_OR 33
#define P_BIN_XOR 34
#define P_BIN_NOT 35
#define P_LOGIC_NOT 36
#define P_LOGIC_GREATER 37
#define P_LOGIC_LESS 38
#define P_REF 39
#define P_COMMA 40
#define P_SEMICOLON 41
#define P_COLON 42
#define P_QUESTIONMARK 43
#define P_PARENTHESESOPEN 44
#define P_PARENTHESESCLOSE 45
#define P_BRACEOPEN 46
#define P_BRACECLOSE 47
#define P_SQBRACKETOPEN 48
#define P_SQBRACKETCLOSE 49
#define P_BACKSLASH 50
#define P_PRECOMP 51
#define P_DOLLAR 52
#define P_ATSIGN 53

// Script flags.
#define SCRIPTFLAG_NOERRORS 1
#define SCRIPTFLAG_NOWARNINGS 2
#define SCRIPTFLAG_NOSTRINGCONCAT 4
#define SCRIPTFLAG_NOESCAPECHARS 8
#define SCRIPTFLAG_PRIMITIVE 16

struct define_s;

// One token; the reader writes into the caller's record.
struct token_s {
    char text[MAX_TOKEN];      // terminated
    int type;                  // TOKENTYPE_*, 0 in primitive mode
    int subtype;               // number kind bits, punctuation number, or text length
    uint32_t intValue;         // integer value of a number
    long double floatValue;    // float value of a number
    const char *spaceStart;    // where the white space before the token began
    const char *spaceEnd;      // where it ended: the token's text begins here
    int line;                  // line the token begins on (first line 1)
    int linesCrossed;          // line breaks between the previous token and this one
    token_s *next;             // the precompiler's token lists
    // The defines (by id) whose expansions made this token: such a name is not
    // expanded again, so defines that expand into each other end.
    int expandCount;
    uint32_t expandIds[MAX_EXPANDNESTING];
};

struct punctuation_s {
    const char *text;
    int number;
    punctuation_s *next;  // next entry with the same first character in the index
};

// One loaded text; the text lies behind the record in the same block.
struct script_s {
    char fileName[1024];          // the name given to the loader, without the base folder
    char *buffer;                 // start of the text; a terminator follows it
    char *cursor;                 // read position
    char *end;                    // end of the text
    char *readStart;              // cursor at the start of the last read
    const char *spaceStart;       // white space before the last token read
    const char *spaceEnd;
    const char *spaceCursor;      // PS_NextWhiteSpaceChar's position in it
    int length;
    int line;                     // current line, from 1
    int readStartLine;            // line at the start of the last read
    int tokenAvailable;           // lastToken is handed out again by the next read
    int flags;                    // SCRIPTFLAG_*
    punctuation_s *punctuations;  // always default_punctuations
    punctuation_s **punctuationIndex;  // 256 chain heads by first character
    token_s lastToken;
    script_s *next;               // the script below on a source's include stack
};

script_s *LoadScriptFile(const char *filename);
script_s *LoadScriptMemory(const char *ptr, int length, const char *name);
void FreeScript(script_s *script);
void PS_SetBaseFolder(const char *path);
void SetScriptFlags(script_s *script, int flags);
int GetScriptFlags(script_s *script);
void ResetScript(script_s *script);
void SetScriptPunctuations(script_s *script, punctuation_s *p);
int EndOfScript(script_s *script);
int NumLinesCrossed(script_s *script);
int ScriptSkipTo(script_s *script, const char *value);

int PS_ReadToken(script_s *script, token_s *token);
int PS_ExpectTokenString(script_s *script, const char *string);
int PS_ExpectTokenType(script_s *script, int type, int subtype, token_s *token);
int PS_ExpectAnyToken(script_s *script, token_s *token);
int PS_CheckTokenString(script_s *script, const char *string);
int PS_CheckTokenType(script_s *script, int type, int subtype, token_s *token);
int PS_SkipUntilString(script_s *script, const char *string);
void PS_UnreadLastToken(script_s *script);
void PS_UnreadToken(script_s *script, const token_s *token);
char PS_NextWhiteSpaceChar(script_s *script);
int PS_ReadLiteral(script_s *script, token_s *token);
long ReadSignedInt(script_s *script);
double ReadSignedFloat(script_s *script);

void StripDoubleQuotes(char *string);
void StripSingleQuotes(char *string);
const char *PunctuationFromNum(script_s *script, int num);
// Fills token's integer and float values from its text and number kind bits.
void NumberValue(const char *string, int subtype, uint32_t *intValue, long double *floatValue);
// The word PS_ExpectTokenType prints for number kind bits ("decimal long", ...).
void NumberKindName(int subtype, char *out, int size);
// The word for a token type ("string", "literal", ...).
const char *TokenTypeName(int type);

void ScriptError(script_s *script, const char *fmt, ...) K_PRINTF(2, 3);
void ScriptWarning(script_s *script, const char *fmt, ...) K_PRINTF(2, 3);

// ---------------------------------------------------------------- precompiler

#define DEFINE_FIXED 0x0001
#define DEFINEFLAG_GLOBAL 0x0002
#define DEFINEHASHSIZE 1024
#define MAX_DEFINEPARMS 128

#define INDENT_IF 0x0001
#define INDENT_ELSE 0x0002
#define INDENT_ELIF 0x0004
#define INDENT_IFDEF 0x0008
#define INDENT_IFNDEF 0x0010

struct define_s {
    char *name;
    uint32_t id;       // unique per define made; marks the tokens of its expansions
    int flags;         // DEFINEFLAG_GLOBAL for a define of the global table
    int parmCount;
    token_s *parms;    // parameter names, in order
    token_s *body;     // replacement tokens
    define_s *hashNext;
    define_s *globalNext;
};

struct indent_s {
    int kind;          // INDENT_*
    int skip;          // 1 when the branch is skipped
    script_s *script;  // the script that opened it
    indent_s *next;
};

struct source_s {
    char fileName[1024];       // the first 64 characters of the loader's name
    char includePath[1024];
    script_s *scripts;         // innermost first
    token_s *pushedTokens;     // read before the scripts, last pushed first
    define_s **defineHash;     // DEFINEHASHSIZE chains
    indent_s *indents;
    int skipDepth;             // tokens are dropped while above 0
    int expansions;            // tokens made by define expansions so far
    int includes;              // files included so far
    token_s lastToken;
    int globalDefines;         // while set, #define goes into the global table
};

source_s *LoadSourceFile(const char *filename);
// The same under the base folder folder (which stays set); a file that does
// not load is reported at error level as "counldn't load <filename>".
source_s *LoadSourceFileIn(const char *folder, const char *filename);
source_s *LoadSourceMemory(const char *ptr, int length, const char *name);
void FreeSource(source_s *source);
void PC_SetBaseFolder(const char *path);
void PC_SetIncludePath(source_s *source, const char *path);
void PC_SetPunctuations(source_s *source, punctuation_s *p);

int PC_ReadToken(source_s *source, token_s *token);
int PC_ExpectTokenString(source_s *source, const char *string);
int PC_ExpectTokenType(source_s *source, int type, int subtype, token_s *token);
int PC_ExpectAnyToken(source_s *source, token_s *token);
int PC_CheckTokenString(source_s *source, const char *string);
int PC_CheckTokenType(source_s *source, int type, int subtype, token_s *token);
int PC_SkipUntilString(source_s *source, const char *string);
void PC_UnreadLastToken(source_s *source);
void PC_UnreadToken(source_s *source, const token_s *token);
void PC_InitTokenHeap(void);

void SourceError(source_s *source, const char *fmt, ...) K_PRINTF(2, 3);
void SourceWarning(source_s *source, const char *fmt, ...) K_PRINTF(2, 3);

// Defines from text (the part of a #define line after the directive).
define_s *PC_DefineFromString(const char *string);
int PC_AddDefine(source_s *source, const char *string);
int PC_RemoveGlobalDefine(const char *name);
void PC_PrintDefineHashTable(define_s **definehash);
define_s *PC_CopyDefine(source_s *source, define_s *define);

// Shared between the source and directive files.
int PC_ReadSourceToken(source_s *source, token_s *token);
int PC_ReadLine(source_s *source, token_s *token);
void PC_UnreadSourceToken(source_s *source, const token_s *token);
token_s *PC_CopyToken(const token_s *token);
void PC_FreeToken(token_s *token);
define_s *PC_FindHashedDefine(define_s **definehash, const char *name);
// 1 when the expansion is read next (or was empty), 0 on an error.
int PC_ExpandDefineIntoSource(source_s *source, const token_s *deftoken, define_s *define);
// For the evaluator: 1 when the name is a define here (expanded into the
// source; *failed when that failed), 0 when it is none.
int PC_ExpandNameForEvaluation(source_s *source, const token_s *token, int *failed);
int PC_Directive_define(source_s *source);
int PC_Directive_undef(source_s *source);
int PC_ReadDirective(source_s *source);
int PC_ReadDollarDirective(source_s *source);
void PC_PushIndent(source_s *source, int type, int skip);
void PC_PopIndent(source_s *source, int *type, int *skip);
// Frees every define of the global table (the table stays, empty).
void PC_FreeGlobalDefines(void);

// Evaluator, for #if/#elif/#eval/#evalfloat and $evalint/$evalfloat.
int PC_EvaluateTokens(source_s *source, token_s *tokens, int32_t *intValue, double *floatValue,
                      int integer);

// ---------------------------------------------------------------- handles

#define MAX_SOURCEFILES 64  // slot 0 is never used

int PC_AddGlobalDefine(char *string);
int PC_LoadSourceHandle(const char *filename);
int PC_FreeSourceHandle(int handle);
int PC_ReadTokenHandle(int handle, pc_token_s *pc_token);
int PC_SourceFileAndLine(int handle, char *filename, int *line);
int PC_LoadGlobalDefines(const char *filename);
void PC_RemoveAllGlobalDefines(void);
void PC_CheckOpenSourceHandles(void);

// ---------------------------------------------------------------- structures

#define MAX_STRINGFIELD 80

#define FIELDTYPE_CHAR 1
#define FIELDTYPE_INT 2
#define FIELDTYPE_FLOAT 3
#define FIELDTYPE_STRING 4
#define FIELDTYPE_STRUCT 6
#define FIELDTYPE_ARRAY 0x100
#define FIELDTYPE_BOUNDED 0x200
#define FIELDTYPE_UNSIGNED 0x400

struct structdef_s;

struct fielddef_s {
    const char *name;  // null ends the table
    int offset;        // in the record
    int type;          // FIELDTYPE_* kind in the low 8 bits, modifiers above
    int maxarray;      // elements of an array field
    float floatmin, floatmax;  // bounds with FIELDTYPE_BOUNDED
    structdef_s *substruct;    // record held by a FIELDTYPE_STRUCT field
};

struct structdef_s {
    int size;             // bytes
    fielddef_s *fields;   // null-name terminated
};

int ReadStructure(source_s *source, structdef_s *def, char *structure);
fielddef_s *FindField(fielddef_s *defs, const char *name);
int WriteStructure(FILE *fp, structdef_s *def, char *structure);
int WriteStructWithIndent(FILE *fp, structdef_s *def, char *structure, int indent);
int WriteIndent(FILE *fp, int indent);
int WriteFloat(FILE *fp, float value);
