// Localised string packages: ".str" files (with optional ".ste" companions)
// under "strings/<language>", looked up by key. One process-wide package
// (txState.package, textor_ingame.h) holds the entries of one language.
//
// Threading: one thread. Texts returned by look-ups are owned by the package
// and stay valid until its entries are cleared or the language is reloaded.
// TX_GetFoundFile and the va-formatted TX_GetLanguageDir return static buffers
// overwritten by the next call. Error texts returned by the loaders live until
// the next load.
// Errors: loads made fatal (every load of TX_Init) raise a drop-level error,
// which ends the process on this server.
#pragma once

#include "common/k_shared.h"

#include <string>

// Longest package line and longest package path; longer ones are refused
// (a line fails its file, a path found while listing is skipped with a
// warning, a path handed to TX_Load fails the load).
#define TX_MAX_LINE_CHARS 16383
#define TX_MAX_PATH_CHARS (MAX_KPATH - 1)

// ---- live in the server ----
// Registers tx_language, tx_debug and sp_leet and loads every package of the
// language named by tx_language (decorated). Called once by start-up.
void TX_Init(void);
// Upper-cases the key and returns its text; never null ("" when absent).
const char *TX_GetString(const char *key);

// ---- offered to callers ----
const char *TX_GetString(const char *package, const char *reference);
int TX_GetFlags(const char *key);  // exact key, no case folding
int TX_GetFlags(const char *package, const char *reference);
int TX_GetNumFlags(void);
const char *TX_GetFlagName(int index);
int TX_GetFlagMask(const char *flagName);
int TX_GetNumLanguages(void);
const char *TX_GetLanguageName(int index);
const char *TX_GetLanguageDir(int index);
// These return null on success, else an error text.
const char *TX_LoadLanguage(const char *language, kboolean decorate);
const char *TX_Load(const char *name, kboolean decorate, kboolean fatal);
void TX_NewLanguage(void);
void TX_ShutDown(void);
void TX_CheckForLanguageUpdates(void);

// ---- file routines ----
// Fills list with every ".str" file under directory as "path;" items, the
// files of each sub-directory tree before the directory's own; returns their
// number (also kept in txState.filesFound).
int TX_BuildFileList(const char *directory, std::string &list);
// Takes the first path off list; null when list is empty. Static buffer.
const char *TX_GetFoundFile(std::string &list);
// The file's buffer (free with TX_FreeFileDataAfterLoad) or null when it
// cannot be read; length receives the file length when given.
void *TX_LoadFileData(const char *path, int *length = nullptr);
void TX_FreeFileDataAfterLoad(void *data);
