// The virtual filesystem: search paths over directories and pk3 archives,
// 64 file-handle slots (handles 1..63, 0 = none), whole-file reads, listings
// and the pure-server pak lists.
//
// Threading: one thread. Names compare with a-z folded to upper case and ':'
// and '\' treated as '/'. Game paths with ".." or "::" are never opened;
// ".so" and ".pk3" files are never written, appended, copied, moved or removed;
// writing happens only under fs_homepath. Buffers from FS_ReadFile are zone
// memory freed with FS_FreeFile; pak-list texts are static buffers valid
// until the same function runs again; FS_BuildOSPath results live in 4
// rotating buffers. File lists are zone memory freed with FS_FreeFileList.
//
// Handles passed in by callers (the game module, the bot library) are
// checked against the table: a handle outside 0..63 is ERROR_DROP
// "FS_FileForHandle: out of range"; handle 0 reads and writes nothing.
//
// Choices where the behaviour was open:
// - Files in directories are found under the name the OS gives them (case
//   matters there); only pak members and search-path entries fold case.
// - A damaged pk3 member reads as whatever minizip's read returns.
// - Setting a shorter pure list frees every earlier name, not just the first n.
// - File-list arrays are TAG_FILESYS, their names TAG_SMALL.
// - Member names of 256 bytes or more are cut to 255.
// - FS_ForceFlush flushes now and after every later write (stdio allows
//   setvbuf only before a stream's first I/O).
// - minizip allocates with malloc: its memory is outside the zone statistics.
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
void FS_UpdateGamedir(void);
// base + "/" + game + "/" + qpath, an empty game meaning the current one.
char *FS_BuildOSPath(const char *base, const char *game, const char *qpath);
// fs_basepath + "/base/" + qpath.
char *FS_BuildOSPath(const char *qpath);
// Creates every parent directory of OSPath (all but the last component);
// 1 and a warning for ".." or "::", else 0.
int FS_CreatePath(const char *OSPath);
int FS_FilenameCompare(const char *s1, const char *s2);
int FS_FindPureDLL(const char *name);
int FS_ZellPak(const char *pak, const char *base);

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

// Whole-file writes, for the files the server rewrites (the ban file, the
// generated configuration): the handle writes to "<target>.tmp" beside the
// target, and FS_FCloseFileWhole checks every write, the flush to disk and
// the close before renaming it over the target. On any failure the target
// keeps its old content, the temporary file is removed and the result is
// kfalse; the caller prints its warning naming the file, as it does when the
// open call returns 0. FS_FCloseFile on such a handle abandons the write.
// The new file keeps the mode of the one it replaces; a file made afresh is
// readable by the owner only when ownerOnly is set (a file that may hold a
// password), else it gets what the umask allows. A target that is a symbolic
// link is written through the link: the file it names is replaced.
fileHandle_t FS_FOpenFileWriteWhole(const char *qpath, kboolean ownerOnly = kfalse);        // under the game directory
fileHandle_t FS_SV_FOpenFileWriteWhole(const char *filename, kboolean ownerOnly = kfalse);  // under the home path
kboolean FS_FCloseFileWhole(fileHandle_t f);
int FS_FileIsInPAK(const char *filename, int *pChecksum);

// ---- whole files ----
long FS_ReadFile(const char *qpath, void **buffer);
void FS_FreeFile(void *buffer);
void FS_WriteFile(const char *qpath, const void *buffer, int size);
kboolean FS_FileExists(const char *file);
kboolean FS_SV_FileExists(const char *file);
kboolean FS_FileInPathExists(const char *testpath);

// ---- listings and completion ----
// At most 4095 names, each once; null (and 0) when none.
char **FS_ListFilteredFiles(const char *path, const char *extension, const char *filter, int *numfiles);
char **FS_ListFiles(const char *directory, const char *extension, int *numfiles);
void FS_FreeFileList(char **list);
void FS_SortFileList(char **filelist, int numfiles);
// Consecutive NUL-terminated names in listbuf; the number copied.
int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize);
void FS_FilenameCompletion(const char *dir, const char *ext, kboolean stripExt,
                           void (*callback)(const char *s), kboolean allowNonPureFilesOnDisk);
// Pairs of NUL-terminated directory name and description; the base game's
// name is empty. The number of pairs.
int FS_GetModList(char *listbuf, int bufsize);
void FS_ReplaceSeparators(char *path);
kboolean FS_FileCacheable(const char *filename);
int FS_WriteToTemporaryFile(const void *data, size_t dataLength, char **tempFilePath);

// ---- copying, moving and removing (under the home path) ----
void FS_Remove(const char *osPath);
void FS_HomeRemove(const char *homePath);
void FS_Rmdir(const char *osPath, kboolean recursive);
void FS_HomeRmdir(const char *homePath, kboolean recursive);
void FS_CopyFile(const char *fromOSPath, const char *toOSPath);
int FS_Rename(const char *from, const char *to);
int FS_SV_Rename(const char *from, const char *to, kboolean safe);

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
kboolean FS_ComparePaks(char *neededpaks, int len, kboolean dlstring);
kboolean FS_CompareZipChecksum(const char *zipfile);

// Move-only owners of a loaded buffer and of a file list.
namespace FS {
class FileBuffer {
public:
    FileBuffer() noexcept = default;
    FileBuffer(void *buffer, long size) noexcept;
    FileBuffer(FileBuffer &&rhs) noexcept;
    FileBuffer &operator=(FileBuffer &&rhs) noexcept;
    FileBuffer(const FileBuffer &) = delete;
    FileBuffer &operator=(const FileBuffer &) = delete;
    ~FileBuffer();
    const char *begin() const noexcept { return (const char *)buffer; }
    const char *end() const noexcept { return (const char *)buffer + size; }
    long length() const noexcept { return size; }
    bool valid() const noexcept { return buffer != nullptr; }

private:
    void *buffer = nullptr;
    long size = 0;
};

class FileList {
public:
    FileList() noexcept = default;
    FileList(char **begin, char **end) noexcept;
    FileList(FileList &&rhs) noexcept;
    FileList &operator=(FileList &&rhs) noexcept;
    FileList(const FileList &) = delete;
    FileList &operator=(const FileList &) = delete;
    ~FileList();
    const char *const *begin() const noexcept { return b; }
    const char *const *end() const noexcept { return e; }
    long size() const noexcept { return e - b; }

private:
    char **b = nullptr;
    char **e = nullptr;
};

// An empty buffer when the file cannot be read.
FileBuffer ReadFile(const char *path);
FileList ListFiles(const char *directory, const char *extension);
}  // namespace FS
