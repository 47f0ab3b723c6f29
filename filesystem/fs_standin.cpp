// Stand-in for the filesystem until the search paths and pk3 archives land:
// plain files under <fs_homepath>/base (searched first) and
// <fs_basepath>/base, writing only under the home path.
#include "filesystem/files.h"
#include "common/common.h"
#include "platform/sys_public.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Serves file reads and writes from plain files through a fixed table of stdio streams, where a
// handle is an index into the table. Reads try the home root and then the base root, while writes
// go to the home root only. FS_InitFilesystem must run first, since opening fails until it has set
// the two root cvars and fs_initialized. The table owns each stream from FS_TakeSlot until
// FS_FCloseFile or FS_Shutdown closes it.
static bool fs_initialized;
static cvar_s *fs_basepath;
static cvar_s *fs_homepath;
static FILE *fs_handles[MAX_FILE_HANDLES];  // slot 0 is never used
static bool fs_forceFlush[MAX_FILE_HANDLES];

static bool FS_SafeName(const char *qpath) {
    // Refuses null, empty and any name containing ".." or "::", so "../x.cfg" is turned down, and
    // so is "a..b".
    return qpath && qpath[0] && !strstr(qpath, "..") && !strstr(qpath, "::");
}

static const char *FS_OSPath(const cvar_s *root, const char *qpath) {
    return va("%s/base/%s", root->string, qpath);
}

static FILE *FS_OpenForRead(const char *qpath) {
    if (!fs_initialized || !FS_SafeName(qpath)) return nullptr;
    FILE *fp = fopen(FS_OSPath(fs_homepath, qpath), "rb");
    // The second try is skipped when both roots are the same, as it would repeat the failed open.
    if (!fp && strcmp(fs_homepath->string, fs_basepath->string))
        fp = fopen(FS_OSPath(fs_basepath, qpath), "rb");
    return fp;
}

static long FS_FileLength(FILE *fp) {
    long pos = ftell(fp);
    fseek(fp, 0, SEEK_END);
    long end = ftell(fp);
    // The read position is put back, so a caller can measure the file and then read from where it
    // was.
    fseek(fp, pos, SEEK_SET);
    return end;
}

// Takes ownership of fp. With no free slot it closes the stream and returns 0, so callers must not
// close it themselves.
static fileHandle_t FS_TakeSlot(FILE *fp) {
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        if (!fs_handles[i]) {
            fs_handles[i] = fp;
            // The slot may still carry the flag of the file it held before.
            fs_forceFlush[i] = false;
            return i;
        }
    }
    fclose(fp);
    return 0;
}

static FILE *FS_Handle(fileHandle_t f) {
    // Zero, negative, too large and free handles all give null, which the callers treat as nothing
    // to do.
    return (f > 0 && f < MAX_FILE_HANDLES) ? fs_handles[f] : nullptr;
}

kboolean FS_Initialized(void) { return fs_initialized ? ktrue : kfalse; }

void FS_InitFilesystem(void) {
    Com_StartupVariable("fs_basepath");
    Com_StartupVariable("fs_homepath");
    char cwd[MAX_OSPATH];
    if (!getcwd(cwd, sizeof(cwd))) K_strncpyz(cwd, ".", sizeof(cwd));
    fs_basepath = Cvar_Get("fs_basepath", cwd, CVAR_INIT | CVAR_PROTECTED);
    const char *home = Sys_DefaultHomePath();
    fs_homepath = Cvar_Get("fs_homepath", (home && home[0]) ? home : fs_basepath->string,
                           CVAR_INIT | CVAR_PROTECTED);
    // Must precede the read below, because FS_OpenForRead refuses to work until it is set.
    fs_initialized = true;
    // An empty config (0) is as fatal as a missing one (-1).
    if (FS_ReadFile("mpdefault.cfg", nullptr) < 1) Com_Error(ERROR_FATAL, "Couldn't load mpdefault.cfg");
}

void FS_Shutdown(kboolean) {
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        if (fs_handles[i]) fclose(fs_handles[i]);
        fs_handles[i] = nullptr;
    }
    fs_initialized = false;
}

void FS_Restart(int) {}

long FS_ReadFile(const char *qpath, void **buffer) {
    if (buffer) *buffer = nullptr;
    FILE *fp = FS_OpenForRead(qpath);
    if (!fp) return -1;
    long len = FS_FileLength(fp);
    if (buffer && len >= 0) {
        // The extra byte holds a terminating zero, so text files can be used as strings; it is not
        // counted in the returned length.
        char *buf = (char *)Z_Malloc((int)len + 1, TAG_FILESYS, kfalse);
        // A short read turns into -1: the buffer is freed and the caller's pointer stays null.
        if ((long)fread(buf, 1, (size_t)len, fp) != len) len = -1;
        buf[len > 0 ? len : 0] = 0;
        if (len < 0) Z_Free(buf);
        else *buffer = buf;
    }
    fclose(fp);
    return len;
}

void FS_FreeFile(void *buffer) { Z_Free(buffer); }

int FS_FOpenFileRead(const char *qpath, fileHandle_t *file, kboolean) {
    FILE *fp = FS_OpenForRead(qpath);
    // Without a handle pointer this is a length query, and the file is closed again at once.
    if (!file) {
        if (!fp) return -1;
        long len = FS_FileLength(fp);
        fclose(fp);
        return (int)len;
    }
    *file = 0;
    if (!fp) return -1;
    long len = FS_FileLength(fp);
    *file = FS_TakeSlot(fp);
    // When the table was full, FS_TakeSlot has already closed the file.
    return *file ? (int)len : -1;
}

// Paths here are relative to the roots themselves, not to their game directory.
int FS_SV_FOpenFileRead(const char *filename, fileHandle_t *fp) {
    *fp = 0;
    // A miss returns 0 here rather than -1, so only the handle tells a missing file from an empty
    // one.
    if (!fs_initialized || !FS_SafeName(filename)) return 0;
    FILE *f = fopen(va("%s/%s", fs_homepath->string, filename), "rb");
    if (!f && strcmp(fs_homepath->string, fs_basepath->string))
        f = fopen(va("%s/%s", fs_basepath->string, filename), "rb");
    if (!f) return 0;
    long len = FS_FileLength(f);
    *fp = FS_TakeSlot(f);
    return *fp ? (int)len : 0;
}

fileHandle_t FS_FOpenFileWrite(const char *qpath, kboolean) {
    if (!fs_initialized || !FS_SafeName(qpath)) return 0;
    size_t n = strlen(qpath);
    // Names ending in .so or .pk3 are refused whatever their case; the length tests keep the
    // pointer from going before the start of the name.
    if ((n >= 3 && !K_stricmp(qpath + n - 3, ".so")) || (n >= 4 && !K_stricmp(qpath + n - 4, ".pk3")))
        return 0;
    char path[MAX_OSPATH];
    K_strncpyz(path, FS_OSPath(fs_homepath, qpath), sizeof(path));
    // Creates each parent in turn: "/h/base/a/b.cfg" makes "/h", "/h/base" and "/h/base/a".
    // Starting at the second character avoids an empty path for the leading slash. mkdir results
    // are ignored since the directories usually exist; a real failure shows up in fopen.
    for (char *p = path + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(path, 0750);
        *p = '/';
    }
    FILE *fp = fopen(path, "wb");
    return fp ? FS_TakeSlot(fp) : 0;
}

int FS_Read(void *buffer, int len, fileHandle_t f) {
    FILE *fp = FS_Handle(f);
    return (fp && len > 0) ? (int)fread(buffer, 1, (size_t)len, fp) : 0;
}

int FS_Write(const void *buffer, int len, fileHandle_t f) {
    FILE *fp = FS_Handle(f);
    if (!fp || len <= 0) return 0;
    int written = (int)fwrite(buffer, 1, (size_t)len, fp);
    if (fs_forceFlush[f]) fflush(fp);
    return written;
}

void FS_Printf(fileHandle_t f, const char *fmt, ...) {
    char msg[MAX_STRING_CHARS * 4];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    // Measures the buffer because vsnprintf returns the uncut length, which may exceed what msg
    // holds.
    FS_Write(msg, (int)strlen(msg), f);
}

void FS_Flush(fileHandle_t f) {
    if (FILE *fp = FS_Handle(f)) fflush(fp);
}

// Flushes what is pending now and makes FS_Write flush after each later write to this handle.
void FS_ForceFlush(fileHandle_t f) {
    if (FILE *fp = FS_Handle(f)) {
        fflush(fp);
        fs_forceFlush[f] = true;
    }
}

int FS_FCloseFile(fileHandle_t f) {
    FILE *fp = FS_Handle(f);
    if (!fp) return 0;
    fclose(fp);
    // A null entry is what marks the slot free for FS_TakeSlot.
    fs_handles[f] = nullptr;
    return 0;
}

void FS_FilenameCompletion(const char *, const char *, kboolean, void (*)(const char *), kboolean) {}
void FS_PureServerSetLoadedPaks(const char *, const char *) {}
