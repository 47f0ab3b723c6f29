// Views shared within a send pass choose the entities every client's own
// full walk chooses: clients in the same and in different areas and clusters,
// outside the world, with entities sent to one client, to all but one, to a
// mask of clients, to everyone, portal entities, the viewer's own entity,
// never-sent and no-client entities, and more entities in view than a
// snapshot holds. Each pass's lists are compared with the plain walk's for
// the same records, in the same pass.
#include "server/sv_game.h"
#include "server/sv_stream.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kClients = 8;
constexpr int kMovers = 300;
constexpr int kFirstMover = MAX_CLIENTS;  // the test module spawns movers after the client slots

// Where each client stands: three in the first room (one view), two in the
// second room's near cluster, one in its far cluster, one in the wall, and
// one more in the first room.
const vec3_t kClientOrigins[kClients] = {{-100, 0, 40}, {-50, 50, 40}, {-200, -50, 40}, {60, 0, 40},
                                         {100, 30, 40}, {200, 0, 40},  {0, 500, 40},    {-150, 0, 40}};

std::vector<int> lists[kClients];

void Built(const client_s *client, const clientSnapshot_s *frame) {
    std::vector<int> &list = lists[client - svs.clients];
    list.clear();
    for (int i = 0; i < frame->num_entities; i++) list.push_back(SV_SnapshotRingEntry(frame->first_entity + i).number);
}
void ListStart(const msg_s *) {}
void ListEnd(const client_s *, const clientSnapshot_s *, const clientSnapshot_s *, const msg_s *) {}
snapshotWatch_s watch = {Built, ListStart, ListEnd};

void Place(int number, const vec3_t origin) {
    sharedEntity_s *ent = SV_GentityNum(number);
    VectorCopy(origin, ent->r.currentOrigin);
    for (int k = 0; k < 3; k++) {
        ent->r.mins[k] = -4;
        ent->r.maxs[k] = 4;
    }
    SV_LinkEntity(ent);
}

class SharedViews : public ::testing::Test {
protected:
    void SetUp() override {
        // after the runtime's start: the cvar system's start-up forgets (and
        // so leaks) any cvar made before it
        svtest::StartServerRuntime();
        Cvar_Set("sv_maxclients", "8");
        cmtest::WriteGameFile(cmtest::MapPath("tworooms"),
                              bspw::WriteBsp(bspw::ParseMapDescription(cmtest::kTwoRooms)));
        char name[] = "tworooms";
        SV_SpawnServer(name, kfalse, eForceReload_NOTHING);
        Cmd_ExecuteString(va("gtest movers %d", kMovers));
        for (int i = 0; i < kClients; i++) {
            client_s *cl = &svs.clients[i];
            cl->state = CS_ACTIVE;
            cl->netchan.peer.type = ADDRTYPE_BAD;  // nothing leaves the process
            cl->netchan.outSequence = 1;
            cl->gentity = SV_GentityNum(i);
            playerState_s *ps = SV_GameClientNum(i);
            ps->clientNum = i;
            VectorCopy(kClientOrigins[i], ps->origin);
            Place(i, kClientOrigins[i]);
        }
        sv_snapshotWatch = &watch;
    }
    void TearDown() override {
        sv_snapshotWatch = nullptr;
        g_svCullDist = -1.0f;
        for (int i = 0; i < kClients; i++) memset(&svs.clients[i], 0, sizeof(client_s));
        SV_Shutdown("test over");
    }
    // One send pass; the lists each client was given.
    std::vector<std::vector<int>> Pass() {
        for (int i = 0; i < kClients; i++) {
            lists[i].assign(1, -1);  // no snapshot built
            svs.clients[i].nextSnapshotTime = 0;
            svs.clients[i].netchan.sendingFragments = kfalse;
        }
        SV_SendClientMessages();
        return std::vector<std::vector<int>>(lists, lists + kClients);
    }
    // The lists the plain walk chooses in the pass just sent.
    std::vector<std::vector<int>> PlainLists() {
        std::vector<std::vector<int>> out(kClients);
        for (int i = 0; i < kClients; i++) {
            snapshotEntityNumbers_s numbers;
            SV_ChooseSnapshotEntitiesPlain(svs.sendPass, &svs.clients[i], &numbers);
            out[i].assign(numbers.snapshotEntities, numbers.snapshotEntities + numbers.numSnapshotEntities);
        }
        return out;
    }
};

bool Has(const std::vector<int> &list, int number) { return std::find(list.begin(), list.end(), number) != list.end(); }

TEST_F(SharedViews, EveryClientGetsTheEntitiesOfItsFullWalk) {
    const int single = kFirstMover, notSingle = kFirstMover + 1, maskOnly = kFirstMover + 2,
              broadcast = kFirstMover + 3, maskBit = kFirstMover + 4, portalEnt = kFirstMover + 5,
              broadcastSingle = kFirstMover + 6, noClient = kFirstMover + 7, neverSent = kFirstMover + 8,
              maskBroadcast = kFirstMover + 9, broadcastWithMask = kFirstMover + 10,
              portalEntMasked = kFirstMover + 11;
    int capped = 0, short_ = 0, compared = 0;
    for (int pass = 0; pass < 24; pass++) {
        // the movers spread over both rooms (some across the cluster and
        // room borders, some in the walls), moving a little every pass
        for (int k = 0; k < kMovers; k++) {
            const vec3_t org = {(float)(-250 + (k * 37 + pass * 11) % 500), (float)(-120 + (k * 13) % 240),
                                (float)(20 + k % 90)};
            Place(kFirstMover + k, org);
        }
        const int who = pass % kClients;
        SV_GentityNum(single)->r.svFlags = SERVERFLAG_SINGLECLIENT;
        SV_GentityNum(single)->r.singleClient = who;
        SV_GentityNum(notSingle)->r.svFlags = SERVERFLAG_NOTSINGLECLIENT;
        SV_GentityNum(notSingle)->r.singleClient = who;
        SV_GentityNum(maskOnly)->r.svFlags = SERVERFLAG_BROADCASTCLIENTS;
        SV_GentityNum(maskOnly)->r.broadcastClients[0] = (1u << 1) | (1u << 3) | (1u << who);
        SV_GentityNum(broadcast)->r.svFlags = SERVERFLAG_BROADCAST;
        SV_GentityNum(maskBit)->r.broadcastClients[0] = 1u << ((who + 5) % kClients);
        SV_GentityNum(portalEnt)->s.isPortalEnt = 1;
        SV_GentityNum(broadcastSingle)->r.svFlags = SERVERFLAG_BROADCAST | SERVERFLAG_SINGLECLIENT;
        SV_GentityNum(noClient)->r.svFlags = SERVERFLAG_NOCLIENT;
        SV_GentityNum(neverSent)->s.eFlags = EF_NEVER_SENT;
        SV_GentityNum(maskBroadcast)->r.svFlags = SERVERFLAG_BROADCASTCLIENTS | SERVERFLAG_BROADCAST;
        SV_GentityNum(maskBroadcast)->r.broadcastClients[0] = 1u << 4;
        SV_GentityNum(broadcastWithMask)->r.svFlags = SERVERFLAG_BROADCAST;
        SV_GentityNum(broadcastWithMask)->r.broadcastClients[0] = 1u << 6;
        SV_GentityNum(portalEntMasked)->r.svFlags = SERVERFLAG_BROADCASTCLIENTS;
        SV_GentityNum(portalEntMasked)->r.broadcastClients[0] = 1u << who;
        SV_GentityNum(portalEntMasked)->s.isPortalEnt = 1;
        // later passes: a cull distance, then a portal view (both walk in full)
        g_svCullDist = pass >= 16 && pass < 20 ? 300.0f : -1.0f;
        if (pass >= 20) {
            sharedEntity_s *portal = SV_GentityNum(kFirstMover + 12);
            portal->r.svFlags = SERVERFLAG_PORTAL;
            VectorSet(portal->s.origin2, 200, 0, 40);
        }

        const std::vector<std::vector<int>> shared = Pass();
        const std::vector<std::vector<int>> full = PlainLists();
        for (int i = 0; i < kClients; i++) {
            ASSERT_EQ(shared[i], full[i]) << "pass " << pass << " client " << i;
            const std::vector<int> &list = full[i];
            ASSERT_FALSE(list.size() == 1 && list[0] == -1) << "no snapshot for client " << i;
            EXPECT_FALSE(Has(list, i)) << "own entity, client " << i;
            EXPECT_FALSE(Has(list, noClient) || Has(list, neverSent));
            // sent whatever the view
            EXPECT_EQ(Has(list, maskBroadcast), i == 4);
            EXPECT_TRUE(Has(list, broadcast) && Has(list, broadcastWithMask) && Has(list, portalEnt));
            EXPECT_EQ(Has(list, portalEntMasked), i == who);
            EXPECT_EQ(Has(list, broadcastSingle), i == 0);
            compared++;
            if (list.size() == MAX_SNAPSHOT_ENTITIES) capped++;
            else short_++;
        }
        SV_GentityNum(kFirstMover + 12)->r.svFlags = 0;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(capped, 10);  // more entities in view than a snapshot holds
    EXPECT_GT(short_, 10);
}

}  // namespace
