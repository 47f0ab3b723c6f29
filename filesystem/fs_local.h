// Private state of the virtual filesystem, shared by its own files only.
//
// Threading: one thread; the search list, the handle table and every static
// result buffer rely on it. All records here are zone memory (TAG_FILESYS)
// owned by the filesystem.
#pragma once

#include "common/common.h"
#include "filesystem/files.h"

#include <cstdio>
#include <minizip/unzip.h>

#define BASEGAME "base"
#define MAX_ZPATH 256          // member names and handle names, with the NUL
#define MAX_SEARCH_PATHS 4096  // entries of the pure and referenced lists
#define MAX_PAKFILES 1024      // archives taken from one game directory
#define MAX_WHOLE_LINKS 16     // symbolic links a whole-file write follows to its target

enum {
    PAKREF_GENERAL = 1,
    PAKREF_UI = 2,
    PAKREF_CGAME = 4,
};

// One member of a pk3: its lower-cased name, where the zip reader finds it,
// and its uncompressed length.
struct pakFile_s {
    char *name;      // in the pak's build buffer
    uLong pos;       // unzGetOffset of the member
    int len;         // uncompressed bytes
    pakFile_s *next; // bucket chain
};

// One loaded pk3. Allocated as one block: this record directly followed by
// bucketCount bucket heads.
struct pack_s {
    char dirPath[MAX_OSPATH];     // full path of the directory holding the pak
    char archivePath[MAX_OSPATH]; // OS path of the archive
    char baseName[MAX_OSPATH];    // archive name without ".pk3"
    char gameDirName[MAX_OSPATH];
    unzFile handle;               // open until FS_Shutdown
    int checksum;                 // MD4 block checksum of the member CRCs
    int pureChecksum;             // the same with the checksum feed in front
    int memberCount;              // entries of the central directory
    int refFlags;                 // PAKREF_* bits of files opened from it
    int bucketCount;              // power of two, 1 to 2048
    pakFile_s **buckets;
    pakFile_s *entries;           // build buffer: records, then all names
    int entryCount;               // records in entries (the readable members)
};

struct dirEntry_s {
    char path[MAX_OSPATH];     // OS base path as configured
    char fullPath[MAX_OSPATH]; // path/game, normalised, no trailing "/"
    char gameDir[MAX_OSPATH];
};

// Exactly one of pak and directory is set.
struct searchEntry_s {
    searchEntry_s *next;
    pack_s *pak;
    dirEntry_s *directory;
};

// One of the 64 handle slots; slot 0 is never handed out. A slot is in use
// exactly while plain or zip is non-null.
struct fileSlot_s {
    FILE *plain;
    unzFile zip;
    kboolean zipPrivate;   // the zip handle is this slot's own; closed with it
    kboolean synchronous;  // flush after every write
    int fileSize;          // FS_FOpenFileByMode's result for this handle, else 0
    uLong zipFilePos;      // member position, for rewinding
    int zipFileLen;        // uncompressed member length
    kboolean zipFile;      // 1 for a pk3 member
    kboolean writeFailed;  // a write on this handle lost bytes (reported once)
    char *wholeTarget;     // whole-file write: the OS path the temporary file replaces (zone copy)
    char name[MAX_ZPATH];
};

// ---- the filesystem's state (one instance, fs_search.cpp) ----
struct fsState_s {
    searchEntry_s *searchpaths;  // the search list, first searched first
    char gamedir[MAX_OSPATH];    // the game directory files are written to
    int packFiles;
    int checksumFeed;
    int loadCount;
    fileSlot_s handles[MAX_FILE_HANDLES];

    cvar_s *debug;
    cvar_s *homepath;
    cvar_s *basepath;
    cvar_s *basegame;
    cvar_s *cdpath;
    cvar_s *copyfiles;
    cvar_s *gamedirvar;
    cvar_s *dirbeforepak;

    // pure-server pak lists (fs_pure.cpp)
    int numServerPaks;
    int serverPaks[MAX_SEARCH_PATHS];
    char *serverPakNames[MAX_SEARCH_PATHS];
    int numServerReferencedPaks;
    int serverReferencedPaks[MAX_SEARCH_PATHS];
    char *serverReferencedPakNames[MAX_SEARCH_PATHS];
    int fakeChkSum;
    int reordered;
};
extern fsState_s fsState;

// ---- names and OS paths (fs_paths.cpp) ----
// -1, 0 or 1 at the first difference; a-z fold to A-Z, ':' and '\' to '/'.
int FS_PathCmp(const char *s1, const char *s2);
void FS_ConvertPath(char *s);
int FS_CheckDirTraversal(const char *checkdir);
// ktrue when a game path names something outside the tree (".." or "::").
kboolean FS_IsRelativePath(const char *path);
// The relative-path guard: prints the refusal and gives ktrue for ".."/"::".
kboolean FS_RefuseRelativePath(const char *ospath);
// The extension guard: ERROR_FATAL for an OS path ending in ".so" or ".pk3".
void FS_CheckFilenameIsMutable(const char *filename, const char *function);

// ---- pk3 archives (fs_pak.cpp) ----
int FS_HashFileName(const char *fname, int hashSize);
pack_s *FS_LoadZipFile(const char *zipfile, const char *basename);
void FS_FreePak(pack_s *pak);
// The pak member for a game path, or null.
pakFile_s *FS_FindInPak(const pack_s *pak, const char *qpath);

// ---- search list (fs_search.cpp) ----
void FS_CheckInit(void);
kboolean FS_PakIsPure(const pack_s *pack);
void FS_Path_f(void);

// ---- handles (fs_handles.cpp) ----
fileHandle_t FS_HandleForFile(void);
FILE *FS_FileForHandle(fileHandle_t f);
// ERROR_DROP "FS_FileForHandle: out of range" unless 0 <= f < MAX_FILE_HANDLES.
void FS_CheckHandleRange(fileHandle_t f);
long FS_fplength(FILE *h);
// True for a regular file (a directory also opens as a stream here).
kboolean FS_IsRegularFile(FILE *fp);
// base + "/" + filename (no game directory), normalised; a rotating buffer.
const char *FS_ServerPath(const char *base, const char *filename);
int FS_filelength(fileHandle_t f);

// ---- commands (fs_commands.cpp) ----
void FS_AddCommands(void);
void FS_RemoveCommands(void);
