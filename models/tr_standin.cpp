// Stand-in for the model system until it is built: GetRefAPI offers inert
// entries for the slots the server calls.
#include <cstring>

#include "models/tr_public.h"

static void RE_RegisterMedia_LevelLoadBegin(const char *, ForceReload_e) {}
static void R_InitSkins(void) {}
static void R_InitShaders(kboolean) {}
static void R_SVModelInit(void) {}
static void M2API_SetTime(int, int) {}

refapi_s *GetRefAPI(int apiVersion, refimport_s *) {
    static refapi_s re;
    memset(&re, 0, sizeof(re));
    if (apiVersion != REF_API_VERSION) return nullptr;
    re.RegisterMedia_LevelLoadBegin = RE_RegisterMedia_LevelLoadBegin;
    re.InitSkins = R_InitSkins;
    re.InitShaders = R_InitShaders;
    re.SVModelInit = R_SVModelInit;
    re.M2API_SetTime = M2API_SetTime;
    return &re;
}

IHeapAllocator *M2_VertSpaceSingleton(void) { return nullptr; }
