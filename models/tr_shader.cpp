// The shader registry: named shaders by handle, a name hash, and the table
// sorted by drawing order. On this server no script text is loaded, so every
// shader is a bare default shader that carries only its name (the script
// path is tr_shader_script.cpp).
#include <cctype>

#include <cstring>

#include "models/tr_local.h"

namespace {

// Must stay a power of two, because R_ShaderNameHash picks the bucket with the mask size - 1.
#define SHADER_HASH_SIZE 1024
#define SHADER_TEXT_HASH_SIZE 2048
#define SORT_OPAQUE 3.0f
#define SORT_DECAL 4.0f
#define SORT_SEE_THROUGH 5.0f
#define SORT_ENVIRONMENT 2.0f
#define SORT_FOG 12.0f

// Chain heads. Records are linked through their next field, newest first, and one name may appear
// several times with different lightmaps or styles.
shaderRecord_s *hashTable[SHADER_HASH_SIZE];
// The shader-script text by name; nothing on this server fills it.
char **shaderTextHashTable[SHADER_TEXT_HASH_SIZE];

}  // namespace

// Settles the sort, copies the build area into hunk memory and enters the record in the tables.
// The sort steps depend on their order: R_FinishStages picks a sort only while it is still 0, so
// sky and decal come before it and the opaque fallback after it.
shaderRecord_s *FinishShader(shaderBuild_s &build) {
    if (build.shader.sky) build.shader.sort = SORT_ENVIRONMENT;
    if (build.shader.polygonOffset && build.shader.sort == 0.0f) build.shader.sort = SORT_DECAL;

    bool hasLightmapStage = false;
    int numStages = R_FinishStages(build, &hasLightmapStage);
    if (build.shader.sort == 0.0f) build.shader.sort = SORT_OPAQUE;
    bool hasLightmap = false;
    for (int i = 0; i < 4; i++)
        if (build.shader.lightmapIndex[i] >= 0) hasLightmap = true;
    if (hasLightmap && !hasLightmapStage) {
        Com_DPrintf("WARNING: shader '%s' has lightmap but no lightmap stage!\n", build.shader.name);
        memcpy(build.shader.lightmapIndex, lightmapsNone, sizeof(build.shader.lightmapIndex));
        memcpy(build.shader.styles, stylesDefault, sizeof(build.shader.styles));
    }
    // Replaces whatever sort was settled above: a bare default shader goes from 0 to 3 and then to
    // 12 here.
    if (numStages == 0 && !build.shader.sky) build.shader.sort = SORT_FOG;
    build.shader.numUnfoggedPasses = (short)numStages;

    // Tested before the record is allocated or entered, so a full table stays as it is and the
    // caller shares tr.defaultShader.
    if (tr.numShaders == MAX_SHADERS) {
        ri->Printf(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
        return tr.defaultShader;
    }
    shaderRecord_s *newShader = (shaderRecord_s *)ri->Hunk_Alloc(sizeof(shaderRecord_s), h_low);
    *newShader = build.shader;
    if (newShader->noGLFog)
        newShader->fogPass = 0;
    else if (newShader->sort <= SORT_SEE_THROUGH)
        newShader->fogPass = 1;
    else if (newShader->contentFlags & CONTENTFLAG_FOG)
        newShader->fogPass = 2;
    else
        newShader->fogPass = 0;
    int count = tr.numShaders;
    tr.shaders[count] = newShader;
    // The index doubles as the handle that R_GetShaderByHandle looks up, so a record must keep its
    // place in tr.shaders.
    newShader->index = count;
    tr.sortedShaders[count] = newShader;
    newShader->sortedIndex = count;
    tr.numShaders++;

    int allocStages = numStages ? numStages : 1;
    newShader->stages = (shaderStage_s *)ri->Hunk_Alloc(allocStages * (int)sizeof(shaderStage_s), h_low);
    for (int i = 0; i < numStages; i++) {
        shaderStage_s &stage = newShader->stages[i];
        stage = build.stages[i];
        for (textureBundle_s &bundle : stage.bundle) {
            if (!bundle.numTexMods || !bundle.texMods) {
                bundle.texMods = nullptr;
                continue;
            }
            int size = bundle.numTexMods * (int)sizeof(texModInfo_s);
            // The build area is a local variable of callers such as R_FindServerShader, so without
            // this copy the pointer would dangle once they return.
            texModInfo_s *copy = (texModInfo_s *)ri->Hunk_Alloc(size, h_low);
            memcpy(copy, bundle.texMods, (size_t)size);
            bundle.texMods = copy;
        }
    }

    // Sorted insertion: after every shader of equal or lower sort.
    int i = count - 1;
    // With sorts 3, 4 and 12 in the table and a new 4, the 12 moves from slot 2 to 3 and the new
    // shader takes slot 2. Equal sorts thus keep their order of registration.
    for (; i >= 0; i--) {
        if (tr.sortedShaders[i]->sort <= newShader->sort) break;
        tr.sortedShaders[i + 1] = tr.sortedShaders[i];
        tr.sortedShaders[i + 1]->sortedIndex++;
    }
    // When no earlier shader has an equal or lower sort, i ends at -1 and the new one takes slot
    // 0.
    newShader->sortedIndex = i + 1;
    tr.sortedShaders[i + 1] = newShader;

    int hash = R_ShaderNameHash(newShader->name, SHADER_HASH_SIZE);
    newShader->next = hashTable[hash];
    hashTable[hash] = newShader;
    return newShader;
}

// Hashing stops at the first dot and folds case and backslashes, so "A.tga" and "a" share a
// bucket. For "a", 97 * 119 = 11543, 11543 >> 10 = 11, 11543 ^ 11 = 11548, and 11548 & 1023 = 284.
int R_ShaderNameHash(const char *name, int size) {
    int32_t hash = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        char letter = (char)tolower((unsigned char)name[i]);
        if (letter == '.') break;
        if (letter == '\\') letter = '/';
        hash += (int32_t)(signed char)letter * (i + 119);
    }
    hash = hash ^ (hash >> 10) ^ (hash >> 20);
    return hash & (size - 1);
}

// Clears the chain heads alone. The tables in tr are untouched, so older records keep their
// handles but can no longer be found by name.
void R_InitShaders(kboolean) { memset(hashTable, 0, sizeof(hashTable)); }

shaderRecord_s *R_LookupShader(const char *strippedName, const int *lightmapIndex, const byte *styles) {
    int hash = R_ShaderNameHash(strippedName, SHADER_HASH_SIZE);
    for (shaderRecord_s *sh = hashTable[hash]; sh; sh = sh->next) {
        if (K_stricmp(sh->name, strippedName)) continue;
        // A default record matches by name alone and so serves every lightmap set. Other records
        // must agree in all four lightmap indexes and styles.
        if (sh->defaultShader || (!memcmp(sh->lightmapIndex, lightmapIndex, sizeof(sh->lightmapIndex)) &&
                                  !memcmp(sh->styles, styles, sizeof(sh->styles))))
            return sh;
    }
    return nullptr;
}

shaderRecord_s *R_HashedShader(const char *strippedName) {
    for (shaderRecord_s *sh = hashTable[R_ShaderNameHash(strippedName, SHADER_HASH_SIZE)]; sh; sh = sh->next)
        if (!K_stricmp(sh->name, strippedName)) return sh;
    return nullptr;
}

// The three inputs must not point into build.shader, which is cleared before they are read.
void R_BeginShader(shaderBuild_s &build, const char *strippedName, const int *lightmapIndex, const byte *styles) {
    memset(&build.shader, 0, sizeof(build.shader));
    memset(build.stages, 0, sizeof(build.stages));
    memset(build.texMods, 0, sizeof(build.texMods));
    // Only bundle 0 gets room for texture modifiers. The other bundles keep a null pointer, which
    // FinishShader takes as having none.
    for (int i = 0; i < MAX_SHADER_STAGES; i++) build.stages[i].bundle[0].texMods = build.texMods[i];
    build.shader.contentFlags = CONTENTFLAG_SOLID | CONTENTFLAG_OPAQUE;
    K_strncpyz(build.shader.name, strippedName, sizeof(build.shader.name));
    memcpy(build.shader.lightmapIndex, lightmapIndex, sizeof(build.shader.lightmapIndex));
    memcpy(build.shader.styles, styles, sizeof(build.shader.styles));
}

shaderRecord_s *R_FindServerShader(const char *name, const int *lightmapIndex, const byte *styles,
                                   kboolean) {
    if (!name || !name[0]) return tr.defaultShader;
    char strippedName[MAX_KPATH];
    COM_StripExtension(name, strippedName, sizeof(strippedName));
    if (shaderRecord_s *sh = R_LookupShader(strippedName, lightmapIndex, styles)) return sh;
    shaderBuild_s build;
    R_BeginShader(build, strippedName, lightmapIndex, styles);
    // Lets later look-ups of this name with other lightmaps find this record instead of
    // registering another.
    build.shader.defaultShader = 1;
    return FinishShader(build);
}

shaderRecord_s *R_GetShaderByHandle(int hShader) {
    if (hShader < 0 || hShader >= tr.numShaders) {
        ri->Printf(PRINT_ALL, "^3R_GetShaderByHandle: out of range hShader '%d'\n", hShader);
        return tr.defaultShader;
    }
    return tr.shaders[hShader];
}

shaderRecord_s *R_FindShaderByName(const char *name) {
    if (!name || !name[0]) return tr.defaultShader;
    char strippedName[MAX_KPATH];
    COM_StripExtension(name, strippedName, sizeof(strippedName));
    shaderRecord_s *sh = R_HashedShader(strippedName);
    return sh ? sh : tr.defaultShader;
}

// Mended: an index outside the table gives an empty name.
const char *RE_ShaderNameFromIndex(int index) {
    if (index < 0 || index >= tr.numShaders) return "";
    return tr.shaders[index]->name;
}

void KillTheShaderHashTable(void) { memset(shaderTextHashTable, 0, sizeof(shaderTextHashTable)); }

kboolean ShaderHashTableExists(void) { return shaderTextHashTable[0] ? ktrue : kfalse; }
