// The virtual filesystem: search paths over directories and pk3 archives,
// 64 file-handle slots (handles 1..63, 0 = none), whole-file reads, listings
// and the pure-server pak lists.
//
// Threading: one thread. Names compare with a-z folded to upper case and ':'
// and '\' treated as '/'. Game paths with ".." or "::" are never opened;
// ".so" and ".pk3" files are never written, appended, copied, moved or removed;
// writing happens only under fs_homepath. Buffers from FS_ReadFile are zone
// memory freed with FS_FreeFile; pak-list texts are static buffers.
#pragma once

#include "common/k_shared.h"

typedef enum { FS_READ = 0, FS_WRITE, FS_APPEND, FS_APPEND_SYNC } fsMode_t;

enum { FS_SEEK_CUR = 0, FS_SEEK_END = 1, FS_SEEK_SET = 2 };

#define MAX_FILE_HANDLES 64

// ---- start-up and search paths ----
void FS_InitFilesystem(void);
void FS_Startup(const char *gameName);
void FS_Restart(int checksumFeed);
int FS_ConditionalRestart(int checksumFeed);
void FS_Shutdown(kboolean closemfp);
kboolean FS_Initialized(void);
const char *FS_GetCurrentGameDir(bool emptybase = false);
char *FS_BuildOSPath(const char *base, const char *game, const char *qpath);
int FS_CreatePath(const char *OSPath);
int FS_FilenameCompare(const char *s1, const char *s2);

// ---- handles ----
int FS_FOpenFileRead(const char *qpath, fileHandle_t *file, kboolean uniqueFILE);
fileHandle_t FS_FOpenFileWrite(const char *qpath, kboolean safe = ktrue);
fileHandle_t FS_FOpenFileAppend(const char *filename);
int FS_FOpenFileByMode(const char *qpath, fileHandle_t *f, fsMode_t mode);
fileHandle_t FS_SV_FOpenFileWrite(const char *filename);
int FS_SV_FOpenFileRead(const char *filename, fileHandle_t *fp);
int FS_Read(void *buffer, int len, fileHandle_t f);
int FS_Write(const void *buffer, int len, fileHandle_t f);
void FS_Printf(fileHandle_t f, const char *fmt, ...) K_PRINTF(2, 3);
int FS_Seek(fileHandle_t f, long offset, int origin);
int FS_FTell(fileHandle_t f);
void FS_Flush(fileHandle_t f);
void FS_ForceFlush(fileHandle_t f);
int FS_FCloseFile(fileHandle_t f);
int FS_FileIsInPAK(const char *filename, int *pChecksum);

// ---- whole files ----
long FS_ReadFile(const char *qpath, void **buffer);
void FS_FreeFile(void *buffer);
void FS_WriteFile(const char *qpath, const void *buffer, int size);
kboolean FS_FileExists(const char *file);

// ---- listings and completion ----
char **FS_ListFiles(const char *directory, const char *extension, int *numfiles);
void FS_FreeFileList(char **list);
int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize);
void FS_FilenameCompletion(const char *dir, const char *ext, kboolean stripExt,
                           void (*callback)(const char *s), kboolean allowNonPureFilesOnDisk);

// ---- pure-server pak lists ----
const char *FS_LoadedPakChecksums(void);
const char *FS_LoadedPakNames(void);
const char *FS_LoadedPakPureChecksums(void);
const char *FS_ReferencedPakChecksums(void);
const char *FS_ReferencedPakNames(void);
const char *FS_ReferencedPakPureChecksums(void);
void FS_ClearPakReferences(int flags);
void FS_PureServerSetLoadedPaks(const char *pakSums, const char *pakNames);
void FS_PureServerSetReferencedPaks(const char *pakSums, const char *pakNames);
