// Shared set-up of the server core tests: the common runtime with the server
// cvars, a filesystem over a temporary directory, a generated map loaded
// into the collision model, and a game entity array handed to the server as
// the game module would.
#pragma once

#include "server/server.h"
#include "tests/collision/cm_fixture.h"
#include "tests/collision/cm_rooms.h"
#include "tests/support/bsp_writer.h"
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/server_runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace svtest {

constexpr int kNumEntities = 64;

// The game module's entity array, as registered through SV_LocateGameData.
inline sharedEntity_s *Entities() {
    static sharedEntity_s ents[kNumEntities];
    return ents;
}
inline playerState_s *GameClients() {
    static playerState_s clients[MAX_CLIENTS];
    return clients;
}

// Once per process: the runtime pieces SV_Init and the frame read, then SV_Init.
inline void StartServerRuntime() {
    static bool started;
    if (started) return;
    started = true;
    cmtest::StartFilesystem();
    // Level starts load the test game module.
    gamemodule::Install(gamemodule::Variant::Bound, cmtest::BaseDir() + "/base");
    Cbuf_Init();
    corvane_test::StartServerCore();
}

// Loads a map description, clears the level state and the entity array and
// builds the world sectors for it.
inline void LoadLevel(const char *name, const char *desc) {
    StartServerRuntime();
    cmtest::LoadMapText(name, desc);
    SV_ClearServer();
    memset(Entities(), 0, sizeof(sharedEntity_s) * kNumEntities);
    for (int i = 0; i < kNumEntities; i++) {
        Entities()[i].s.number = i;
        Entities()[i].r.ownerNum = ENTITYNUM_NONE;
    }
    sv.gentities = Entities();
    sv.gentitySize = sizeof(sharedEntity_s);
    sv.num_entities = kNumEntities;
    sv.gameClients = GameClients();
    sv.gameClientSize = sizeof(playerState_s);
    SV_ClearWorld();
}

// A box entity at origin with the given bounds and contents, linked.
inline sharedEntity_s *LinkBox(int num, const vec3_t origin, const vec3_t mins, const vec3_t maxs,
                               int contents) {
    sharedEntity_s *ent = &Entities()[num];
    VectorCopy(origin, ent->r.currentOrigin);
    VectorCopy(mins, ent->r.mins);
    VectorCopy(maxs, ent->r.maxs);
    ent->r.contents = contents;
    SV_LinkEntity(ent);
    return ent;
}

// Starts a level on the one-room map at sv_fps 40 in real time; cvars a test
// sets before it hold for the level.
inline void SpawnRoom() {
    StartServerRuntime();
    cmtest::WriteGameFile(cmtest::MapPath("room"), bspw::WriteBsp(bspw::ParseMapDescription(cmtest::kRoom)));
    Cvar_Set("sv_fps", "40");
    Cvar_Set("timescale", "1");
    char name[] = "room";
    SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
}

// Client 0 in the world with its messages kept in the process, 40 messages
// and a window of ten reliable commands (191..200) sent.
inline client_s *ActiveClient0() {
    client_s *cl = &svs.clients[0];
    cl->state = CS_ACTIVE;
    cl->netchan.peer.type = ADDRTYPE_BAD;  // nothing leaves the process
    cl->netchan.outSequence = 40;
    cl->reliableSequence = 200;
    cl->reliableAcknowledge = 190;
    cl->gentity = SV_GentityNum(0);
    return cl;
}

}  // namespace svtest
