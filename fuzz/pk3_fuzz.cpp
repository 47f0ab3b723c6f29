// pk3 archives and their members: the bytes as an archive, opened as the
// search list opens one, put at the front of the search list, and every
// member read back whole and in pieces. A refused archive (no pack) or a
// clean Com_Error is a refusal. A member is read into a buffer of its
// declared length, so no member the archive keeps may declare more than its
// bytes can expand to: the harness aborts on one (the replay in the test run
// has no allocation limit to catch it).
#include "fuzz/fuzz_harness.h"
#include "common/common.h"
#include "filesystem/files.h"
#include "filesystem/fs_local.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void ReadMembers(pack_s *pak, size_t archiveSize) {
    searchEntry_s entry{};
    entry.pak = pak;
    entry.next = fsState.searchpaths;
    fsState.searchpaths = &entry;
    struct Unlink {
        searchEntry_s *next;
        ~Unlink() { fsState.searchpaths = next; }
    } unlink{entry.next};

    for (int i = 0; i < pak->entryCount && i < 64; i++) {
        const char *name = pak->entries[i].name;
        if (!name || !name[0]) continue;
        if ((long long)pak->entries[i].len > (long long)archiveSize * 1032 + 1032) {
            fprintf(stderr, "==fuzz== member %s of a %zu-byte archive declares %d bytes\n", name, archiveSize,
                    pak->entries[i].len);
            abort();
        }
        void *buffer = nullptr;
        long length = FS_ReadFile(name, &buffer);
        if (buffer) FS_FreeFile(buffer);
        if (length < 0) continue;
        fileHandle_t f = 0;
        int len = FS_FOpenFileRead(name, &f, kfalse);
        if (!f) continue;
        char chunk[97];
        for (int got = 0, n; got < len && (n = FS_Read(chunk, sizeof(chunk), f)) > 0;) got += n;
        FS_Seek(f, 0, FS_SEEK_SET);
        FS_Read(chunk, 13, f);
        FS_FCloseFile(f);
    }
}

void CloseLeftHandles() {
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (fsState.handles[i].plain || fsState.handles[i].zip) FS_FCloseFile(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::StartFilesystem();
    fuzz::WriteGameFile("zz_fuzz.pk3", data, size);
    const std::string path = fuzz::BaseDir() + "/base/zz_fuzz.pk3";
    pack_s *pak = nullptr;
    fuzz::DataFile([&] {
        pak = FS_LoadZipFile(path.c_str(), "zz_fuzz");
        if (pak) ReadMembers(pak, size);
    });
    CloseLeftHandles();
    if (pak) FS_FreePak(pak);
    return 0;
}
