// Whole-file reads (with the event journal's hooks for configuration files),
// whole-file writes, existence tests and the move-only owners.
#include "common/com_bytes.h"
#include "filesystem/fs_local.h"

#include <cstring>


// Reads and writes files in one piece and ties configuration reads to the event journal. In
// journal mode 1 FS_ReadFile records the outcome of each configuration read; in mode 2 it takes
// the outcome from the journal instead of the search list. Records carry no file name, so a replay
// must ask for the same files, in the same order and the same way, as the recording did. The FS
// classes at the end own a buffer or list and release it exactly once, passing ownership on by
// move.
static int FS_JournalMode(void) { return comCvars.journal ? comCvars.journal->integer : 0; }

// The data file holds each configuration read as a little-endian length
// word, then that many bytes; a length of 0 is a recorded miss.
static void FS_JournalPutLength(int len) {
    byte word[4];
    ByteWriter w(word, sizeof(word));
    w.I32(len);
    FS_Write(word, sizeof(word), comState.journalDataFile);
}

static void FS_JournalWriteLength(int len) {
    FS_JournalPutLength(len);
    FS_Flush(comState.journalDataFile);
}

// Replays one configuration read from the journal data file; the search
// list is not consulted.
static long FS_ReadFileFromJournal(const char *qpath, void **buffer) {
    Com_DPrintf("Loading %s from journal file.\n", qpath);
    byte word[4];
    int r = FS_Read(word, sizeof(word), comState.journalDataFile);
    // A journal that ends here counts as a missing file, whereas one that ends inside a file's
    // contents is fatal further down.
    if (r != (int)sizeof(word)) {
        if (buffer) *buffer = nullptr;
        return -1;
    }
    ByteReader lengthWord(word, sizeof(word));
    const int len = lengthWord.I32();
    if (!len) {
        // A recorded miss: a length query still says "present".
        if (!buffer) return 1;
        *buffer = nullptr;
        return -1;
    }
    // A length query was recorded as the length word alone, so there are no contents to skip.
    if (!buffer) return len;

    byte *buf = (byte *)Hunk_AllocateTempMemory(len + 1);
    *buffer = buf;
    r = FS_Read(buf, len, comState.journalDataFile);
    if (r != len) Com_Error(ERROR_FATAL, "Read from journalDataFile failed");
    fsState.loadCount++;
    buf[len] = 0;
    return len;
}

long FS_ReadFile(const char *qpath, void **buffer) {
    FS_CheckInit();
    if (!qpath || !qpath[0]) Com_Error(ERROR_FATAL, "FS_ReadFile with empty name\n");

    // Matches ".cfg" anywhere in the name, not only at the end.
    bool isConfig = strstr(qpath, ".cfg") != nullptr;
    bool recording = isConfig && FS_JournalMode() == 1;
    if (isConfig && FS_JournalMode() == 2) return FS_ReadFileFromJournal(qpath, buffer);

    fileHandle_t h;
    int len = FS_FOpenFileRead(qpath, &h, kfalse);
    // Both signs of a miss are checked, and a handle that came with a negative length is still
    // closed.
    if (h == 0 || len < 0) {
        if (h) FS_FCloseFile(h);
        if (buffer) *buffer = nullptr;
        if (recording) {
            Com_Printf("Writing zero for %s to journal file.\n", qpath);
            FS_JournalWriteLength(0);
        }
        return -1;
    }

    if (!buffer) {
        // Only the length is journalled, matching the replay of a query without a buffer.
        if (recording) {
            Com_Printf("Writing len for %s to journal file.\n", qpath);
            FS_JournalWriteLength(len);
        }
        FS_FCloseFile(h);
        return len;
    }

    fsState.loadCount++;
    // One byte more than the file, for the terminating zero that is not part of the returned
    // length.
    byte *buf = (byte *)Z_Malloc(len + 1, TAG_FILESYS, kfalse);
    // A damaged pk3 member (or a file cut short meanwhile) gives fewer bytes
    // than its length: it is refused rather than handed out part unread.
    int got = FS_Read(buf, len, h);
    // Closed before the result is examined, so the success and failure paths both leave no handle
    // open.
    FS_FCloseFile(h);
    if (got != len) {
        Com_Printf("WARNING: %s could not be read whole (%d of %d bytes)\n", qpath, got < 0 ? 0 : got, len);
        Z_Free(buf);
        *buffer = nullptr;
        // The failure is recorded as a miss, so a replay gives the caller the same -1.
        if (recording) {
            Com_Printf("Writing zero for %s to journal file.\n", qpath);
            FS_JournalWriteLength(0);
        }
        return -1;
    }
    *buffer = buf;
    buf[len] = 0;

    if (recording) {
        Com_Printf("Writing %s to journal file.\n", qpath);
        // The length word goes first because the replay needs it to know how many bytes follow;
        // one flush then covers both.
        FS_JournalPutLength(len);
        FS_Write(buf, len, comState.journalDataFile);
        FS_Flush(comState.journalDataFile);
    }
    return len;
}

void FS_FreeFile(void *buffer) {
    FS_CheckInit();
    // Null is fatal here, which is why the owning classes test their pointer before calling.
    if (!buffer) Com_Error(ERROR_FATAL, "FS_FreeFile( NULL )");
    Z_Free(buffer);
}

void FS_WriteFile(const char *qpath, const void *buffer, int size) {
    FS_CheckInit();
    if (!qpath || !buffer) Com_Error(ERROR_FATAL, "FS_WriteFile: NULL parameter");

    fileHandle_t f = FS_FOpenFileWrite(qpath, ktrue);
    // A file that cannot be opened is only reported on the console; the caller gets no result.
    if (!f) {
        Com_Printf("Failed to open %s\n", qpath);
        return;
    }
    FS_Write(buffer, size, f);
    FS_FCloseFile(f);
}

// Existence means "can be opened for reading", so a file without read permission counts as absent.
static kboolean FS_CanOpen(const char *ospath) {
    FILE *fp = fopen(ospath, "rb");
    if (!fp) return kfalse;
    fclose(fp);
    return ktrue;
}

// Looks only in fsState.gamedir under the home path; paks and the other roots are not consulted.
kboolean FS_FileExists(const char *file) {
    return FS_CanOpen(FS_BuildOSPath(fsState.homepath->string, fsState.gamedir, file));
}

kboolean FS_SV_FileExists(const char *file) { return FS_CanOpen(FS_ServerPath(fsState.homepath->string, file)); }

// The path goes to fopen as given, with no root put in front.
kboolean FS_FileInPathExists(const char *testpath) { return FS_CanOpen(testpath); }

namespace FS {

// Takes over the buffer, which must be one that FS_FreeFile accepts.
FileBuffer::FileBuffer(void *buffer, long size) noexcept : buffer(buffer), size(size) {}
FileBuffer::FileBuffer(FileBuffer &&rhs) noexcept : buffer(rhs.buffer), size(rhs.size) {
    // The source is emptied so its destructor does not free the buffer a second time.
    rhs.buffer = nullptr;
    rhs.size = 0;
}
FileBuffer &FileBuffer::operator=(FileBuffer &&rhs) noexcept {
    // Without this test a self-move would free the very buffer it is meant to keep.
    if (this != &rhs) {
        if (buffer) FS_FreeFile(buffer);
        buffer = rhs.buffer;
        size = rhs.size;
        rhs.buffer = nullptr;
        rhs.size = 0;
    }
    return *this;
}
FileBuffer::~FileBuffer() {
    if (buffer) FS_FreeFile(buffer);
}

// Only b is owned and freed; e just marks one past the last name.
FileList::FileList(char **begin, char **end) noexcept : b(begin), e(end) {}
FileList::FileList(FileList &&rhs) noexcept : b(rhs.b), e(rhs.e) {
    rhs.b = rhs.e = nullptr;
}
FileList &FileList::operator=(FileList &&rhs) noexcept {
    if (this != &rhs) {
        if (b) FS_FreeFileList(b);
        b = rhs.b;
        e = rhs.e;
        rhs.b = rhs.e = nullptr;
    }
    return *this;
}
FileList::~FileList() {
    if (b) FS_FreeFileList(b);
}

FileBuffer ReadFile(const char *path) {
    void *buffer;
    long len = FS_ReadFile(path, &buffer);
    // A failed read gives an empty owner, while a file of length 0 still gives one holding a
    // one-byte buffer.
    if (len < 0) return FileBuffer();
    return FileBuffer(buffer, len);
}

FileList ListFiles(const char *directory, const char *extension) {
    int numFiles = 0;
    char **files = FS_ListFiles(directory, extension, &numFiles);
    // A null list gets a null end too, so a loop from begin to end runs zero times.
    return FileList(files, files ? files + numFiles : nullptr);
}

}  // namespace FS
