// The bot-library part of the fuzz harness (fuzz::StartBotLibrary), linked
// only into the targets that read bot texts.
#include "fuzz/fuzz_harness.h"

#include "botlib/botlib.h"
#include "common/common.h"
#include "filesystem/files.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace fuzz {

namespace {

// The hunk: blocks live until ClearBotHunk, which a target calls between
// inputs, so set-up that takes hunk blocks keeps no memory from one input to
// the next. Blocks the library takes while it starts are never given back.
std::vector<void *> g_hunkBlocks;

void BotPrint(int, const char *fmt, ...) {
    if (!getenv("CORVANE_FUZZ_VERBOSE")) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}
// A trace that hits nothing: fraction 1 and endpos equal to end say the whole move was made. The
// entity must be set after the memset, because a zero left there would name entity 0 instead of no
// entity.
int BotTrace(bsp_trace_s *trace, vec3_t, vec3_t, vec3_t, vec3_t end, int, int) {
    memset(trace, 0, sizeof(*trace));
    trace->fraction = 1.0f;
    VectorCopy(end, trace->endpos);
    trace->ent = ENTITYNUM_NONE;
    return 0;
}
// The entity number is dropped and 0 passed on, which changes nothing since BotTrace ignores it,
// as it does the mask.
int BotEntityTrace(bsp_trace_s *trace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end, int, int mask) {
    return BotTrace(trace, start, mins, maxs, end, 0, mask);
}
int BotPointContents(vec3_t) { return 0; }
int BotInPVS(vec3_t, vec3_t) { return 1; }
char *BotEntityData() {
    static char empty[] = "";
    return empty;
}
// A model has no extent here. The origin pointer may be null and is then skipped, while mins and
// maxs are written unconditionally.
void BotModelBox(int, vec3_t, vec3_t mins, vec3_t maxs, vec3_t origin) {
    VectorClear(mins);
    VectorClear(maxs);
    if (origin) VectorClear(origin);
}
void BotClientCommand(int, char *) {}
void *BotGetMemory(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
void BotFreeMemory(void *p) { Z_Free(p); }
// A fixed 8 MiB (0x800000), whatever the zone really has left.
int BotAvailableMemory() { return 0x800000; }
// Hunk blocks are ordinary zone blocks, noted in g_hunkBlocks so that ClearBotHunk can free them
// later. A failed allocation is handed back as null and not noted.
void *BotHunkAlloc(int size) {
    void *block = Z_Malloc(size, TAG_BOTLIB, ktrue);
    if (block) g_hunkBlocks.push_back(block);
    return block;
}
int BotSeek(fileHandle_t f, long offset, int origin) { return FS_Seek(f, offset, origin); }
int BotDebugLineCreate() { return 0; }
void BotDebugLineDelete(int) {}
void BotDebugLineShow(int, vec3_t, vec3_t, int) {}
int BotDebugPolygonCreate(int, int, vec3_t *) { return 0; }
void BotDebugPolygonDelete(int) {}

}  // namespace

// Later calls return the same table without touching the filesystem or the hunk list.
botlib_export_s *StartBotLibrary() {
    static botlib_export_s *api;
    if (api) return api;
    StartFilesystem();
    // These need the base directory from StartFilesystem, and the parent comes before its child.
    // WriteGameFile creates no directories, so without them writing a bot file would abort.
    mkdir((BaseDir() + "/base/botfiles").c_str(), 0755);
    mkdir((BaseDir() + "/base/botfiles/bots").c_str(), 0755);
    botlib_import_s import;
    // Any import that is not assigned below stays null.
    memset(&import, 0, sizeof(import));
    import.Print = BotPrint;
    import.Trace = BotTrace;
    import.EntityTrace = BotEntityTrace;
    import.PointContents = BotPointContents;
    import.inPVS = BotInPVS;
    import.BSPEntityData = BotEntityData;
    import.BSPModelMinsMaxsOrigin = BotModelBox;
    import.BotClientCommand = BotClientCommand;
    import.GetMemory = BotGetMemory;
    import.FreeMemory = BotFreeMemory;
    import.AvailableMemory = BotAvailableMemory;
    import.HunkAlloc = BotHunkAlloc;
    import.FS_FOpenFile = FS_FOpenFileByMode;
    import.FS_Read = FS_Read;
    import.FS_Write = FS_Write;
    import.FS_FCloseFile = FS_FCloseFile;
    import.FS_Seek = BotSeek;
    import.DebugLineCreate = BotDebugLineCreate;
    import.DebugLineDelete = BotDebugLineDelete;
    import.DebugLineShow = BotDebugLineShow;
    import.DebugPolygonCreate = BotDebugPolygonCreate;
    import.DebugPolygonDelete = BotDebugPolygonDelete;
    api = GetBotLibAPI(BOTLIB_API_VERSION, &import);
    if (!api) abort();
    // Only the pointers are dropped, not the blocks. Were they kept, the first ClearBotHunk would
    // free start-up memory from under the running library.
    g_hunkBlocks.clear();
    return api;
}

// The list is emptied after freeing, so a second call in a row frees nothing twice.
void ClearBotHunk() {
    for (void *block : g_hunkBlocks) Z_Free(block);
    g_hunkBlocks.clear();
}

}  // namespace fuzz
