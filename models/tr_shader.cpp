// The shader registry: named shaders by handle, a name hash, and the table
// sorted by drawing order. On this server no script text is loaded, so every
// shader is a bare default shader that carries only its name.
#include <cctype>

#include <cstring>

#include "models/tr_local.h"

const int lightmapsNone[4] = {-1, -1, -1, -1};
const int lightmapsFullBright[4] = {-2, -2, -2, -2};
const int lightmapsVertex[4] = {-3, -3, -3, -3};
const int lightmaps2d[4] = {-4, -4, -4, -4};
const byte stylesDefault[4] = {0, 255, 255, 255};

namespace {

#define SHADER_HASH_SIZE 1024
#define SHADER_TEXT_HASH_SIZE 2048
#define MAX_SHADER_STAGES 8
#define SORT_OPAQUE 3.0f
#define SORT_DECAL 4.0f
#define SORT_SEE_THROUGH 5.0f
#define SORT_ENVIRONMENT 2.0f
#define SORT_FOG 12.0f

shaderRecord_s *hashTable[SHADER_HASH_SIZE];
// The shader-script text by name; nothing on this server fills it.
char **shaderTextHashTable[SHADER_TEXT_HASH_SIZE];

// The build area of the shader being created.
shaderRecord_s shader;
shaderStage_s stages[MAX_SHADER_STAGES];

shaderRecord_s *FinishShader(void) {
    if (shader.sky) shader.sort = SORT_ENVIRONMENT;
    if (shader.polygonOffset && shader.sort == 0.0f) shader.sort = SORT_DECAL;
    if (shader.sort == 0.0f) shader.sort = SORT_OPAQUE;

    int numStages = 0;
    while (numStages < MAX_SHADER_STAGES && stages[numStages].active) numStages++;
    bool hasLightmap = false;
    for (int i = 0; i < 4; i++)
        if (shader.lightmapIndex[i] >= 0) hasLightmap = true;
    if (hasLightmap) {
        // Stage processing belongs to the script path; a shader without
        // stages has no lightmap stage.
        Com_DPrintf("WARNING: shader '%s' has lightmap but no lightmap stage!\n", shader.name);
        memcpy(shader.lightmapIndex, lightmapsNone, sizeof(shader.lightmapIndex));
        memcpy(shader.styles, stylesDefault, sizeof(shader.styles));
    }
    if (numStages == 0 && !shader.sky) shader.sort = SORT_FOG;
    shader.numUnfoggedPasses = (short)numStages;

    if (tr.numShaders == MAX_SHADERS) {
        ri->Printf(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
        return tr.defaultShader;
    }
    shaderRecord_s *newShader = (shaderRecord_s *)ri->Hunk_Alloc(sizeof(shaderRecord_s), h_low);
    *newShader = shader;
    if (newShader->sort <= SORT_SEE_THROUGH)
        newShader->fogPass = 1;
    else if (newShader->contentFlags & CONTENTFLAG_FOG)
        newShader->fogPass = 2;
    else
        newShader->fogPass = 0;
    int count = tr.numShaders;
    tr.shaders[count] = newShader;
    newShader->index = count;
    tr.sortedShaders[count] = newShader;
    newShader->sortedIndex = count;
    tr.numShaders++;

    int allocStages = numStages ? numStages : 1;
    newShader->stages = (shaderStage_s *)ri->Hunk_Alloc(allocStages * (int)sizeof(shaderStage_s), h_low);
    for (int i = 0; i < numStages; i++) newShader->stages[i] = stages[i];

    // Sorted insertion: after every shader of equal or lower sort.
    int i = count - 1;
    for (; i >= 0; i--) {
        if (tr.sortedShaders[i]->sort <= newShader->sort) break;
        tr.sortedShaders[i + 1] = tr.sortedShaders[i];
        tr.sortedShaders[i + 1]->sortedIndex++;
    }
    newShader->sortedIndex = i + 1;
    tr.sortedShaders[i + 1] = newShader;

    int hash = R_ShaderNameHash(newShader->name, SHADER_HASH_SIZE);
    newShader->next = hashTable[hash];
    hashTable[hash] = newShader;
    return newShader;
}

}  // namespace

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

void R_InitShaders(kboolean) { memset(hashTable, 0, sizeof(hashTable)); }

shaderRecord_s *R_FindServerShader(const char *name, const int *lightmapIndex, const byte *styles,
                                   kboolean) {
    if (!name || !name[0]) return tr.defaultShader;
    char strippedName[MAX_KPATH];
    COM_StripExtension(name, strippedName, sizeof(strippedName));
    int hash = R_ShaderNameHash(strippedName, SHADER_HASH_SIZE);
    for (shaderRecord_s *sh = hashTable[hash]; sh; sh = sh->next) {
        if (K_stricmp(sh->name, strippedName)) continue;
        if (sh->defaultShader || (!memcmp(sh->lightmapIndex, lightmapIndex, sizeof(sh->lightmapIndex)) &&
                                  !memcmp(sh->styles, styles, sizeof(sh->styles))))
            return sh;
    }
    memset(&shader, 0, sizeof(shader));
    memset(stages, 0, sizeof(stages));
    shader.contentFlags = CONTENTFLAG_SOLID | CONTENTFLAG_OPAQUE;
    K_strncpyz(shader.name, strippedName, sizeof(shader.name));
    memcpy(shader.lightmapIndex, lightmapIndex, sizeof(shader.lightmapIndex));
    memcpy(shader.styles, styles, sizeof(shader.styles));
    shader.defaultShader = 1;
    return FinishShader();
}

// No shader script text is ever loaded on this server, so the script lookup
// finds no text and builds the same bare shader as the server lookup.
shaderRecord_s *R_FindShader(const char *name, const int *lightmapIndex, const byte *styles,
                             kboolean mipRawImage) {
    return R_FindServerShader(name, lightmapIndex, styles, mipRawImage);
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
    for (shaderRecord_s *sh = hashTable[R_ShaderNameHash(strippedName, SHADER_HASH_SIZE)]; sh; sh = sh->next)
        if (!K_stricmp(sh->name, strippedName)) return sh;
    return tr.defaultShader;
}

// Mended: an index outside the table gives an empty name.
const char *RE_ShaderNameFromIndex(int index) {
    if (index < 0 || index >= tr.numShaders) return "";
    return tr.shaders[index]->name;
}

void KillTheShaderHashTable(void) { memset(shaderTextHashTable, 0, sizeof(shaderTextHashTable)); }

kboolean ShaderHashTableExists(void) { return shaderTextHashTable[0] ? ktrue : kfalse; }
