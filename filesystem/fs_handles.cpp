// The 64 handle slots: opening for writing, appending and "server" reads,
// reading, writing, seeking (also inside pk3 members), flushing and closing.
//
// Handles arrive from the game module and the bot library, so every entry
// point checks a handle against the table before it touches a slot.
#include "filesystem/fs_local.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


// Maps small integer handles to slots in fsState.handles and does file I/O through them. A slot
// holds a stdio stream or a zip stream and is free when both are null, so closing zeroes it.
// Openers pick a slot, fill it and return its index, or 0 on failure. A whole-file write goes to a
// temporary file that only FS_FCloseFileWhole renames onto the target; FS_FCloseFile discards it.
// Write errors are remembered in the slot so that the final close can refuse the rename.
static bool FS_SlotInUse(const fileSlot_s &s) { return s.plain || s.zip; }

// Lets handle 0 pass, unlike FS_FileForHandle, so that callers can treat it as "no file"
// themselves.
void FS_CheckHandleRange(fileHandle_t f) {
    if (f < 0 || f >= MAX_FILE_HANDLES) Com_Error(ERROR_DROP, "FS_FileForHandle: out of range");
}

// Returns the lowest free slot but does not reserve it: the slot still counts as free until the
// caller sets plain or zip, so a second request before that would return the same index.
fileHandle_t FS_HandleForFile(void) {
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (!FS_SlotInUse(fsState.handles[i])) return i;
    Com_Error(ERROR_DROP, "FS_HandleForFile: none free");
}

// For stdio slots only. The range test must come first because the later tests index the table,
// and a zip member has no FILE to hand out.
FILE *FS_FileForHandle(fileHandle_t f) {
    if (f < 1 || f >= MAX_FILE_HANDLES) Com_Error(ERROR_DROP, "FS_FileForHandle: out of range");
    if (fsState.handles[f].zipFile) Com_Error(ERROR_DROP, "FS_FileForHandle: can't get FILE on zip file");
    if (!fsState.handles[f].plain) Com_Error(ERROR_DROP, "FS_FileForHandle: NULL");
    return fsState.handles[f].plain;
}

// fopen for reading can succeed on a directory, so openers ask this afterwards. It examines the
// open descriptor, not the name, so the answer is about the very file that was opened.
kboolean FS_IsRegularFile(FILE *fp) {
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
}

// Measures by seeking to the end and then restores the old position, so it can be used in the
// middle of a read. Gives -1 when the stream has no position to report.
long FS_fplength(FILE *h) {
    long pos = ftell(h);
    if (pos == -1) return -1;
    fseek(h, 0, SEEK_END);
    long end = ftell(h);
    fseek(h, pos, SEEK_SET);
    return end;
}

int FS_filelength(fileHandle_t f) { return (int)FS_fplength(FS_FileForHandle(f)); }

// ---- opening ----

// The OS path under the home path for a write of qpath, or null when refused.
// Applies the extension guard when guardName is given.
static const char *FS_PrepareWrite(const char *ospath, const char *guardName) {
    if (guardName) FS_CheckFilenameIsMutable(ospath, guardName);
    if (FS_RefuseRelativePath(ospath)) return nullptr;
    // Directories are created only after the checks above, so a refused path leaves none behind.
    FS_CreatePath(ospath);
    return ospath;
}

static fileHandle_t FS_OpenUnderHome(const char *ospath, const char *mode, const char *name) {
    fileHandle_t f = FS_HandleForFile();
    fileSlot_s &slot = fsState.handles[f];
    slot.zipFile = kfalse;
    K_strncpyz(slot.name, name, sizeof(slot.name));
    slot.plain = fopen(ospath, mode);
    if (!slot.plain) {
        // The name was stored before the open was tried; zeroing returns the slot to its free
        // state.
        memset(&slot, 0, sizeof(slot));
        return 0;
    }
    slot.synchronous = kfalse;
    return f;
}

// A false safe skips only the extension guard; the relative path check still applies. Mode "wb"
// empties an existing file at once, so its old contents are gone before the first write.
fileHandle_t FS_FOpenFileWrite(const char *qpath, kboolean safe) {
    FS_CheckInit();
    const char *ospath = FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, qpath);
    if (fsState.debug->integer) Com_Printf("FS_FOpenFileWrite: %s\n", ospath);
    if (!FS_PrepareWrite(ospath, safe ? "FS_FOpenFileWrite" : nullptr)) return 0;
    return FS_OpenUnderHome(ospath, "wb", qpath);
}

// The temporary file of a whole-file write of ospath.
static const char *FS_WholeTempPath(const char *ospath) { return va("%s.tmp", ospath); }

// The file a write of ospath lands in, into out: a symbolic link is followed
// (a relative one from its own directory), so a rewrite replaces the file
// the link names and the link stays. A chain longer than MAX_WHOLE_LINKS is
// written as the last name reached.
static void FS_FollowLinks(const char *ospath, char *out, size_t size) {
    K_strncpyz(out, ospath, size);
    for (int i = 0; i < MAX_WHOLE_LINKS; i++) {
        struct stat st;
        // lstat looks at the link itself, not at what it names. A missing file or a non-link ends
        // the walk with out as the final name.
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return;
        char link[MAX_OSPATH];
        // readlink does not terminate its result, so one byte is held back for the zero.
        const ssize_t n = readlink(out, link, sizeof(link) - 1);
        if (n <= 0) return;
        link[n] = 0;
        char next[MAX_OSPATH];
        // A relative link is joined to the directory of the link: "/q/cfg/a.cfg" pointing to
        // "../b.cfg" gives "/q/cfg/../b.cfg". If the joined name does not fit, out stays at the
        // link itself.
        const char *slash = strrchr(out, '/');
        if (link[0] == '/' || !slash)
            K_strncpyz(next, link, sizeof(next));
        else if (snprintf(next, sizeof(next), "%.*s/%s", (int)(slash - out), out, link) >= (int)sizeof(next))
            return;
        K_strncpyz(out, next, size);
    }
}

// The temporary file of a whole write, opened for writing. It starts
// readable by the owner only; a regular file then takes the mode of the
// target it replaces, or, with none, mode 0600 for an owner-only file and
// what the umask allows otherwise.
static FILE *FS_OpenWholeTemp(const char *temp, const char *target, kboolean ownerOnly) {
    struct stat st;
    const bool replaces = stat(target, &st) == 0 && S_ISREG(st.st_mode);
    // When a file is being replaced, the temporary file is created with 0600 so that its contents
    // are not exposed before the target's mode is known to be set.
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly || replaces ? 0600 : 0666);
    if (fd < 0) return nullptr;
    struct stat tempSt;
    if (fstat(fd, &tempSt) == 0 && S_ISREG(tempSt.st_mode)) {
        // The mode given to open applies only to a newly created file and is cut by the umask, so
        // it is set again here. Replacing a 0644 file opens at 0600 and then becomes 0644; a new
        // ownerless-mode file under umask 022 is created 0644 and keeps that.
        const mode_t mode = replaces ? st.st_mode & 07777 : ownerOnly ? 0600 : tempSt.st_mode & 07777;
        if (fchmod(fd, mode) != 0) {
            close(fd);
            remove(temp);
            return nullptr;
        }
    }
    // On success the stream owns fd and fclose closes it; on failure fd is still open and must be
    // closed here.
    FILE *fp = fdopen(fd, "wb");
    if (!fp) close(fd);
    return fp;
}

static fileHandle_t FS_OpenWhole(const char *ospath, const char *guardName, const char *name, kboolean ownerOnly) {
    if (!FS_PrepareWrite(ospath, guardName)) return 0;
    char target[MAX_OSPATH];
    // Links are resolved before the temporary name is built, so the temporary file lies beside the
    // real target and the later rename stays within one directory.
    FS_FollowLinks(ospath, target, sizeof(target));
    char temp[MAX_OSPATH];
    K_strncpyz(temp, FS_WholeTempPath(target), sizeof(temp));
    fileHandle_t f = FS_HandleForFile();
    fileSlot_s &slot = fsState.handles[f];
    slot.zipFile = kfalse;
    K_strncpyz(slot.name, name, sizeof(slot.name));
    slot.plain = FS_OpenWholeTemp(temp, target, ownerOnly);
    if (!slot.plain) {
        memset(&slot, 0, sizeof(slot));
        return 0;
    }
    slot.synchronous = kfalse;
    // A non-null wholeTarget marks the slot as a whole write. The slot owns this copy, and either
    // closing function frees it.
    slot.wholeTarget = CopyString(target);
    return f;
}

fileHandle_t FS_FOpenFileWriteWhole(const char *qpath, kboolean ownerOnly) {
    FS_CheckInit();
    const char *ospath = FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, qpath);
    if (fsState.debug->integer) Com_Printf("FS_FOpenFileWriteWhole: %s\n", ospath);
    return FS_OpenWhole(ospath, "FS_FOpenFileWriteWhole", qpath, ownerOnly);
}

fileHandle_t FS_SV_FOpenFileWriteWhole(const char *filename, kboolean ownerOnly) {
    FS_CheckInit();
    const char *ospath = FS_ServerPath(fsState.homepath->string, filename);
    if (fsState.debug->integer) Com_Printf("FS_SV_FOpenFileWriteWhole: %s\n", ospath);
    return FS_OpenWhole(ospath, "FS_SV_FOpenFileWriteWhole", filename, ownerOnly);
}

// Writes straight to the file, keeping what it holds, with the extension guard applied on each
// call.
fileHandle_t FS_FOpenFileAppend(const char *filename) {
    FS_CheckInit();
    const char *ospath = FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, filename);
    if (fsState.debug->integer) Com_Printf("FS_FOpenFileAppend: %s\n", ospath);
    if (!FS_PrepareWrite(ospath, "FS_FOpenFileAppend")) return 0;
    return FS_OpenUnderHome(ospath, "ab", filename);
}

// For reading, the result is that of FS_FOpenFileRead; for writing and appending it is 0 on
// success and -1 on failure. An unknown mode is a fatal error.
int FS_FOpenFileByMode(const char *qpath, fileHandle_t *f, fsMode_t mode) {
    int r;
    switch (mode) {
    case FS_READ:
        r = FS_FOpenFileRead(qpath, f, ktrue);
        break;
    case FS_WRITE:
        *f = FS_FOpenFileWrite(qpath, ktrue);
        r = *f ? 0 : -1;
        break;
    case FS_APPEND:
    case FS_APPEND_SYNC:
        *f = FS_FOpenFileAppend(qpath);
        r = *f ? 0 : -1;
        break;
    default:
        Com_Error(ERROR_FATAL, "FSH_FOpenFile: bad mode");
    }
    if (*f) {
        fsState.handles[*f].fileSize = r;
        // Set after the open because FS_OpenUnderHome clears the flag; this is the only difference
        // between the two append modes.
        fsState.handles[*f].synchronous = mode == FS_APPEND_SYNC;
    }
    return r;
}

// Passes filename in the game directory position with an empty file name, so the path is relative
// to base and not to the current game. A slash left at the end is cut, since "server.cfg/" would
// not open as a file.
const char *FS_ServerPath(const char *base, const char *filename) {
    char *ospath = FS_BuildOSPath(base, filename, "");
    int len = (int)strlen(ospath);
    if (len > 0 && ospath[len - 1] == '/') ospath[len - 1] = 0;
    return ospath;
}

fileHandle_t FS_SV_FOpenFileWrite(const char *filename) {
    FS_CheckInit();
    const char *ospath = FS_ServerPath(fsState.homepath->string, filename);
    if (fsState.debug->integer) Com_Printf("FS_SV_FOpenFileWrite: %s\n", ospath);
    if (!FS_PrepareWrite(ospath, "FS_SV_FOpenFileWrite")) return 0;
    Com_DPrintf("writing to: %s\n", ospath);
    return FS_OpenUnderHome(ospath, "wb", filename);
}

int FS_SV_FOpenFileRead(const char *filename, fileHandle_t *fp) {
    FS_CheckInit();
    fileHandle_t f = FS_HandleForFile();
    fileSlot_s &slot = fsState.handles[f];
    slot.zipFile = kfalse;
    K_strncpyz(slot.name, filename, sizeof(slot.name));

    // The roots are tried in order: home, base, cd. Base is skipped when it equals home, ignoring
    // case, and cd when it is empty.
    struct Attempt {
        const char *base;
        const char *debugText;
        bool tried;
    } attempts[] = {
        {fsState.homepath->string, "FS_SV_FOpenFileRead (fs_homepath): %s\n", true},
        {fsState.basepath->string, "FS_SV_FOpenFileRead (fs_basepath): %s\n",
         K_stricmp(fsState.homepath->string, fsState.basepath->string) != 0},
        {fsState.cdpath->string, "FS_SV_FOpenFileRead (fs_cdpath) : %s\n", fsState.cdpath->string[0] != 0},
    };
    for (const Attempt &a : attempts) {
        if (!a.tried) continue;
        const char *ospath = FS_ServerPath(a.base, filename);
        if (fsState.debug->integer) Com_Printf(a.debugText, ospath);
        slot.plain = fopen(ospath, "rb");
        if (slot.plain && !FS_IsRegularFile(slot.plain)) {
            fclose(slot.plain);
            slot.plain = nullptr;
        }
        if (slot.plain) {
            *fp = f;
            // An empty file also returns 0, so callers must look at *fp, which is 0 only when
            // nothing was opened.
            return (int)FS_fplength(slot.plain);
        }
    }
    memset(&slot, 0, sizeof(slot));
    *fp = 0;
    return 0;
}

// ---- reading and writing ----

int FS_Read(void *buffer, int len, fileHandle_t f) {
    FS_CheckInit();
    if (!f) return 0;
    FS_CheckHandleRange(f);
    if (len <= 0) return 0;

    fileSlot_s &slot = fsState.handles[f];
    if (slot.zipFile) {
        if (!slot.zip) Com_Error(ERROR_DROP, "FS_FileForHandle: NULL");
        // The unzip library's result is passed on as it is: the bytes read, 0 at the end of the
        // member, or a negative error code.
        return unzReadCurrentFile(slot.zip, buffer, (unsigned)len);
    }

    FILE *fp = FS_FileForHandle(f);
    byte *buf = (byte *)buffer;
    int remaining = len;
    bool retried = false;
    // One read of zero bytes is tolerated and the second ends the loop. Asking for 100 bytes with
    // 60 left reads 60, then gets zero twice and returns 100 - 40 = 60.
    while (remaining) {
        int read = (int)fread(buf, 1, remaining, fp);
        if (read == 0) {
            if (retried) return len - remaining;
            retried = true;
        }
        remaining -= read;
        buf += read;
    }
    return len;
}

int FS_Write(const void *buffer, int len, fileHandle_t f) {
    FS_CheckInit();
    if (!f) return 0;
    FILE *fp = FS_FileForHandle(f);
    const byte *buf = (const byte *)buffer;
    int remaining = len;
    bool retried = false;
    while (remaining > 0) {
        int written = (int)fwrite(buf, 1, remaining, fp);
        // A stream in error has lost bytes (these or buffered earlier ones):
        // that is a failed write, however much this call took.
        if (ferror(fp)) {
            // The message appears once per open handle, because writeFailed stays set until the
            // slot is cleared.
            if (!fsState.handles[f].writeFailed) Com_Printf("FS_Write: write error\n");
            fsState.handles[f].writeFailed = ktrue;
            return 0;
        }
        if (written == 0) {
            if (retried) {
                if (!fsState.handles[f].writeFailed) Com_Printf("FS_Write: 0 bytes written\n");
                fsState.handles[f].writeFailed = ktrue;
                return 0;
            }
            retried = true;
        }
        remaining -= written;
        buf += written;
    }
    // A synchronous handle reports success only after stdio has handed the bytes to the system.
    if (fsState.handles[f].synchronous && fflush(fp) != 0) {
        Com_Printf("FS_Write: write error\n");
        return 0;
    }
    return len;
}

// Text is cut at 4095 bytes by the buffer, then goes through FS_Write, so the synchronous flag and
// error tracking apply to it as well.
void FS_Printf(fileHandle_t f, const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    FS_Write(msg, (int)strlen(msg), f);
}

// ---- seeking ----

static void FS_ZipRewind(fileSlot_s &slot) {
    // Moves the archive back to this member's directory entry and opens it again, which restarts
    // decompression at byte 0.
    unzSetOffset(slot.zip, slot.zipFilePos);
    unzOpenCurrentFile(slot.zip);
}

// Reads and drops count bytes of the current member.
static void FS_ZipSkip(fileSlot_s &slot, long count) {
    // The scratch block is static, which keeps 64 KB off the stack but means it is shared by every
    // call. A skip of 150000 bytes takes two full blocks and then 18928; a count of zero or less
    // reads nothing.
    static byte scratch[65536];
    while (count > (long)sizeof(scratch)) {
        unzReadCurrentFile(slot.zip, scratch, sizeof(scratch));
        count -= sizeof(scratch);
    }
    if (count > 0) unzReadCurrentFile(slot.zip, scratch, (unsigned)count);
}

// A member can only be read forward: a seek reads ahead, or reopens the
// member and reads up to the target.
static int FS_ZipSeek(fileSlot_s &slot, long offset, int origin) {
    long pos = unztell(slot.zip);
    if (offset >= 0) {
        switch (origin) {
        case FS_SEEK_END:
            // The distance is measured from the current position: with length 1000, position 200
            // and offset 0, 800 bytes are skipped.
            FS_ZipSkip(slot, offset + slot.zipFileLen - pos);
            break;
        case FS_SEEK_CUR:
            FS_ZipSkip(slot, offset);
            break;
        case FS_SEEK_SET:
            if (offset == pos) break;
            // An absolute seek starts again from byte 0, so the skip count is simply the offset.
            FS_ZipRewind(slot);
            FS_ZipSkip(slot, offset);
            break;
        default:
            Com_Error(ERROR_FATAL, "Bad origin in FS_Seek");
        }
        return (int)offset;
    }

    long target = 0;
    if (origin == FS_SEEK_CUR) target = offset + pos;
    else if (origin == FS_SEEK_END) target = offset + slot.zipFileLen;
    // Targets before the start are clamped to 0. From position 500, an offset of -200 with
    // FS_SEEK_CUR gives 300: the member is reopened and 300 bytes are skipped.
    if (target < 0) target = 0;
    if (target != pos) {
        FS_ZipRewind(slot);
        FS_ZipSkip(slot, target);
    }
    return (int)offset;
}

int FS_Seek(fileHandle_t f, long offset, int origin) {
    FS_CheckInit();
    FS_CheckHandleRange(f);
    if (fsState.handles[f].zipFile && fsState.handles[f].zip) return FS_ZipSeek(fsState.handles[f], offset, origin);

    FILE *fp = FS_FileForHandle(f);
    int whence;
    switch (origin) {
    case FS_SEEK_CUR: whence = SEEK_CUR; break;
    case FS_SEEK_END: whence = SEEK_END; break;
    case FS_SEEK_SET: whence = SEEK_SET; break;
    default: Com_Error(ERROR_FATAL, "Bad origin in FS_Seek\n");
    }
    return fseek(fp, offset, whence);
}

// Handle 0 and free slots have no position: -1.
int FS_FTell(fileHandle_t f) {
    FS_CheckHandleRange(f);
    const fileSlot_s &slot = fsState.handles[f];
    // This is the position in the uncompressed data, the same scale FS_ZipSeek works in.
    if (slot.zipFile && slot.zip) return (int)unztell(slot.zip);
    if (!slot.plain) return -1;
    return (int)ftell(slot.plain);
}

// Handle 0 and free slots have nothing to flush.
void FS_Flush(fileHandle_t f) {
    FS_CheckHandleRange(f);
    if (fsState.handles[f].plain) fflush(fsState.handles[f].plain);
}

// Unbuffered from now on: stdio allows setvbuf only before the first I/O, so
// what is buffered goes out now and every later write is flushed.
void FS_ForceFlush(fileHandle_t f) {
    fflush(FS_FileForHandle(f));
    fsState.handles[f].synchronous = ktrue;
}

int FS_FCloseFile(fileHandle_t f) {
    FS_CheckInit();
    FS_CheckHandleRange(f);
    if (!f) return 0;
    fileSlot_s &slot = fsState.handles[f];
    if (slot.zipFile && slot.zip) {
        unzCloseCurrentFile(slot.zip);
        // Only a zip handle private to this slot is closed; otherwise just the current member is,
        // and the archive stays open.
        if (slot.zipPrivate) unzClose(slot.zip);
    } else if (slot.plain) {
        fclose(slot.plain);
    }
    // Closing a whole write this way abandons it: the temporary file is removed and the target
    // keeps its old contents.
    if (slot.wholeTarget) {
        remove(FS_WholeTempPath(slot.wholeTarget));
        Z_Free(slot.wholeTarget);
    }
    memset(&slot, 0, sizeof(slot));
    return 0;
}

kboolean FS_FCloseFileWhole(fileHandle_t f) {
    FS_CheckInit();
    FS_CheckHandleRange(f);
    // Any other kind of handle is refused and left open, so the caller still has to close it with
    // FS_FCloseFile.
    if (!f || !fsState.handles[f].plain || !fsState.handles[f].wholeTarget) return kfalse;
    fileSlot_s &slot = fsState.handles[f];
    char target[MAX_OSPATH], temp[MAX_OSPATH];
    K_strncpyz(target, slot.wholeTarget, sizeof(target));
    K_strncpyz(temp, FS_WholeTempPath(target), sizeof(temp));
    FILE *fp = slot.plain;
    // The order matters: stdio's buffer is flushed first, then fsync pushes the data to disk, all
    // before the rename, so that a crash does not leave the target's name on unwritten data.
    bool ok = !slot.writeFailed && fflush(fp) == 0 && !ferror(fp) && fsync(fileno(fp)) == 0;
    // fclose stands on the left of the && so that it runs even after an earlier failure.
    ok = fclose(fp) == 0 && ok;
    // On POSIX, rename replaces the target in one step, so a reader sees either the old file or
    // the complete new one.
    ok = ok && rename(temp, target) == 0;
    if (!ok) remove(temp);
    Z_Free(slot.wholeTarget);
    // The slot is released on failure too, so the handle must not be closed again after this
    // point.
    memset(&slot, 0, sizeof(slot));
    return ok ? ktrue : kfalse;
}
