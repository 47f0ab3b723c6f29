// Server start-up, the client slots, the level start and the shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "collision/cm_public.h"
#include "common/vm.h"
#include "filesystem/files.h"
#include "filesystem/textor_interface.h"
#include "platform/sys_public.h"
#include "server/server.h"
#include "server/sv_bot.h"
#include "server/sv_clients.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

serverPersistent_s svs;
serverLevel_s sv;

refapi_s *re;
IHeapAllocator *M2VertSpaceServer;

svCvars_s svCvars;

static int SV_ClampClientCount(int count) {
    if (count < 1) return 1;
    if (count > MAX_CLIENTS) return MAX_CLIENTS;
    return count;
}

// The slots allocated in svs.clients. sv_maxclients is latched, so its
// value changes only where the array is resized with it, unless code forces
// it; the resize goes by what was really allocated.
static int sv_allocatedSlots;
static int SV_SlotCount(void) { return svs.clients ? sv_allocatedSlots : 0; }

static void SV_SetSnapshotRingSize(void) {
    svs.numSnapshotEntities = svCvars.maxclients->integer *
        (comCvars.dedicated->integer ? SNAPSHOT_ENTITIES_DEDICATED : SNAPSHOT_ENTITIES_LISTEN);
}

int SV_AllocatedSlots(void) { return SV_SlotCount(); }

void SV_Startup(void) {
    if (svs.initialized) Com_Error(ERROR_FATAL, "SV_Startup: svs.initialized");

    svCvars.maxclients = Cvar_Get("sv_maxclients", "8", 0);
    svCvars.maxclients->modified = kfalse;
    int count = SV_ClampClientCount(svCvars.maxclients->integer);
    if (count != svCvars.maxclients->integer) Cvar_Set("sv_maxclients", va("%i", count));

    svs.clients = (client_s *)Z_Malloc(sizeof(client_s) * count, TAG_CLIENTS, ktrue);
    sv_allocatedSlots = count;
    if (comCvars.dedicated->integer) {
        Cvar_Set("r_morrow2animsmooth", "0");
        Cvar_Set("r_morrow2unsqashaftersmooth", "0");
    }
    SV_SetSnapshotRingSize();
    SV_ChallengeInit();

    svs.initialized = ktrue;
    if (svCvars.killserver->integer) Cvar_Set("sv_killserver", "0");
    Cvar_Set("sv_running", "1");
}

void SV_ChangeMaxClients(void) {
    int oldCount = sv_allocatedSlots;
    svCvars.maxclients = Cvar_Get("sv_maxclients", "8", 0);

    int minimum = 1;
    for (int i = 0; i < oldCount; i++)
        if (svs.clients[i].state >= CS_CONNECTED && i + 1 > minimum) minimum = i + 1;

    int count = svCvars.maxclients->integer;
    if (count < minimum) count = minimum;
    if (count > MAX_CLIENTS) count = MAX_CLIENTS;
    svCvars.maxclients->modified = kfalse;
    if (count != svCvars.maxclients->integer) Cvar_Set("sv_maxclients", va("%i", count));
    svCvars.maxclients->modified = kfalse;

    if (count == oldCount) return;

    // Connected clients keep their numbers: copy them out, resize, copy back.
    int kept = oldCount < count ? oldCount : count;
    client_s *saved = (client_s *)Hunk_AllocateTempMemory(sizeof(client_s) * kept);
    for (int i = 0; i < kept; i++) {
        if (svs.clients[i].state >= CS_CONNECTED)
            saved[i] = svs.clients[i];
        else
            memset(&saved[i], 0, sizeof(saved[i]));
    }
    Z_Free(svs.clients);
    svs.clients = (client_s *)Z_Malloc(sizeof(client_s) * count, TAG_CLIENTS, ktrue);
    sv_allocatedSlots = count;
    for (int i = 0; i < kept; i++)
        if (saved[i].state >= CS_CONNECTED) svs.clients[i] = saved[i];
    Hunk_FreeTempMemory(saved);

    SV_SetSnapshotRingSize();
}

void SV_BoundMaxClients(int minimum) {
    Cvar_Get("sv_maxclients", "8", 0);
    svCvars.maxclients->modified = kfalse;
    if (svCvars.maxclients->integer < minimum)
        Cvar_Set("sv_maxclients", va("%i", minimum));
    else if (svCvars.maxclients->integer > MAX_CLIENTS)
        Cvar_Set("sv_maxclients", va("%i", MAX_CLIENTS));
}

static void SV_FreeConfigstrings(void) {
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        if (sv.configstrings[i]) Z_Free(sv.configstrings[i]);
        sv.configstrings[i] = nullptr;
    }
}

void SV_InitSV(void) {
    memset(&sv, 0, sizeof(sv));
    sv.mLocalSubBSPIndex = -1;
}

void SV_ClearServer(void) {
    SV_FreeConfigstrings();
    SV_InitSV();
}

// Bots that nobody records have no one to tell.
static kboolean SV_WantsLevelMessages(const client_s *cl) {
    return cl->state >= CS_CONNECTED &&
           (cl->netchan.peer.type != ADDRTYPE_BOT || cl->demo.demorecording);
}

void SV_SendMapChange(void) {
    for (int i = 0; i < SV_SlotCount(); i++)
        if (SV_WantsLevelMessages(&svs.clients[i])) SV_SendClientMapChange(&svs.clients[i]);
}

void SV_TouchCGame(void) {
    fileHandle_t f;
    FS_FOpenFileRead("cgamex86.dll", &f, kfalse);
    if (f) FS_FCloseFile(f);
}

// Reconnects the clients of the previous level: bots straight into the
// world, humans to CS_CONNECTED (their next packet brings a gamestate).
static void SV_ReconnectClients(kboolean killBots) {
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED) continue;
        kboolean isBot = cl->netchan.peer.type == ADDRTYPE_BOT;
        if (isBot && killBots) {
            SV_DropClient(cl, "");
            continue;
        }
        const char *denied = GVM_ClientConnect(i, kfalse, isBot);
        if (denied) {
            SV_DropClient(cl, denied);
            continue;
        }
        if (isBot) {
            cl->state = CS_ACTIVE;
            sharedEntity_s *ent = SV_GentityNum(i);
            ent->s.number = i;
            cl->gentity = ent;
            cl->deltaMessage = -1;
            cl->nextSnapshotTime = svs.time;
            GVM_ClientBegin(i);
        } else {
            cl->state = CS_CONNECTED;
        }
    }
}

// One game frame of the level start: the run-frame export, the bot frame and
// 100 ms on both clocks.
static void SV_SettlingFrame(void) {
    GVM_RunFrame(sv.time);
    SV_BotFrame(sv.time);
    svs.time += 100;
    sv.time += 100;
}

static void SV_SetPureConfiguration(void) {
    if (svCvars.pure->integer) {
        const char *paks = FS_LoadedPakChecksums();
        Cvar_Set("sv_paks", paks);
        if (!paks[0]) Com_Printf("WARNING: sv_pure set but no PK3 files loaded\n");
        Cvar_Set("sv_pakNames", FS_LoadedPakNames());
        if (comCvars.dedicated->integer) SV_TouchCGame();
    } else {
        Cvar_Set("sv_paks", "");
        Cvar_Set("sv_pakNames", "");
    }
    Cvar_Set("sv_referencedPaks", FS_ReferencedPakChecksums());
    Cvar_Set("sv_referencedPakNames", FS_ReferencedPakNames());
}

static void SV_SetInfoConfigstrings(void) {
    static char systemInfo[16384];
    K_strncpyz(systemInfo, Cvar_InfoString_Big(CVAR_SYSTEMINFO), sizeof(systemInfo));
    cvarState.modifiedFlags &= ~CVAR_SYSTEMINFO;
    SV_SetConfigstring(CS_SYSTEMINFO, systemInfo);

    SV_SetConfigstring(CS_SERVERINFO, Cvar_InfoString(CVAR_SERVERINFO));
    cvarState.modifiedFlags &= ~CVAR_SERVERINFO;
}

void SV_SpawnServer(char *mapname, kboolean killBots, ForceReload_e eForceReload) {
    SV_StopAutoRecordDemos();
    SV_SendMapChange();
    re->RegisterMedia_LevelLoadBegin(mapname, eForceReload);

    SV_ShutdownGameProgs();
    svs.gameStarted = kfalse;

    Com_Printf("------ Server Initialization ------\n");
    Com_Printf("Server: %s\n", mapname);

    SV_FreeSnapshotRing();
    SV_SendMapChange();

    CL_MapLoading();
    CM_ClearMap();
    Hunk_Clear();
    re->InitSkins();
    re->InitShaders(ktrue);

    if (!comCvars.sv_running->integer)
        SV_Startup();
    else if (svCvars.maxclients->modified)
        SV_ChangeMaxClients();
    SV_SendMapChange();

    if (comCvars.dedicated->integer) re->SVModelInit();
    SV_SendMapChange();

    FS_ClearPakReferences(0);
    SV_AllocSnapshotRing();
    svs.snapFlagServerBit ^= 4;
    Cvar_Set("nextmap", "map_restart 0");
    for (int i = 0; i < SV_SlotCount(); i++)
        if (svs.clients[i].state >= CS_CONNECTED) svs.clients[i].oldServerTime = svs.time;

    SV_ClearServer();
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) sv.configstrings[i] = CopyString("");

    re->M2API_SetTime(sv.time, 0);
    Cvar_Set("cl_paused", "0");

    srand(Com_Milliseconds());
    sv.checksumFeed = ((rand() << 16) ^ rand()) ^ Com_Milliseconds();
    FS_Restart(sv.checksumFeed);

    int checksum = 0;
    CM_LoadMap(va("maps/%s.bsp", mapname), kfalse, &checksum);
    SV_SendMapChange();

    Cvar_Set("mapname", mapname);
    Cvar_Set("sv_mapChecksum", va("%i", checksum));
    sv.serverId = comState.frameTime;
    sv.restartedServerId = sv.serverId;
    Cvar_Set("sv_serverid", va("%i", sv.serverId));
    sv.mapStartTime = time(nullptr);
    sv.autoDemoPruned = kfalse;

    SV_ClearWorld();
    sv.state = SERVERSTATE_LOADING;

    SV_InitGameProgs();
    svCvars.gametype->modified = kfalse;

    for (int i = 0; i < 3; i++) {
        re->M2API_SetTime(sv.time, 0);
        SV_SettlingFrame();
    }
    re->M2API_SetTime(sv.time, 0);

    SV_CreateBaseline();
    SV_ReconnectClients(killBots);

    SV_SettlingFrame();
    re->M2API_SetTime(sv.time, 0);

    SV_SetPureConfiguration();
    SV_SetInfoConfigstrings();

    sv.state = SERVERSTATE_GAME;
    svs.nextHeartbeatTime = -9999999;
    Hunk_SetMark();

    // A recorded bot's demo continues with the new level's gamestate.
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->state >= CS_CONNECTED && cl->netchan.peer.type == ADDRTYPE_BOT &&
            cl->demo.demorecording)
            SV_SendClientGameState(cl);
    }
    SV_BeginAutoRecordDemos();
}

// ---- model-system imports defined by the server ----

// The import slots that are the server's own (SERVER in the import list).
struct svRefImports_s {
    static constexpr auto Printf = R_ConsolePrintf;
    static char *GetSharedMemory(void) { return sv.gameSharedMemory; }
    static vm_s *GetCurrentVM(void) { return currentVM; }
    static constexpr auto CM_GetCachedMapDiskImage = CM_CachedMapImage;
    static constexpr auto CM_SetCachedMapDiskImage = CM_SetCachedMapImage;
    static constexpr auto CM_SetUsingCache = CM_SetUsingCachedMapImage;
    static IHeapAllocator *GetM2VertSpaceServer(void) { return M2VertSpaceServer; }
};

// Memory hooks of the model system: the out-of-memory retry releases the
// cached model images the current level has not used, and every hunk clear
// forgets the model, shader and skin records that lived on it.
static kboolean SV_RefReleaseModels(void) { return re->RegisterModels_LevelLoadEnd(ktrue); }
static void SV_RefHunkCleared(void) { re->HunkClearCrap(); }

static void SV_InitRef(void) {
    static refimport_s rimp;
    Com_Printf("----- Initializing Renderer ----\n");
    RefImports_Fill<svRefImports_s>(rimp);
    M2VertSpaceServer = M2_VertSpaceSingleton();
    re = GetRefAPI(REF_API_VERSION, &rimp);
    if (!re) Com_Error(ERROR_FATAL, "Couldn't initialize refresh");
    // The hunk started before re existed; from now on its clears reach the
    // model system.
    Z_AddReleaseHook(SV_RefReleaseModels);
    Hunk_AddClearHook(HUNK_CLEAR_AFTER_FREE, SV_RefHunkCleared);
}

// ---- start-up ----

// One row of the cvar list: where the created cvar is kept (none for the
// cvars only the game module and the info strings read).
struct svCvarRow_s {
    cvar_s **pointer;
    const char *name;
    const char *value;
    uint32_t flags;
};

#define SV_CVAR_ROW_KEEP(pointer, name, value, flags) {&svCvars.pointer, name, value, flags},
#define SV_CVAR_ROW_PLAIN(name, value, flags) {nullptr, name, value, flags},
#define SV_CVAR_ROW_SLOT(array, index, name, value, flags) {&svCvars.array[index], name, value, flags},
static const svCvarRow_s sv_cvarRows[] = {
    SV_CVAR_LIST(SV_CVAR_ROW_KEEP, SV_CVAR_ROW_PLAIN, SV_CVAR_ROW_SLOT)
};
#undef SV_CVAR_ROW_KEEP
#undef SV_CVAR_ROW_PLAIN
#undef SV_CVAR_ROW_SLOT

#define SV_CVAR_COUNT_NONE(...)
#define SV_CVAR_COUNT_SLOT(...) +1
static_assert(0 SV_CVAR_LIST(SV_CVAR_COUNT_NONE, SV_CVAR_COUNT_NONE, SV_CVAR_COUNT_SLOT) ==
                  MAX_MASTER_SERVERS,
              "the list names every master-server slot");
#undef SV_CVAR_COUNT_NONE
#undef SV_CVAR_COUNT_SLOT

static void SV_RegisterCvars(void) {
    for (const svCvarRow_s &row : sv_cvarRows) {
        cvar_s *var = Cvar_Get(row.name, row.value, row.flags);
        if (row.pointer) *row.pointer = var;
    }
    Cvar_CheckRange(svCvars.privateClients, 0, MAX_CLIENTS, ktrue);
}

// Out of memory, the collision model's cached map image goes first.
static kboolean SV_ReleaseCachedMap(void) { return CM_DeleteCachedMap(kfalse); }

// What the libraries below call back into: the console's last taker of a
// line, the error and signal paths' shutdown, the zone's release of the
// cached map and the hunk clear's game-module shutdown.
static void SV_RegisterHooks(void) {
    Cmd_SetFallback(SV_GameCommand);
    Com_SetServerShutdown(SV_Shutdown);
    Z_AddReleaseHook(SV_ReleaseCachedMap);
    Hunk_AddClearHook(HUNK_CLEAR_BEFORE_FREE, SV_ShutdownGameProgs);
}

void SV_Init(void) {
    SV_RegisterHooks();
    svs.startTime = time(nullptr);
    SV_AddOperatorCommands();
    SV_RegisterCvars();
    SV_BotInitCvars();
    SV_BotInitBotLib();
    SV_InitSkarnServices();
    SV_InitNavServices();
    Cbuf_AddText("sv_rehashbans\n");
    SV_InitRef();
}

// ---- shutdown ----

void SV_FinalMessage(char *message) {
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < SV_SlotCount(); i++) {
            client_s *cl = &svs.clients[i];
            if (cl->state < CS_CONNECTED) continue;
            if (pass == 0) {
                if (cl->netchan.peer.type == ADDRTYPE_LOOPBACK) continue;
                SV_SendServerCommand(cl, "print \"%s\"", message);
                SV_SendServerCommand(cl, "disconnect");
            } else {
                cl->nextSnapshotTime = -1;
                SV_SendClientSnapshot(cl);
            }
        }
    }
}

// Ends every demo recording and download of the slots about to be freed, so
// no demo file is left without its end marker and no file handle leaks
// across level cycles.
static void SV_CloseClientFiles(void) {
    for (int i = 0; i < SV_SlotCount(); i++) {
        client_s *cl = &svs.clients[i];
        if (cl->demo.demorecording) SV_StopRecordDemo(cl);
        if (cl->download) {
            FS_FCloseFile(cl->download);
            cl->download = 0;
        }
        for (int b = 0; b < MAX_DOWNLOAD_WINDOW; b++) {
            if (cl->downloadBlocks[b]) Z_Free(cl->downloadBlocks[b]);
            cl->downloadBlocks[b] = nullptr;
        }
    }
}

void SV_Shutdown(const char *finalmsg) {
    if (!comCvars.sv_running || !comCvars.sv_running->integer) return;

    // Clients are told on a fatal error's shutdown too ("Server fatal
    // crashed: ..."): the server goes down either way, and untold clients
    // would only time out. A second error while telling them ends the
    // process at once (the recursive-error rule), still with status 3.
    if (svs.clients) SV_FinalMessage(const_cast<char *>(finalmsg));

    SV_RemoveOperatorCommands();
    SV_MasterShutdown();
    SV_ShutdownGameProgs();
    svs.gameStarted = kfalse;
    SV_FreeSnapshotRing();
    SV_ChallengeShutdown();

    SV_ClearServer();
    CM_ClearMap();
    SV_CloseClientFiles();
    if (svs.clients) Z_Free(svs.clients);
    time_t startTime = svs.startTime;  // the uptime counts from SV_Init, across level cycles
    memset(&svs, 0, sizeof(svs));
    svs.startTime = startTime;
    sv_allocatedSlots = 0;

    Cvar_Set("sv_running", "0");
    Cvar_Set("ui_singlePlayerActive", "0");
    if (svCvars.killserver->integer != 2) CL_Disconnect(kfalse);
}
