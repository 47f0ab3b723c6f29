// Zone and hunk memory. (Minimal working form; completed by the process spine.)
#include "common/common.h"

#include <cstdlib>
#include <cstring>

void *Z_Malloc(int iSize, zoneTag_t, kboolean bZeroit, int) {
    void *p = malloc(iSize > 0 ? iSize : 1);
    if (!p) Com_Error(ERROR_FATAL, "Z_Malloc: out of memory");
    if (bZeroit) memset(p, 0, iSize > 0 ? iSize : 1);
    return p;
}
void *S_Malloc(int iSize) { return Z_Malloc(iSize, TAG_SMALL, kfalse); }
void Z_Free(void *ptr) { free(ptr); }
char *CopyString(const char *in) {
    char *out = (char *)Z_Malloc((int)strlen(in) + 1, TAG_SMALL, kfalse);
    strcpy(out, in);
    return out;
}
void *Hunk_Alloc(int size, ha_pref) { return Z_Malloc(size, TAG_HUNK_MARK1, ktrue); }
void *Hunk_AllocateTempMemory(int size) { return Z_Malloc(size, TAG_TEMP_HUNKALLOC, kfalse); }
void Hunk_FreeTempMemory(void *buf) { Z_Free(buf); }
