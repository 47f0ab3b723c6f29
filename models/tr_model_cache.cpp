// The model file cache: raw MRM, MRA and MD3 images by lower-cased file
// path, kept across levels so that the next level's registrations need not
// read the disk again; dropped at level changes, under memory pressure and
// on pure servers. Created once, lives for the process.
#include <map>
#include <string>
#include <vector>

#include <cstring>

#include "models/tr_local.h"
#include "models/tr_mdx.h"

namespace {

// An entry may exist without an image: a failed read leaves one behind, so test pModelDiskImage
// before using the rest.
struct CachedEndianedModelBinary_s {
    void *pModelDiskImage = nullptr;  // zone memory; null while no image is held
    int iAllocSize = 0;
    // (offset of a shader name inside the image, offset of the int that
    // receives its shader index)
    std::vector<std::pair<int, int>> ShaderRegisterData;
    // Stamped only when an image is adopted or found again by RE_RegisterServerModels_Malloc; -1
    // is below every level number.
    int iLastLevelUsedOn = -1;
    int iPAKFileCheckSum = -1;
};

struct CaseLess {
    bool operator()(const std::string &a, const std::string &b) const { return K_stricmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<std::string, CachedEndianedModelBinary_s, CaseLess> CachedModels_t;

// Null until first needed and again after R_ModelFree, so each user either creates it or checks
// for null.
CachedModels_t *CachedModels;
int giRegisterMedia_CurrentLevel;
char sPrevMapName[MAX_KPATH];

std::string LowerName(const char *name) {
    char buf[MAX_KPATH];
    K_strncpyz(buf, name, sizeof(buf));
    K_strlwr(buf);
    return buf;
}

// Creates an empty entry when the name is absent. The reference stays good while other entries are
// inserted, but not once this one is erased.
CachedEndianedModelBinary_s &Entry(const char *name) {
    if (!CachedModels) CachedModels = new CachedModels_t;
    return (*CachedModels)[LowerName(name)];
}

// Measured from the zone tags rather than by adding up iAllocSize, so it covers whatever is
// allocated under these three tags.
int CachedSize(void) {
    return ri->Z_MemSize(TAG_MODEL_MD3) + ri->Z_MemSize(TAG_MODEL_MRM) + ri->Z_MemSize(TAG_MODEL_MRA);
}

// Frees the entry's image; ktrue when there was one.
kboolean FreeImage(CachedEndianedModelBinary_s &e) {
    if (!e.pModelDiskImage) return kfalse;
    ri->Free(e.pModelDiskImage);
    e.pModelDiskImage = nullptr;
    return ktrue;
}

}  // namespace

// On a hit the caller gets the cache's own image and must not free it. A fresh buffer belongs to
// the caller until RE_RegisterServerModels_Malloc adopts it.
kboolean RE_RegisterModels_GetDiskFile(const char *name, void **ppvBuffer, int *length,
                                       kboolean *pbAlreadyCached) {
    CachedEndianedModelBinary_s &e = Entry(name);
    if (e.pModelDiskImage) {
        *ppvBuffer = e.pModelDiskImage;
        *length = e.iAllocSize;
        *pbAlreadyCached = ktrue;
        return ktrue;
    }
    *pbAlreadyCached = kfalse;
    if (!strcmp(name, FAKE_MRA_NAME)) {
        // A private copy, so that this buffer can be freed or adopted just like one read from
        // disk.
        void *image = ri->Malloc(FAKE_MRA_SIZE, TAG_FILESYS, kfalse, 4);
        memcpy(image, FakeMRAFile(), FAKE_MRA_SIZE);
        *ppvBuffer = image;
        *length = FAKE_MRA_SIZE;
        return ktrue;
    }
    std::string lower = LowerName(name);
    void *buffer = nullptr;
    long len = ri->FS_ReadFile(lower.c_str(), &buffer);
    if (!buffer || len < 0) {
        *ppvBuffer = nullptr;
        return kfalse;
    }
    ri->Printf(PRINT_DEVELOPER, "RE_RegisterModels_GetDiskFile(): Disk-loading \"%s\"\n", lower.c_str());
    *ppvBuffer = buffer;
    *length = (int)len;
    return ktrue;
}

// On a hit both size and the passed buffer are ignored and the held image is returned. Otherwise
// the buffer itself becomes the image, without a copy, so the caller must give up ownership.
void *RE_RegisterServerModels_Malloc(int size, void *pvDiskBufferIfJustLoaded, const char *psModelFileName,
                                     kboolean *pqbAlreadyFound, zoneTag_t eTag) {
    CachedEndianedModelBinary_s &e = Entry(psModelFileName);
    if (e.pModelDiskImage) {
        *pqbAlreadyFound = ktrue;
    } else {
        if (pvDiskBufferIfJustLoaded)
            ri->Z_MorphMallocTag(pvDiskBufferIfJustLoaded, eTag);
        else
            pvDiskBufferIfJustLoaded = ri->Malloc(size, eTag, kfalse, 4);
        e.pModelDiskImage = pvDiskBufferIfJustLoaded;
        e.iAllocSize = size;
        int checksum;
        // The checksum stays at -1 unless the lookup returns 1; the sv_pure pass compares against
        // this value later.
        if (ri->FS_FileIsInPAK(psModelFileName, &checksum) == 1) e.iPAKFileCheckSum = checksum;
        *pqbAlreadyFound = kfalse;
    }
    // Hits are stamped too, which is what keeps a reused image from being dropped as stale at
    // level end.
    e.iLastLevelUsedOn = giRegisterMedia_CurrentLevel;
    return e.pModelDiskImage;
}

void *RE_RegisterModels_Malloc(int size, void *pvDiskBufferIfJustLoaded, const char *psModelFileName,
                               kboolean *pqbAlreadyFound, zoneTag_t eTag) {
    return RE_RegisterServerModels_Malloc(size, pvDiskBufferIfJustLoaded, psModelFileName, pqbAlreadyFound, eTag);
}

// Stored shader requests go with the entry. Pointers into the image dangle afterwards, so the mesh
// loaders null mod->mdxm when they fail.
void RE_RegisterModels_Evict(const char *psModelFileName) {
    if (!CachedModels) return;
    auto it = CachedModels->find(LowerName(psModelFileName));
    if (it == CachedModels->end()) return;
    FreeImage(it->second);
    CachedModels->erase(it);
}

void RE_RegisterModels_StoreShaderRequest(const char *psModelFileName, const char *psShaderName,
                                          const int *piShaderIndexPoke) {
    CachedEndianedModelBinary_s &e = Entry(psModelFileName);
    if (!e.pModelDiskImage) return;
    const char *base = (const char *)e.pModelDiskImage;
    // Offsets survive independently of the image's address: a name 200 bytes in, with its index at
    // 264, is stored as (200, 264). Both pointers must therefore point into the cached image.
    e.ShaderRegisterData.emplace_back((int)(psShaderName - base), (int)((const char *)piShaderIndexPoke - base));
}

void RE_RegisterMedia_LevelLoadBegin(const char *psMapName, ForceReload_e eForceReload) {
    if (!CachedModels) CachedModels = new CachedModels_t;
    if (eForceReload == eForceReload_BSP || eForceReload == eForceReload_MODELS) {
        for (auto &kv : *CachedModels) FreeImage(kv.second);
        CachedModels->clear();
    } else if (ri->Cvar_VariableIntegerValue("sv_pure")) {
        ri->Printf(PRINT_DEVELOPER, "RE_RegisterModels_DumpNonPure():\n");
        for (auto it = CachedModels->begin(); it != CachedModels->end();) {
            int checksum = -1;
            // The built-in skeleton is exempt by name because it comes from memory. Other entries
            // stay only if the file is still found with the checksum recorded at adoption.
            bool keep = !K_stricmp(it->first.c_str(), FAKE_MRA_NAME) ||
                        (ri->FS_FileIsInPAK(it->first.c_str(), &checksum) != -1 &&
                         checksum == it->second.iPAKFileCheckSum);
            if (keep) {
                ++it;
                continue;
            }
            ri->Printf(PRINT_DEVELOPER, "Dumping none pure model \"%s\"", it->first.c_str());
            FreeImage(it->second);
            it = CachedModels->erase(it);
        }
        ri->Printf(PRINT_DEVELOPER, "RE_RegisterModels_DumpNonPure(): Ok\n");
    }
    R_ResetSubBSPCounter();
    // Reloading the same map keeps the level number, so its models still count as in use: at level
    // 3, loading the same name stays at 3 and another name makes it 4.
    if (K_stricmp(psMapName, sPrevMapName)) {
        K_strncpyz(sPrevMapName, psMapName, sizeof(sPrevMapName));
        giRegisterMedia_CurrentLevel++;
    }
}

// Mended: ktrue only when an image was actually freed (an entry without an
// image is forgotten but frees nothing), so the allocator's out-of-memory
// retry does not wait for memory that was never released.
kboolean RE_RegisterModels_LevelLoadEnd(kboolean bDeleteEverythingNotUsedThisLevel) {
    kboolean freed = kfalse;
    ri->Printf(PRINT_DEVELOPER, "^1RE_RegisterModels_LevelLoadEnd():\n");
    // A loader may hold a pointer into a cached image while it registers the skeleton, so nothing
    // may be freed during registration.
    if (R_InsideRegisterModel()) {
        ri->Printf(PRINT_DEVELOPER, "(Inside RE_RegisterModel (z_malloc recovery?), exiting...\n");
        ri->Printf(PRINT_DEVELOPER, "^1RE_RegisterModels_LevelLoadEnd(): Ok\n");
        return kfalse;
    }
    if (CachedModels) {
        // The setting is in megabytes and the zone sizes in bytes: 20 becomes 20971520.
        const int limit = R_SettingInteger(R_Settings().modelpoolmegs, R_MODEL_POOL_MEGS) * 1024 * 1024;
        int size = CachedSize();
        for (auto it = CachedModels->begin(); it != CachedModels->end();) {
            // Without the flag, trimming stops as soon as the pool fits. The walk goes in name
            // order, not by age, so which stale entries survive depends on their names.
            if (!bDeleteEverythingNotUsedThisLevel && size <= limit) break;
            int last = it->second.iLastLevelUsedOn;
            // Stamps are copied from a counter that only rises, so current-level entries are
            // spared in both modes; unstamped ones (-1) are dropped when reached.
            bool drop = bDeleteEverythingNotUsedThisLevel ? last != giRegisterMedia_CurrentLevel
                                                          : last < giRegisterMedia_CurrentLevel;
            if (!drop) {
                ++it;
                continue;
            }
            ri->Printf(PRINT_DEVELOPER, "^1Dumping \"%s\"", it->first.c_str());
            if (FreeImage(it->second)) freed = ktrue;
            it = CachedModels->erase(it);
            // Measured again after each drop, so that the limit test sees the memory just
            // released.
            size = CachedSize();
        }
    }
    ri->Printf(PRINT_DEVELOPER, "^1RE_RegisterModels_LevelLoadEnd(): Ok\n");
    return freed;
}

void RE_RegisterMedia_LevelLoadEnd(void) { RE_RegisterModels_LevelLoadEnd(kfalse); }

int RE_RegisterMedia_GetLevel(void) { return giRegisterMedia_CurrentLevel; }

// Any mod->mdxm or mod->mdxa still pointing at a cached image is invalid after this. The level
// counter and previous map name are kept, and the map is created anew on next use.
void R_ModelFree(void) {
    if (!CachedModels) return;
    for (auto &kv : *CachedModels) FreeImage(kv.second);
    delete CachedModels;
    CachedModels = nullptr;
}

void RE_RegisterModels_Info_f(void) {
    int total = 0, i = 0;
    if (CachedModels) {
        int n = (int)CachedModels->size();
        for (auto &kv : *CachedModels) {
            // Entries without an image are listed too, with 0 bytes.
            ri->Printf(PRINT_ALL, "%d/%d: \"%s\" (%d bytes)", ++i, n, kv.first.c_str(), kv.second.iAllocSize);
            total += kv.second.iAllocSize;
        }
    }
    ri->Printf(PRINT_ALL, "%d bytes total (%.2fMB)\n", total, (float)total / 1024.0f / 1024.0f);
}

// Counts entries, including those that hold no image.
int RE_RegisterModels_CacheSize(void) { return CachedModels ? (int)CachedModels->size() : 0; }

// Uses find rather than Entry, so asking adds nothing. The loaders must ask before adoption, since
// afterwards a fresh image would look cached and skip its check.
kboolean RE_RegisterModels_IsCached(const char *psModelFileName) {
    if (!CachedModels) return kfalse;
    auto it = CachedModels->find(LowerName(psModelFileName));
    return it != CachedModels->end() && it->second.pModelDiskImage ? ktrue : kfalse;
}
