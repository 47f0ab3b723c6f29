// Binding the game module to the server, and the engine services that exist
// only for it: the game data location, the shared block, the siege record,
// the precision timer, brush models, entity text, sub-BSP selection and the
// client services of the import table.
#include "server/sv_game.h"

#include "collision/cm_public.h"
#include "common/cmd.h"
#include "common/vm.h"
#include "filesystem/files.h"
#include "platform/sys_public.h"
#include "scripting/welk.h"
#include "server/sv_clients.h"

#include <cstdlib>
#include <cstring>

// Connects the server to the game module and supplies services the module calls back. Binding
// tries the table interface first and keeps the module's exports in ge; otherwise it loads a
// legacy module into the same gvm pointer. A level start then rewinds the entity text and calls
// GVM_InitGame. What the module registers or selects is kept in sv, where other services read it:
// the active sub-BSP, for example, steers both entity parsing and inline model numbers. Binding
// must come before any call into the game, because those calls dereference gvm without a test.
vm_s *gvm;
gameexport_s *ge;
gameimport_s gi;
float g_svCullDist = -1.0f;
siegePers_s sv_siegePersData;
int bot_enable;

// ---- binding ----

void SV_BindGame(void) {
    char dllName[MAX_OSPATH];
    Com_sprintf(dllName, sizeof(dllName), "%si386.so", vmNames[VM_GAME]);
    // A rebind starts from an empty table, so no slot keeps an entry from an earlier binding.
    memset(&gi, 0, sizeof(gi));

    gvm = VM_Create(VM_GAME);
    if (gvm && !gvm->legacy) {
        SV_FillForwardingImports(&gi);
        gameexport_s *exports;
        {
            // The swap lasts only for this inner block, so the previous module is current again
            // before a missing export table raises its error.
            VMSwap swap(gvm);
            exports = (gameexport_s *)gvm->GetModuleAPI(GAME_API_VERSION, &gi);
        }
        if (!exports) {
            // The flag is cleared first because Com_Error does not return; SV_ShutdownGameProgs
            // then leaves early instead of calling into a module without exports.
            svs.gameStarted = kfalse;
            Com_Error(ERROR_FATAL, "GetGameAPI failed on %s", dllName);
        }
        ge = exports;
        return;
    }

    // No table interface: a legacy module calls back through numbered calls
    // and gets no import table.
    gvm = VM_CreateLegacy(VM_GAME, SV_GameSystemCalls);
    if (!gvm) {
        svs.gameStarted = kfalse;
        Com_Error(ERROR_DROP, "VM_CreateLegacy on game failed");
    }
}

// The steps of a level's game start shared by a fresh start and a restart.
static void SV_StartGame(kboolean restart) {
    // The module reads its entities through SV_GetEntityToken during initialisation, so the
    // position must be back at the start of the text before GVM_InitGame runs.
    sv.entityParsePoint = CM_EntityString();
    // These pointers refer to entities of the previous run and must not survive into the new one.
    if (svs.clients)
        for (int i = 0; i < svCvars.maxclients->integer; i++) svs.clients[i].gentity = nullptr;
    GVM_InitGame(sv.time, Com_Milliseconds(), restart);
}

void SV_InitGame(kboolean restart) { SV_StartGame(restart); }

// The game's shutdown runs code inside the module, so it has to come before VM_Free. Clearing gvm
// turns a second call into a no-op.
void SV_UnbindGame(void) {
    if (!gvm) return;
    GVM_ShutdownGame(kfalse);
    VM_Free(gvm);
    gvm = nullptr;
}

// The old game is told that a restart follows, then the module is replaced. SV_BindGame sets gvm
// again and fetches ge anew, since exports of the earlier binding must not be called any more.
void SV_RestartGame(void) {
    if (gvm) GVM_ShutdownGame(ktrue);
    gvm = VM_Restart(gvm);
    SV_BindGame();
    if (!gvm) {
        svs.gameStarted = kfalse;
        Com_Error(ERROR_DROP, "VM_Restart on game failed");
    }
    SV_StartGame(ktrue);
}

void SV_InitGameProgs(void) {
    cvar_s *var = Cvar_Get("bot_enable", "1", CVAR_LATCH);
    bot_enable = var ? var->integer : 0;
    // Set before binding, because the failure paths in SV_BindGame clear it again.
    svs.gameStarted = ktrue;
    SV_BindGame();
    SV_InitGame(kfalse);
}

void SV_ShutdownGameProgs(void) {
    if (!svs.gameStarted) return;
    SV_UnbindGame();
}

kboolean SV_GameCommand(void) {
    if (sv.state != SERVERSTATE_GAME || !gvm) return kfalse;
    return GVM_ConsoleCommand();
}

// ---- game data, shared block, siege record, timer ----

void SV_LocateGameData(sharedEntity_s *gEnts, int numGEntities, int sizeofGEntity,
                       playerState_s *clients, int sizeofGameClient) {
    // The sizes are kept with the pointers because the module's own structures may be larger than
    // the shared types, so elements are found by byte stride and not by plain indexing.
    sv.gentities = gEnts;
    sv.gentitySize = sizeofGEntity;
    sv.num_entities = numGEntities;
    sv.gameClients = clients;
    sv.gameClientSize = sizeofGameClient;
}

void SV_RegisterSharedMemory(char *memory) { sv.gameSharedMemory = memory; }

void SV_SetServerCull(float cullDistance) { g_svCullDist = cullDistance; }

// The whole record is copied, so it does not depend on memory of the module that stored it.
void SV_SiegePersSet(siegePers_s *pers) { memcpy(&sv_siegePersData, pers, sizeof(siegePers_s)); }

void SV_SiegePersGet(siegePers_s *pers) { memcpy(pers, &sv_siegePersData, sizeof(siegePers_s)); }

// This platform has no precision clock behind the stamps: both stay 0.
struct precisionTimer_s {
    int64_t start;
    int64_t end;
};

// The caller owns the handle and must pass it to SV_PrecisionTimerEnd exactly once, which frees
// it.
void SV_PrecisionTimerStart(void **timer) {
    precisionTimer_s *t = new precisionTimer_s;
    t->start = 0;
    t->end = 0;
    *timer = t;
}

int SV_PrecisionTimerEnd(void *timer) {
    precisionTimer_s *t = (precisionTimer_s *)timer;
    if (!t) return 0;
    t->end = 0;
    int64_t elapsed = t->end - t->start;
    delete t;
    return elapsed < 0 ? 0 : (int)elapsed;
}

void GVM_Cvar_Set(const char *varName, const char *value) { Cvar_VM_Set(varName, value, VM_GAME); }

// ---- clients ----

static kboolean SV_IsClientSlot(int clientNum) {
    // With maxclients at 8, slot 7 passes and 8 fails. Before the client array exists no slot is
    // valid.
    return svs.clients && clientNum >= 0 && clientNum < svCvars.maxclients->integer;
}

void SV_GameDropClient(int clientNum, const char *reason) {
    if (!SV_IsClientSlot(clientNum)) return;
    SV_DropClient(&svs.clients[clientNum], reason);
}

void SV_GameSendServerCommand(int clientNum, const char *text) {
    if (clientNum == -1) {
        // A null client addresses everyone. Sending the text as an argument of "%s" keeps percent
        // signs in it from being read as format directives.
        SV_SendServerCommand(nullptr, "%s", text);
        return;
    }
    if (!SV_IsClientSlot(clientNum)) return;
    SV_SendServerCommand(&svs.clients[clientNum], "%s", text);
}

void SV_GetServerinfo(char *buffer, int bufferSize) {
    if (bufferSize < 1) Com_Error(ERROR_DROP, "SV_GetServerinfo: bufferSize == %i", bufferSize);
    K_strncpyz(buffer, Cvar_InfoString(CVAR_SERVERINFO), bufferSize);
}

void SV_GetUsercmd(int clientNum, usercmd_s *cmd) {
    // Dropping or messaging a bad slot is ignored, but here the caller expects a filled command,
    // so a bad number is an error.
    if (!SV_IsClientSlot(clientNum)) Com_Error(ERROR_DROP, "SV_GetUsercmd: bad clientNum:%i", clientNum);
    *cmd = svs.clients[clientNum].lastUsercmd;
}

// ---- entity text, sub-BSPs, brush models ----

kboolean SV_GetEntityToken(char *buffer, int bufferSize) {
    // Each text has its own position, so the main map's parsing resumes where it stopped once the
    // sub-BSP is deselected.
    char **position =
        sv.mLocalSubBSPIndex != -1 ? &sv.mLocalSubBSPEntityParsePoint : &sv.entityParsePoint;
    const char *data = *position;
    const char *token = COM_Parse(&data);
    *position = const_cast<char *>(data);
    K_strncpyz(buffer, token, bufferSize);
    // A null position means the text ran out. A token read by this same call still counts; only an
    // empty one reports the end.
    if (!data) return token[0] ? ktrue : kfalse;
    return ktrue;
}

// The index is a model number, not a sub-BSP number: CM_FindSubBSP looks up the sub-BSP holding
// it, and the number itself becomes the offset for inline models.
void SV_SetActiveSubBSP(int index) {
    int subBSP = index < 0 ? -1 : CM_FindSubBSP(index);
    if (subBSP < 0) {
        // Also for a model number no loaded sub-BSP holds: the main map again.
        if (index >= 0) Com_DPrintf("SV_SetActiveSubBSP: no sub-BSP holds model %i\n", index);
        sv.mLocalSubBSPIndex = -1;
        sv.mLocalSubBSPModelOffset = 0;
        return;
    }
    sv.mLocalSubBSPIndex = subBSP;
    sv.mLocalSubBSPModelOffset = index;
    // Each selection starts this text from the beginning, even when the same sub-BSP is chosen
    // again.
    sv.mLocalSubBSPEntityParsePoint = CM_SubBSPEntityString(subBSP);
}

void SV_SetBrushModel(sharedEntity_s *ent, const char *name) {
    if (!name) Com_Error(ERROR_DROP, "SV_SetBrushModel: NULL");

    if (name[0] == '*') {
        int modelNum = atoi(name + 1);
        // Inline numbers in a sub-BSP's entity text are local to it. With an offset of 120, "*3"
        // becomes model 123.
        if (sv.mLocalSubBSPIndex != -1) modelNum += sv.mLocalSubBSPModelOffset;
        ent->s.modelindex = modelNum;
        clipHandle_t h = CM_InlineModel(modelNum);
        CM_ModelBounds(h, ent->r.mins, ent->r.maxs);
        ent->r.bmodel = ktrue;
        ent->r.contents = CM_ModelContents(h, -1);
        return;
    }
    // "#name" loads maps/name.bsp as a sub-BSP. The number returned is stored as the entity's
    // model, and CM_FindSubBSP leads from it back to the loaded map for the contents.
    if (name[0] == '#') {
        char path[MAX_KPATH];
        Com_sprintf(path, sizeof(path), "maps/%s.bsp", name + 1);
        ent->s.modelindex = CM_LoadSubBSP(path, kfalse);
        CM_ModelBounds(ent->s.modelindex, ent->r.mins, ent->r.maxs);
        ent->r.bmodel = ktrue;
        ent->r.contents = CM_ModelContents(CM_InlineModel(ent->s.modelindex),
                                           CM_FindSubBSP(ent->s.modelindex));
        return;
    }
    Com_Error(ERROR_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
}

// ---- world tests ----

kboolean SV_EntityContact(const vec3_t mins, const vec3_t maxs, const sharedEntity_s *gEnt,
                          int capsule) {
    clipHandle_t ch = SV_ClipHandleForEntity(gEnt);
    trace_s trace;
    // Start and end are the same point, so the box is tested where it stands and startsolid tells
    // whether it overlaps the entity. The mask -1 accepts all contents bits.
    CM_TransformedBoxTrace(&trace, vec3_origin, vec3_origin, mins, maxs, ch, -1,
                           gEnt->r.currentOrigin, gEnt->r.currentAngles, capsule);
    return trace.startsolid;
}

// As SV_inPVS: a second point in no cluster has no bit in any row.
kboolean SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2) {
    int cluster = CM_LeafCluster(CM_PointLeafnum(p1));
    const byte *mask = CM_ClusterPVS(cluster);
    cluster = CM_LeafCluster(CM_PointLeafnum(p2));
    if (!mask) return ktrue;
    if (cluster < 0) return kfalse;
    // One bit per cluster: cluster 19 is bit 3 of byte 2. A negative cluster has to be sorted out
    // before this, as it would index in front of the row.
    return (mask[cluster >> 3] & (1 << (cluster & 7))) ? ktrue : kfalse;
}

void SV_AdjustAreaPortalState(sharedEntity_s *ent, kboolean open) {
    svEntity_s *svEnt = SV_SvEntityForGentity(ent);
    // With no second area the entity does not join two areas, so there is no connection to open or
    // close.
    if (svEnt->areanum2 == -1) return;
    CM_AdjustAreaPortalState(svEnt->areanum, svEnt->areanum2, open);
}

// ---- motion files, skins, terrain ----

kboolean SV_WELK_Clean(void) { return WELK_System().Clean(kfalse); }
void SV_WELK_UpdateEntities(void) { WELK_System().UpdateEntities(kfalse); }
int SV_WELK_Cache(const char *fileName) { return WELK_System().Cache(fileName, kfalse); }
int SV_WELK_Play(int entNum, int motionID, kboolean relative) {
    return WELK_System().Play(entNum, motionID, relative, kfalse);
}
int SV_WELK_Purge_Ent(int entNum) { return WELK_System().PurgeEnt(entNum, kfalse); }

// Model-system export 5 registers a server skin.
int SV_RE_RegisterSkin(const char *name) { return re->RegisterServerSkin(name); }

int SV_CM_RegisterTerrain(const char *) { return 0; }
void SV_RMG_Init(void) {}
