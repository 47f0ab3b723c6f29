// The memory wrappers: zone and hunk blocks from the import table, each
// behind a 24-byte header whose first word says which kind it is.
#include "botlib/base/lib_local.h"

#include <climits>
#include <cstring>

static constexpr uint32_t MEM_ID = 0x12345678;   // zone block
static constexpr uint32_t HUNK_ID = 0x87654321;  // hunk block
static constexpr size_t MEM_HEADER = 24;

static void *Mark(void *block, uint32_t id) {
    if (!block) return nullptr;
    memcpy(block, &id, sizeof(id));
    return (char *)block + MEM_HEADER;
}

// A size the import's int cannot carry is refused like an exhausted import.
static bool SizeFits(size_t size) { return size <= (size_t)INT_MAX - MEM_HEADER; }

void *GetMemory(size_t size) {
    if (!SizeFits(size)) return nullptr;
    return Mark(BotImport().GetMemory((int)(size + MEM_HEADER)), MEM_ID);
}

void *GetClearedMemory(size_t size) {
    void *ptr = GetMemory(size);
    if (ptr) memset(ptr, 0, size);
    return ptr;
}

void *GetHunkMemory(size_t size) {
    if (!SizeFits(size)) return nullptr;
    return Mark(BotImport().HunkAlloc((int)(size + MEM_HEADER)), HUNK_ID);
}

void *GetClearedHunkMemory(size_t size) {
    void *ptr = GetHunkMemory(size);
    if (ptr) memset(ptr, 0, size);
    return ptr;
}

void FreeMemory(void *ptr) {
    if (!ptr) return;
    char *block = (char *)ptr - MEM_HEADER;
    uint32_t id;
    memcpy(&id, block, sizeof(id));
    if (id == MEM_ID) BotImport().FreeMemory(block);
}

int AvailableMemory(void) { return BotImport().AvailableMemory(); }

void PrintUsedMemorySize(void) {}
void PrintMemoryLabels(void) {}
