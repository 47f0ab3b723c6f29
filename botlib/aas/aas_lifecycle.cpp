// The area world's life cycle: set-up and shutdown, map load, and the start
// of each frame, which spreads the reachability calculation over frames and
// then computes clusters, rewrites the area file when asked and sets up
// routing.
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "botlib/base/lib_local.h"

#include <climits>
#include <cstdarg>
#include <cstring>

aas_world_s aasworld;

static libvar_s *saveroutingcache;

void AAS_Error(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    BotImport().Print(BOTPRINT_FATAL, "%s", text);
}

int AAS_Loaded(void) { return aasworld.loaded; }
int AAS_Initialized(void) { return aasworld.initialized; }
float AAS_Time(void) { return aasworld.time; }
int AAS_NumAreas(void) { return aasworld.areas.count; }
int AAS_MaxEntities(void) { return aasworld.entities.count; }

void AAS_SetInitialized(void) {
    aasworld.initialized = ktrue;
    BotImport().Print(BOTPRINT_MESSAGE, "AAS initialized.\n");
}

// Clusters, the optional rewrite of the area file, then routing.
static void AAS_FinishInit(void) {
    AAS_InitClustering();
    if (aasworld.savefile || (int)LibVarGetValue("forcewrite")) {
        if ((int)LibVarValue("aasoptimize", "0")) AAS_Optimize();
        if (AAS_WriteAASFile(aasworld.filename)) {
            BotImport().Print(BOTPRINT_MESSAGE, "%s written successfully\n", aasworld.filename);
        } else {
            BotImport().Print(BOTPRINT_ERROR, "couldn't write %s\n", aasworld.filename);
        }
    }
    AAS_InitRouting();
    AAS_SetInitialized();
}

int AAS_ContinueInit(float time) {
    if (!aasworld.loaded || aasworld.initialized) return 0;
    if (AAS_ContinueInitReachability(time)) return 0;
    AAS_FinishInit();
    return 0;
}

// Runs a developer report named by a library variable, then resets it.
static void AAS_DeveloperReport(const char *var_name, void (*report)(void)) {
    if (!LibVarGetValue(var_name)) return;
    report();
    LibVarSet(var_name, "0");
}

int AAS_StartFrame(float time) {
    aasworld.time = time;
    AAS_UnlinkInvalidEntities();
    AAS_InvalidateEntities();
    AAS_ContinueInit(time);
    aasworld.frameroutingupdates = 0;
    if (BotLibGlobals().developer) {
        AAS_DeveloperReport("showcacheupdates", AAS_RoutingInfo);
        AAS_DeveloperReport("showmemoryusage", PrintUsedMemorySize);
        AAS_DeveloperReport("memorydump", PrintMemoryLabels);
    }
    // The route cache is written only from routing data that exists: until
    // the world is initialised (map load frees the caches) the request waits.
    if (saveroutingcache && saveroutingcache->value && aasworld.initialized) {
        AAS_WriteRouteCache();
        LibVarSet("saveroutingcache", "0");
    }
    aasworld.numframes++;
    return BOTLIBERR_NOERROR;
}

int AAS_LoadFiles(const char *mapname) {
    K_strncpyz(aasworld.mapname, mapname, sizeof(aasworld.mapname));
    AAS_ResetEntityLinks();
    AAS_LoadBSPFile();
    char aasfile[64];
    snprintf(aasfile, sizeof(aasfile), "maps/%s.aas", mapname);
    const int errnum = AAS_LoadAASFile(aasfile);
    if (errnum != BOTLIBERR_NOERROR) return errnum;
    BotImport().Print(BOTPRINT_MESSAGE, "loaded %s\n", aasfile);
    K_strncpyz(aasworld.filename, aasfile, sizeof(aasworld.filename));
    return BOTLIBERR_NOERROR;
}

int AAS_LoadMap(const char *mapname) {
    if (!mapname) return 0;
    aasworld.initialized = kfalse;
    AAS_FreeRoutingCaches();
    const int errnum = AAS_LoadFiles(mapname);
    if (errnum != BOTLIBERR_NOERROR) {
        aasworld.loaded = kfalse;
        return errnum;
    }
    AAS_InitSettings();
    AAS_InitAASLinkHeap();
    AAS_InitAASLinkedEntities();
    AAS_InitReachability();
    AAS_InitAlternativeRouting();
    return BOTLIBERR_NOERROR;
}

int AAS_Setup(void) {
    aasworld.maxclients = (int)LibVarValue("maxclients", "128");
    const int maxentities = (int)LibVarValue("maxentities", "1024");
    saveroutingcache = LibVar("saveroutingcache", "0");
    // A hunk block: one left by a set-up that failed may have gone with the
    // hunk since, so it is dropped, never touched.
    aasworld.entities = {};
    if (maxentities > 0 && (size_t)maxentities <= INT_MAX / sizeof(aas_entity_s)) {
        // No array, no entity is valid: a failed block leaves the count 0.
        aasworld.entities.Replace(
            (aas_entity_s *)GetClearedHunkMemory((size_t)maxentities * sizeof(aas_entity_s)), maxentities);
    }
    AAS_InvalidateEntities();
    aasworld.numframes = 0;
    return BOTLIBERR_NOERROR;
}

void AAS_Shutdown(void) {
    AAS_ShutdownAlternativeRouting();
    AAS_ShutdownReachability();
    AAS_DumpBSPData();
    AAS_FreeRoutingCaches();
    AAS_FreeAASLinkHeap();
    AAS_FreeAASLinkedEntities();
    AAS_DumpAASData();
    aasworld.entities.Free();
    memset(&aasworld, 0, sizeof(aasworld));
    saveroutingcache = nullptr;
}
