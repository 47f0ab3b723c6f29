// Zone and hunk memory. Every block is one system allocation: a header
// (marker, tag, size, list links), the data, and a tail marker directly after
// the data. Blocks are linked newest first and accounted per tag; the hunk is
// the zone under TAG_HUNK_MARK1 (before the level mark) and TAG_HUNK_MARK2.
#include "common/common.h"
#include "common/vm.h"
#include "platform/sys_public.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Provides the program's tagged allocator and, on top of it, the hunk, temporary memory and the
// zip reader's allocation hooks. Z_Malloc checks its arguments, allocates, links the block into
// TheZone and updates the totals; Z_Free checks both markers and undoes this through
// Z_ReleaseBlock. Freeing by tag walks the same list, which is how the hunk is cleared.
// Com_InitZoneMemory must run before the first allocation, because it wipes the list and the
// totals. Cvar and command registration is a separate, later step.
constexpr uint32_t ZONE_MAGIC = 0x21436587;
constexpr int HUNK_NOMINAL_SIZE = 0x4000000;  // feeds Hunk_MemoryRemaining only

struct zoneHeader_s {
    uint32_t iMagic;
    uint32_t eTag;
    int32_t iSize;  // data bytes, without header and tail
    zoneHeader_s *pNext;
    zoneHeader_s *pPrev;  // previous block, or the list head record
};
#if defined(__i386__)
static_assert(sizeof(zoneHeader_s) == 20, "zone blocks carry 24 bytes of overhead on i386");
#endif

struct zoneStats_s {
    int iCount;    // blocks in the list
    int iCurrent;  // data bytes in the list
    int iPeak;
    int iSizesPerTag[TAG_COUNT];
    int iCountsPerTag[TAG_COUNT];
};

struct zone_s {
    zoneStats_s Stats;
    zoneHeader_s Header;  // list head; Header.pNext is the newest block
};

zone_s TheZone;
// Tag given to new hunk blocks. Hunk_SetMark switches it and only Hunk_Clear switches it back.
zoneTag_t hunk_tag = TAG_HUNK_MARK1;
cvar_s *com_validateZone;

// A never-freed block outside the list: header, data and tail in one record.
struct staticBlock_s {
    zoneHeader_s Header;
    char data[8];
};

// Size must be 0 or 2: the tail is written at offset 0 or 2, and TailOf looks for it at data +
// iSize. The null links are never followed, because TAG_STATIC keeps these blocks away from
// Z_ReleaseBlock.
constexpr staticBlock_s StaticBlock(int size, char c) {
    staticBlock_s b{{ZONE_MAGIC, TAG_STATIC, size, nullptr, nullptr}, {}};
    int at = 0;
    if (size) {
        b.data[0] = c;
        b.data[1] = 0;
        at = 2;
    }
    // The tail marker, little-endian, right after the data.
    for (int i = 0; i < 4; i++) b.data[at + i] = (char)((ZONE_MAGIC >> (8 * i)) & 0xff);
    return b;
}

staticBlock_s gZeroMalloc = StaticBlock(0, 0);
staticBlock_s gEmptyString = StaticBlock(2, 0);
staticBlock_s gNumberString[10] = {
    StaticBlock(2, '0'), StaticBlock(2, '1'), StaticBlock(2, '2'), StaticBlock(2, '3'),
    StaticBlock(2, '4'), StaticBlock(2, '5'), StaticBlock(2, '6'), StaticBlock(2, '7'),
    StaticBlock(2, '8'), StaticBlock(2, '9'),
};

const char *const psTagStrings[TAG_COUNT + 1] = {
    "ALL", "BOTLIB", "CLIENTS", "BOTGAME", "DOWNLOAD", "GENERAL", "CLIPBOARD",
    "SND_MP3STREAMHDR", "SND_DYNAMICMUSIC", "BSP_DISKIMAGE", "VM", "SPECIAL_MEM_TEST",
    "HUNK_MARK1", "HUNK_MARK2", "EVENT", "FILESYS", "MORROW2", "MORROW2_GORE",
    "LISTFILES", "AMBIENTSET", "STATIC", "SMALL", "MODEL_MD3", "MODEL_MRM", "MODEL_MRA",
    "SKARN", "SKARN2", "SKARN3", "SKARN4", "SKARN5", "SHADERTEXT", "SND_RAWDATA",
    "TEMP_WORKSPACE", "TEMP_PNG", "TEXTPOOL", "IMAGE_T", "INFLATE", "DEFLATE", "BSP",
    "GRIDMESH", "POINTCACHE", "TERRAIN", "R_TERRAIN", "RESAMPLE", "CM_TERRAIN",
    "CM_TERRAIN_TEMP", "TEMP_IMAGE", "VM_ALLOCATED", "TEMP_HUNKALLOC", "AVI", "MINIZIP",
    "COUNT",
};
static_assert(sizeof(psTagStrings) / sizeof(psTagStrings[0]) == TAG_COUNT + 1,
              "one name per zone tag");

// Must accept any value, since Z_Malloc names the tag in its negative-size message before it has
// checked the tag's range.
const char *TagName(uint32_t tag) { return tag < TAG_COUNT ? psTagStrings[tag] : "UNKNOWN"; }

// Steps back one header from the data pointer. This also works for staticBlock_s, where data
// directly follows the header.
zoneHeader_s *HeaderOf(void *pvAddress) { return (zoneHeader_s *)pvAddress - 1; }
char *DataOf(zoneHeader_s *h) { return (char *)(h + 1); }

uint32_t TailOf(zoneHeader_s *h) {
    uint32_t tail;
    memcpy(&tail, DataOf(h) + h->iSize, sizeof(tail));  // unaligned when the size is not a multiple of 4
    return tail;
}

// False until Com_InitZoneMemoryVars has fetched the cvar, so allocations made before that are not
// validated.
bool ValidateZone() { return com_validateZone && com_validateZone->integer; }

void Z_CheckBlock(zoneHeader_s *h) {
    if (h->iMagic != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_Validate(): Corrupt zone header!");
    if (TailOf(h) != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_Validate(): Corrupt zone tail!");
}

// Unlinks, accounts for and frees one listed block. The totals are reduced by the block's current
// tag and size, so both must match what was added for it. iPeak stays as it is.
void Z_ReleaseBlock(zoneHeader_s *h) {
    TheZone.Stats.iSizesPerTag[h->eTag] -= h->iSize;
    TheZone.Stats.iCountsPerTag[h->eTag]--;
    TheZone.Stats.iCurrent -= h->iSize;
    TheZone.Stats.iCount--;
    // pPrev needs no null test: the newest block points back to the list head record. Only the
    // oldest block has a null pNext.
    h->pPrev->pNext = h->pNext;
    if (h->pNext) h->pNext->pPrev = h->pPrev;
    free(h);
}

// Frees every block of one tag (all blocks for TAG_ALL); static blocks are
// never in the list.
void Z_FreeTag(zoneTag_t eTag) {
    zoneHeader_s *h = TheZone.Header.pNext;
    while (h) {
        // Saved first, because releasing h frees the memory that holds its link.
        zoneHeader_s *next = h->pNext;
        if (eTag == TAG_ALL || h->eTag == (uint32_t)eTag) Z_ReleaseBlock(h);
        h = next;
    }
}

void Z_Stats_f(void) {
    Com_Printf("\nThe zone is using %d bytes (%.2fMB) in %d memory blocks\n", TheZone.Stats.iCurrent,
               (float)TheZone.Stats.iCurrent / 1024.0f / 1024.0f, TheZone.Stats.iCount);
    Com_Printf("The zone peaked at %d bytes (%.2fMB)\n", TheZone.Stats.iPeak,
               (float)TheZone.Stats.iPeak / 1024.0f / 1024.0f);
}

void Z_Details_f(void) {
    const char *dashes = "---------------------------------------------------------------------------";
    Com_Printf("%s\n", dashes);
    Com_Printf("%20s %9s\n", "Zone Tag", "Bytes");
    Com_Printf("%20s %9s\n", "--------", "-----");
    for (int i = 0; i < TAG_COUNT; i++) {
        int blocks = TheZone.Stats.iCountsPerTag[i];
        // Skips unused tags and also keeps the average below from dividing by zero.
        if (!blocks) continue;
        int bytes = TheZone.Stats.iSizesPerTag[i];
        float mb = (float)bytes / 1024.0f / 1024.0f;
        // Splits the megabytes into two integers for printing: 1572864 bytes is 1.5, giving whole
        // 1 and hundredths 50, shown as 1.50MB.
        int whole = (int)mb;
        int hundredths = (int)((mb - (float)whole) * 100.0f);
        Com_Printf("%20s %9d (%2d.%02dMB) in %6d blocks (%9d average)\n", psTagStrings[i], bytes, whole,
                   hundredths, blocks, bytes / blocks);
    }
    Com_Printf("%s\n", dashes);
    Z_Stats_f();
}

const cmdList_s zoneCommands[] = {
    {"zone_stats", "Prints out zone memory stats", Z_Stats_f, nullptr},
    {"zone_details", "Prints out full detailed zone memory info", Z_Details_f, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// ---- hooks of the owners above ----

namespace {
// A hook list filled once per process by a handful of registrants.
template <class Hook> struct memHooks_s {
    static const int MAX_HOOKS = 8;
    Hook hooks[MAX_HOOKS];
    int count;

    // Adding the same hook again does nothing, so it runs once per round. Hooks run in the order
    // they were added, and a ninth different one is a fatal error.
    void Add(Hook hook, const char *kind) {
        for (int i = 0; i < count; i++)
            if (hooks[i] == hook) return;
        if (count == MAX_HOOKS) Com_Error(ERROR_FATAL, "%s: too many hooks", kind);
        hooks[count++] = hook;
    }
};
}  // namespace

static memHooks_s<zoneReleaseHook_t> zoneReleaseHooks;
static memHooks_s<hunkClearHook_t> hunkClearHooks[2];

void Z_AddReleaseHook(zoneReleaseHook_t hook) { zoneReleaseHooks.Add(hook, "Z_AddReleaseHook"); }

void Hunk_AddClearHook(hunkClearPhase_t phase, hunkClearHook_t hook) {
    // The unsigned cast turns a negative phase into a large value, so one comparison covers both
    // ends of the range.
    if ((unsigned)phase > HUNK_CLEAR_AFTER_FREE) Com_Error(ERROR_FATAL, "Hunk_AddClearHook: bad phase %d", (int)phase);
    hunkClearHooks[phase].Add(hook, "Hunk_AddClearHook");
}

// Out of memory: the first release hook that frees something ends the round.
static kboolean Z_ReleaseForRetry(void) {
    for (int i = 0; i < zoneReleaseHooks.count; i++)
        if (zoneReleaseHooks.hooks[i]()) return ktrue;
    return kfalse;
}

static void Hunk_RunClearHooks(hunkClearPhase_t phase) {
    for (int i = 0; i < hunkClearHooks[phase].count; i++) hunkClearHooks[phase].hooks[i]();
}

// Returns a block filled with zeros if bZeroit is set, and uninitialised otherwise. Running out of
// memory is a fatal error, not a null result, and the last parameter is ignored.
void *Z_Malloc(int iSize, zoneTag_t eTag, kboolean bZeroit, int) {
    if (iSize < 0) Com_Error(ERROR_FATAL, "Z_Malloc(): Negative size %d (TAG_%s) !!!!!\n", iSize, TagName(eTag));
    if ((uint32_t)eTag >= TAG_COUNT) Com_Error(ERROR_FATAL, "Z_Malloc(): Bad tag %d !!!!!\n", (int)eTag);
    // Zero-size requests all share one static block. It has no usable bytes, and Z_Free leaves it
    // alone.
    if (!iSize) return gZeroMalloc.data;

    // The cast comes before the additions so that a size near the int limit does not overflow. On
    // i386 a request for 10 bytes allocates 10 + 20 + 4 = 34.
    size_t total = (size_t)iSize + sizeof(zoneHeader_s) + sizeof(uint32_t);
    zoneHeader_s *h;
    for (;;) {
        h = (zoneHeader_s *)(bZeroit ? calloc(1, total) : malloc(total));
        // Out of memory: the release hooks (the collision model's cached map
        // image first) free what they can; try again after a pause.
        if (h || !Z_ReleaseForRetry()) break;
        Sys_Sleep(1000);
    }
    if (!h) {
        Com_Printf("^1Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", iSize, TagName(eTag));
        Z_Details_f();
        Com_Error(ERROR_FATAL, "(Repeat): Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", iSize,
                  TagName(eTag));
    }

    h->iMagic = ZONE_MAGIC;
    h->eTag = eTag;
    h->iSize = iSize;
    // New blocks go in right behind the head record, so only the former newest block, if there is
    // one, needs its back link changed.
    h->pPrev = &TheZone.Header;
    h->pNext = TheZone.Header.pNext;
    if (h->pNext) h->pNext->pPrev = h;
    TheZone.Header.pNext = h;
    memcpy(DataOf(h) + iSize, &ZONE_MAGIC, sizeof(ZONE_MAGIC));

    TheZone.Stats.iCount++;
    TheZone.Stats.iCurrent += iSize;
    TheZone.Stats.iSizesPerTag[eTag] += iSize;
    TheZone.Stats.iCountsPerTag[eTag]++;
    if (TheZone.Stats.iCurrent > TheZone.Stats.iPeak) TheZone.Stats.iPeak = TheZone.Stats.iCurrent;

    if (ValidateZone()) Z_Validate();
    return DataOf(h);
}

void *S_Malloc(int iSize) { return Z_Malloc(iSize, TAG_SMALL, kfalse); }

// Accepts null and the shared static blocks, doing nothing for either. Any other pointer must be
// the exact data address of a live block, since the header is read just before it.
void Z_Free(void *ptr) {
    if (!ptr) return;
    zoneHeader_s *h = HeaderOf(ptr);
    if (h->eTag == TAG_STATIC) return;
    if (h->iMagic != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_Free(): Corrupt zone header!");
    // A damaged tail means something wrote past the end of the data. It is checked before the
    // block is unlinked, while iSize still locates the marker.
    if (TailOf(h) != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_Free(): Corrupt zone tail!");
    Z_ReleaseBlock(h);
}

// Gives the size that was requested, without header or tail, and 0 for static blocks. Unlike
// Z_Free it does not accept null.
int Z_Size(void *pvAddress) {
    zoneHeader_s *h = HeaderOf(pvAddress);
    if (h->iMagic != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_Size(): Not a valid zone header!");
    return h->eTag == TAG_STATIC ? 0 : h->iSize;
}

// Moves a block to another tag without copying it, so that later frees by tag treat it as the new
// kind. Its bytes and count move between the per-tag totals; the overall totals stay the same.
// Static blocks and out-of-range tags are left unchanged without a message.
void Z_MorphMallocTag(void *pvAddress, zoneTag_t eDesiredTag) {
    zoneHeader_s *h = HeaderOf(pvAddress);
    if (h->iMagic != ZONE_MAGIC) Com_Error(ERROR_FATAL, "Z_MorphMallocTag(): Not a valid zone header!");
    if (h->eTag == TAG_STATIC || (uint32_t)eDesiredTag >= TAG_COUNT) return;
    TheZone.Stats.iSizesPerTag[h->eTag] -= h->iSize;
    TheZone.Stats.iCountsPerTag[h->eTag]--;
    h->eTag = eDesiredTag;
    TheZone.Stats.iSizesPerTag[h->eTag] += h->iSize;
    TheZone.Stats.iCountsPerTag[h->eTag]++;
}

int Z_MemSize(zoneTag_t eTag) {
    return (uint32_t)eTag < TAG_COUNT ? TheZone.Stats.iSizesPerTag[eTag] : 0;
}

void Z_TagFree(zoneTag_t eTag) { Z_FreeTag(eTag); }

void Z_Validate(void) {
    if (!ValidateZone()) return;
    // Visits every listed block, and Z_Malloc calls this after each allocation while the cvar is
    // on, so the cost grows with the number of live blocks.
    for (zoneHeader_s *h = TheZone.Header.pNext; h; h = h->pNext) Z_CheckBlock(h);
}

void Com_TouchMemory(void) {
    bool check = ValidateZone();
    for (zoneHeader_s *h = TheZone.Header.pNext; h; h = h->pNext)
        if (check) Z_CheckBlock(h);
}

// The result may be shared, so callers must not write to it. An empty string and single digits
// come from static blocks: "7" gives gNumberString[7], while "42" allocates 3 bytes under
// TAG_SMALL. Either kind can be passed to Z_Free.
char *CopyString(const char *in) {
    if (!in[0]) return gEmptyString.data;
    if (in[0] >= '0' && in[0] <= '9' && !in[1]) return gNumberString[in[0] - '0'].data;
    size_t len = strlen(in) + 1;
    char *out = (char *)S_Malloc((int)len);
    memcpy(out, in, len);
    return out;
}

void Com_InitZoneMemory(void) {
    memset(&TheZone, 0, sizeof(TheZone));
    TheZone.Header.iMagic = ZONE_MAGIC;
}

void Com_InitZoneMemoryVars(void) {
    com_validateZone = Cvar_Get("com_validateZone", "0", 0);
    for (const cmdList_s *c = zoneCommands; c->name; c++) Cmd_AddCommand(c->name, c->func, c->description);
}

void Com_ShutdownZoneMemory(void) {
    for (const cmdList_s *c = zoneCommands; c->name; c++) Cmd_RemoveCommand(c->name);
    if (TheZone.Stats.iCount) {
        Com_Printf("Automatically freeing %d blocks making up %d bytes\n", TheZone.Stats.iCount,
                   TheZone.Stats.iCurrent);
        // Frees what is left whatever its tag, so pointers into the zone are invalid afterwards.
        Z_FreeTag(TAG_ALL);
    }
}

// ---- the hunk ----

void *Hunk_Alloc(int size, ha_pref) { return Z_Malloc(size, hunk_tag, ktrue); }
void Hunk_SetMark(void) { hunk_tag = TAG_HUNK_MARK2; }
kboolean Hunk_CheckMark(void) { return hunk_tag == TAG_HUNK_MARK2 ? ktrue : kfalse; }
kboolean Com_TheHunkMarkHasBeenMade(void) { return Hunk_CheckMark(); }
// Frees only what was allocated after the mark. The mark stays set, so new hunk blocks still count
// as after it.
void Hunk_ClearToMark(void) { Z_FreeTag(TAG_HUNK_MARK2); }

// The game module's memory is hunk memory, so it is shut down first (a
// BEFORE_FREE hook).
void Hunk_Clear(void) {
    Hunk_RunClearHooks(HUNK_CLEAR_BEFORE_FREE);
    // Reset before the AFTER_FREE hooks run, so hunk memory they allocate belongs to the part
    // before the mark.
    hunk_tag = TAG_HUNK_MARK1;
    Z_FreeTag(TAG_HUNK_MARK1);
    Z_FreeTag(TAG_HUNK_MARK2);
    Hunk_RunClearHooks(HUNK_CLEAR_AFTER_FREE);
    // Module records carry TAG_VM, so the two frees above do not touch them; this unloads the
    // modules and empties their slots.
    VM_Clear();
}

void Com_InitHunkMemory(void) { Hunk_Clear(); }

// Frees the hunk blocks alone: no clear hooks run, no modules are unloaded and the mark is not
// reset.
void Com_ShutdownHunkMemory(void) {
    Z_FreeTag(TAG_HUNK_MARK1);
    Z_FreeTag(TAG_HUNK_MARK2);
}

int Hunk_MemoryRemaining(void) {
    // A calculated figure that Hunk_Alloc never consults. With 1048576 bytes in use it reports
    // 67108864 - 1048576 = 66060288.
    return HUNK_NOMINAL_SIZE - (Z_MemSize(TAG_HUNK_MARK1) + Z_MemSize(TAG_HUNK_MARK2));
}

// Not zeroed, unlike Hunk_Alloc. The separate tag means Hunk_Clear leaves these blocks alone; they
// go one by one or all together through Hunk_ClearTempMemory.
void *Hunk_AllocateTempMemory(int size) { return Z_Malloc(size, TAG_TEMP_HUNKALLOC, kfalse); }
void Hunk_FreeTempMemory(void *buf) { Z_Free(buf); }
void Hunk_ClearTempMemory(void) { Z_FreeTag(TAG_TEMP_HUNKALLOC); }

// ---- allocator hooks of the zip reader ----

extern "C" void *corvane_minizip_malloc(size_t size) {
    return Z_Malloc((int)size, TAG_MINIZIP, kfalse);
}

// Must be paired with corvane_minizip_malloc: the pointer lies behind a zone header, so the system
// free cannot take it.
extern "C" void corvane_minizip_free(void *ptr) { Z_Free(ptr); }
