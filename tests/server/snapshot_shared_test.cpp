// Snapshots built with entity states stored once per send pass and entity
// deltas coded once per pass send the bytes of the plain write path: each
// client's entities copied into its own ring slots and every delta written
// for that client alone. Several clients on a level of moving entities
// acknowledge in different ways (the same base, different bases, no delta,
// new entities against their baselines, a demo that waits for a full
// snapshot, a message whose entity list runs into its end, an entity one
// client keeps while the others' lists drop it, a field that changes every
// other pass so the base decides which fields a delta carries, more bases
// of one entity in a pass than the pass keeps, lists that
// cross the ring's end, a slot left free long enough for the store to reuse
// what its frames named and then taken by a recorded bot), and every entity
// list they are sent is compared with the plain path's, byte for byte, over
// the whole message buffer.
#include "network/msg.h"
#include "server/sv_bot.h"
#include "server/sv_protocol.h"
#include "server/sv_stream.h"
#include "tests/collision/cm_rooms.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kHumans = 6;
constexpr int kBot = 6;           // an unrecorded bot: its frames are read through the bot accessor
constexpr int kNearEnd = 5;       // the client whose message head nearly fills the buffer
constexpr int kDemoClient = 4;    // starts a demo part-way
constexpr int kFreedSlot = 1;     // left free from kFreedAt, then a recorded bot from kRetakenAt
// free for longer than the frame window: only the slot's own old frames still name those passes
constexpr int kFreedAt = 80, kRetakenAt = 125;
constexpr int kPasses = 160;

// The plain path's ring: a copy of each state at the ring index it was taken at.
struct PlainRing {
    std::vector<entityState_s> states;
    std::vector<byte> before;  // the message buffer as the entity list began
    msg_s beforeMsg{};
    int lists = 0, botLists = 0, mismatches = 0, overflowed = 0, nearEndLists = 0, fullLists = 0, deltaLists = 0;
    std::string firstMismatch;
};
PlainRing plain;

void Built(const client_s *, const clientSnapshot_s *frame) {
    for (int i = 0; i < frame->num_entities; i++) {
        const int index = frame->first_entity + i;
        plain.states[index % svs.numSnapshotEntities] = SV_GentityNum(SV_SnapshotRingEntry(index).number)->s;
    }
}

void ListStart(const msg_s *msg) {
    plain.beforeMsg = *msg;
    plain.before.assign(msg->data, msg->data + msg->maxsize);
}

const entityState_s *PlainState(const clientSnapshot_s *frame, int i) {
    return &plain.states[(frame->first_entity + i) % svs.numSnapshotEntities];
}

// The entity list as the plain path writes it.
void PlainList(const clientSnapshot_s *from, const clientSnapshot_s *to, msg_s *msg) {
    const int fromNum = from ? from->num_entities : 0;
    int oldIndex = 0, newIndex = 0;
    while (newIndex < to->num_entities || oldIndex < fromNum) {
        const entityState_s *newent = newIndex < to->num_entities ? PlainState(to, newIndex) : nullptr;
        const entityState_s *oldent = oldIndex < fromNum ? PlainState(from, oldIndex) : nullptr;
        const int newnum = newent ? newent->number : 9999;
        const int oldnum = oldent ? oldent->number : 9999;
        if (newnum == oldnum) {
            MSG_WriteDeltaEntity(msg, oldent, newent, kfalse);
            oldIndex++;
            newIndex++;
        } else if (newnum < oldnum) {
            MSG_WriteDeltaEntity(msg, &sv.svEntities[newnum].baseline, newent, ktrue);
            newIndex++;
        } else {
            MSG_WriteDeltaEntity(msg, oldent, nullptr, ktrue);
            oldIndex++;
        }
    }
    MSG_WriteBits(msg, ENTITYNUM_LIST_END, GENTITYNUM_BITS);
}

void ListEnd(const client_s *client, const clientSnapshot_s *from, const clientSnapshot_s *to, const msg_s *msg) {
    std::vector<byte> bytes = plain.before;
    msg_s ref = plain.beforeMsg;
    ref.data = bytes.data();
    PlainList(from, to, &ref);
    plain.lists++;
    if (msg->overflowed) plain.overflowed++;
    if (client == &svs.clients[kNearEnd]) plain.nearEndLists++;
    if (client->demo.isBot) plain.botLists++;
    if (from) plain.deltaLists++;
    else plain.fullLists++;
    const bool same = ref.bitPos == msg->bitPos && ref.usedBytes == msg->usedBytes &&
                      ref.overflowed == msg->overflowed && !memcmp(bytes.data(), msg->data, msg->maxsize);
    if (!same && plain.mismatches++ == 0) {
        char text[160];
        snprintf(text, sizeof(text), "client %d: bits %d/%d bytes %d/%d overflowed %d/%d",
                 (int)(client - svs.clients), msg->bitPos, ref.bitPos, msg->usedBytes, ref.usedBytes,
                 msg->overflowed, ref.overflowed);
        plain.firstMismatch = text;
    }
}

snapshotWatch_s watch = {Built, ListStart, ListEnd};

// Pending reliable commands that make the message head about `bytes` long.
void FillHead(client_s *cl, int bytes) {
    static byte scratchBuf[GAMESTATE_MSGLEN + 64];
    msg_s m;
    MSG_Init(&m, scratchBuf, sizeof(scratchBuf));
    MSG_WriteLong(&m, cl->lastClientCommand);
    cl->reliableAcknowledge = cl->reliableSequence;
    for (int len = 999; len > 0 && m.usedBytes < bytes;) {
        const std::string text(len, 'a' + (cl->reliableSequence % 26));
        msg_s trial = m;
        MSG_WriteByte(&trial, SERVEROP_SERVERCOMMAND);
        MSG_WriteLong(&trial, cl->reliableSequence + 1);
        MSG_WriteString(&trial, text.c_str());
        if (trial.usedBytes > bytes || trial.overflowed) {
            len /= 2;
            continue;
        }
        m = trial;
        cl->reliableSequence++;
        K_strncpyz(cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], text.c_str(),
                   MAX_STRING_CHARS);
    }
}

class SharedSnapshots : public ::testing::Test {
protected:
    void SetUp() override {
        // after the runtime's start: the cvar system's start-up forgets (and
        // so leaks) any cvar made before it
        svtest::StartServerRuntime();
        Cvar_Set("sv_maxclients", "8");
        svtest::SpawnRoom();
        plain = PlainRing{};
        plain.states.assign(svs.numSnapshotEntities, entityState_s{});
        // the ring's end comes a few passes in: lists and their compares cross it
        svs.nextSnapshotEntities = 2 * svs.numSnapshotEntities - 3000;
        Cmd_ExecuteString("gtest movers 40");
        for (int i = 0; i <= kBot; i++) {
            client_s *cl = &svs.clients[i];
            cl->state = CS_ACTIVE;
            cl->netchan.peer.type = i == kBot ? ADDRTYPE_BOT : ADDRTYPE_BAD;  // nothing leaves the process
            cl->netchan.outSequence = 1;
            cl->gentity = SV_GentityNum(i);
            snprintf(cl->name, sizeof(cl->name), "c%d", i);
            playerState_s *ps = SV_GameClientNum(i);
            ps->clientNum = i;
            ps->origin[0] = (float)(i * 8);
            ps->origin[2] = 64;
        }
        sv_snapshotWatch = &watch;
    }
    void TearDown() override {
        sv_snapshotWatch = nullptr;
        for (int i = 0; i <= kBot; i++) {
            if (svs.clients[i].demo.demorecording) SV_StopRecordDemo(&svs.clients[i]);
            memset(&svs.clients[i], 0, sizeof(client_s));
        }
        SV_Shutdown("test over");
        for (const char *name : {"shared_snapshots", "shared_snapshots_bot"})
            remove((cmtest::BaseDir() + "/base/demos/" + name + ".dm_26").c_str());
    }
};

TEST_F(SharedSnapshots, EveryMessageIsThePlainPathsMessage) {
    int botChecks = 0;
    for (int pass = 0; pass < kPasses; pass++) {
        if (pass == 40) Cmd_ExecuteString("gtest movers 70");  // new entities: sent against their baselines
        for (int i = 0; i <= kBot; i++) {
            client_s *cl = &svs.clients[i];
            const int out = cl->netchan.outSequence;
            int delta = out - 1;  // clients 0, 1 and 4 and the bot: the latest message
            // now and then a fifth and sixth base in one pass: more than a pass keeps per entity
            if (i == 0 && pass % 2 == 0) delta = out - 6;
            if (i == 1 && pass % 5 == 0) delta = out - 5;
            if (i == 2) delta = out - 3;
            if (i == 3) delta = pass % 7 == 0 ? -1 : out - 1 - pass % 4;
            if (i == kNearEnd) delta = pass % 3 ? out - 1 : out - 2;
            cl->deltaMessage = delta;
            cl->nextSnapshotTime = 0;
        }
        // the head leaves from about 2000 bytes for the entity list down to none
        FillHead(&svs.clients[kNearEnd], GAMESTATE_MSGLEN - 2000 + pass * 16);
        if (pass == kFreedAt) svs.clients[kFreedSlot].state = CS_FREE;
        if (pass == kRetakenAt) {
            // a bot's slot keeps the frames of whoever had it before
            ASSERT_EQ(SV_BotAllocateClient(), kFreedSlot);
            char name[] = "shared_snapshots_bot";
            SV_RecordDemo(&svs.clients[kFreedSlot], name);
            ASSERT_TRUE(svs.clients[kFreedSlot].demo.demorecording);
        }
        if (pass == 20) {
            char name[] = "shared_snapshots";
            SV_RecordDemo(&svs.clients[kDemoClient], name);
            ASSERT_TRUE(svs.clients[kDemoClient].demo.demowaiting);
        }
        // a field some movers change every other pass: deltas of one entity
        // from different bases then differ in which fields they carry
        for (int e = MAX_CLIENTS; e < sv.num_entities; e += 8) SV_GentityNum(e)->s.frame = pass / 2 % 2 ? e : 0;
        // one mover goes to client 0 alone every third pass: the others' lists
        // lose it (a removal) where client 0's does not
        sharedEntity_s *single = SV_GentityNum(MAX_CLIENTS + 5);
        single->r.singleClient = 0;
        if (pass % 3 == 1) single->r.svFlags |= SERVERFLAG_SINGLECLIENT;
        else single->r.svFlags &= ~SERVERFLAG_SINGLECLIENT;
        SV_Frame(25);  // a game frame moves the movers, then the send pass

        const client_s *bot = &svs.clients[kBot];
        const clientSnapshot_s *frame = &bot->frames[bot->netchan.outSequence & PACKET_MASK];
        for (int i = 0; i <= frame->num_entities; i++) {
            const int want = i < frame->num_entities ? PlainState(frame, i)->number : -1;
            ASSERT_EQ(SV_BotGetSnapshotEntity(kBot, i), want) << pass << " " << i;
            botChecks++;
        }
    }
    EXPECT_EQ(plain.mismatches, 0) << plain.firstMismatch;
    // the scenario reached every case it is meant to
    // (large messages go out in fragments, one a pass, before the next snapshot)
    EXPECT_GT(plain.lists, kPasses * kHumans * 3 / 4);
    EXPECT_GT(plain.nearEndLists, kPasses / 3);
    EXPECT_GT(plain.fullLists, kPasses / 7);
    EXPECT_GT(plain.deltaLists, kPasses * 4);
    EXPECT_GT(plain.overflowed, 10);
    EXPECT_LT(plain.overflowed, kPasses - 10);
    EXPECT_GT(botChecks, kPasses * 40);
    EXPECT_GT(svs.nextSnapshotEntities, 2 * svs.numSnapshotEntities + 3000);
    EXPECT_FALSE(svs.clients[kDemoClient].demo.demowaiting);
    EXPECT_GT(plain.botLists, (kPasses - kRetakenAt) / 2);
}

// RingAppendPastTheWrapLimitEndsTheProcess: a list that leaves the ring
// index just below SV_SNAPSHOT_WRAP_LIMIT is written whole, one entry more
// ends the process.
TEST_F(SharedSnapshots, RingAppendPastTheWrapLimitEndsTheProcess) {
    const int numbers[] = {MAX_CLIENTS, MAX_CLIENTS + 1, MAX_CLIENTS + 2};
    const int count = 3;
    // no client: the shutdown that follows the error sends no final snapshot
    for (int i = 0; i <= kBot; i++) svs.clients[i].state = CS_FREE;
    svs.nextSnapshotEntities = SV_SNAPSHOT_WRAP_LIMIT - 1 - count;
    svSendPass_s *pass = SV_BeginSendPass();
    ASSERT_NE(pass, nullptr);
    clientSnapshot_s frame{};
    frame.first_entity = svs.nextSnapshotEntities;
    SV_AppendSnapshotEntities(pass, &frame, numbers, count);
    EXPECT_EQ(svs.nextSnapshotEntities, SV_SNAPSHOT_WRAP_LIMIT - 1);
    EXPECT_EQ(frame.num_entities, count);
    for (int i = 0; i < count; i++) {
        const snapshotEntity_s &e = SV_SnapshotRingEntry(frame.first_entity + i);
        EXPECT_EQ((int)e.number, numbers[i]);
        EXPECT_EQ(memcmp(SV_SnapshotState(e), &SV_GentityNum(numbers[i])->s, sizeof(entityState_s)), 0);
    }
    svs.nextSnapshotEntities = SV_SNAPSHOT_WRAP_LIMIT - count;
    EXPECT_DEATH(SV_AppendSnapshotEntities(pass, &frame, numbers, count), "svs.nextSnapshotEntities wrapped");
}

// AppendAtTheWrapLimitAddsNothing: once the index has reached the limit (the
// shutdown's final snapshots), a list adds no entries and the index stays,
// instead of running past the int range into a negative ring slot.
TEST_F(SharedSnapshots, AppendAtTheWrapLimitAddsNothing) {
    const int numbers[] = {MAX_CLIENTS, MAX_CLIENTS + 1, MAX_CLIENTS + 2};
    svSendPass_s *pass = SV_BeginSendPass();
    ASSERT_NE(pass, nullptr);
    svs.nextSnapshotEntities = SV_SNAPSHOT_WRAP_LIMIT;
    clientSnapshot_s frame{};
    frame.first_entity = svs.nextSnapshotEntities;
    SV_AppendSnapshotEntities(pass, &frame, numbers, 3);
    EXPECT_EQ(svs.nextSnapshotEntities, SV_SNAPSHOT_WRAP_LIMIT);
    EXPECT_EQ(frame.num_entities, 0);
}

// RingSlotsFollowTheirListsWhereListsRepeat: lists appended in a pass that
// repeat, shift, change, cut or lengthen the ones before, across the ring's
// end and into the next pass, name in every slot the list's number and a
// state equal to the entity's as that pass saw it.
TEST_F(SharedSnapshots, RingSlotsFollowTheirListsWhereListsRepeat) {
    constexpr int kMovers = 40;
    std::vector<int> all;
    for (int i = 0; i <= kBot; i++) all.push_back(i);
    for (int e = MAX_CLIENTS; e < MAX_CLIENTS + kMovers - 1; e++) all.push_back(e);
    auto without = [&](int place) {
        std::vector<int> list = all;
        list.erase(list.begin() + place);
        return list;
    };
    std::vector<int> changed = all;
    changed[9] = MAX_CLIENTS + kMovers - 1;  // a number no other list has
    const std::vector<std::vector<int>> lists = {
        all, all, without(2), without(30), changed, std::vector<int>(all.begin(), all.begin() + 10),
        all, std::vector<int>(all.begin(), all.begin() + 5), changed, all};
    const int start = svs.numSnapshotEntities - 100;
    svs.nextSnapshotEntities = start;
    for (int pass = 0; pass < 2; pass++) {
        for (int e = MAX_CLIENTS; e < MAX_CLIENTS + kMovers; e++) SV_GentityNum(e)->s.frame = pass * 1000 + e;
        svSendPass_s *sendPass = SV_BeginSendPass();
        ASSERT_NE(sendPass, nullptr);
        for (size_t l = 0; l < lists.size(); l++) {
            const std::vector<int> &list = lists[l];
            clientSnapshot_s frame{};
            frame.first_entity = svs.nextSnapshotEntities;
            SV_AppendSnapshotEntities(sendPass, &frame, list.data(), (int)list.size());
            ASSERT_EQ(frame.num_entities, (int)list.size());
            for (size_t i = 0; i < list.size(); i++) {
                const snapshotEntity_s &e = SV_SnapshotRingEntry(frame.first_entity + (int)i);
                ASSERT_EQ((int)e.number, list[i]) << "pass " << pass << " list " << l << " place " << i;
                ASSERT_EQ(memcmp(SV_SnapshotState(e), &SV_GentityNum(list[i])->s, sizeof(entityState_s)), 0)
                    << "pass " << pass << " list " << l << " place " << i;
            }
        }
    }
    EXPECT_LT(svs.nextSnapshotEntities % svs.numSnapshotEntities, start);  // the lists crossed the ring's end
}

}  // namespace
