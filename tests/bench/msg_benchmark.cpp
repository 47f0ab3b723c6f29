// Fixed-tree coding of a snapshot-sized message, entity- and player-state
// delta encoding and the append of a coded run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "network/huffman.h"
#include "network/msg.h"
#include "network/msg_coded.h"

namespace {

constexpr int kMessageBytes = 1400;

// Bytes drawn with the frequencies the fixed tree was trained on, which is
// what snapshot traffic looks like to the coder.
std::vector<byte> SnapshotLikeBytes() {
    std::mt19937 rng(5);
    std::discrete_distribution<int> dist(Huff_FixedByteCounts(), Huff_FixedByteCounts() + 256);
    std::vector<byte> out(kMessageBytes);
    for (auto &b : out) b = static_cast<byte>(dist(rng));
    return out;
}

void BM_FixedEncode(benchmark::State &state) {
    const std::vector<byte> payload = SnapshotLikeBytes();
    std::vector<byte> buf(4096);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    for (auto _ : state) {
        MSG_Clear(&m);
        MSG_WriteData(&m, payload.data(), kMessageBytes);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * kMessageBytes);
    state.counters["coded_bytes"] = m.usedBytes;
}
BENCHMARK(BM_FixedEncode);

void BM_FixedDecode(benchmark::State &state) {
    const std::vector<byte> payload = SnapshotLikeBytes();
    std::vector<byte> buf(4096), out(kMessageBytes);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    MSG_WriteData(&m, payload.data(), kMessageBytes);
    for (auto _ : state) {
        MSG_BeginReading(&m);
        MSG_ReadData(&m, out.data(), kMessageBytes);
        benchmark::DoNotOptimize(out.data());
    }
    if (memcmp(out.data(), payload.data(), kMessageBytes)) state.SkipWithError("decode mismatch");
    state.SetBytesProcessed(state.iterations() * kMessageBytes);
}
BENCHMARK(BM_FixedDecode);

// The message layer's part of one user-command packet: the acknowledgements,
// the command count and three keyed user-command deltas, read back.
__attribute__((noinline)) void ReadUsercmdPacket(msg_s *m, usercmd_s *cmds) {
    MSG_BeginReading(m);
    MSG_ReadLong(m);
    MSG_ReadLong(m);
    MSG_ReadLong(m);
    MSG_ReadByte(m);
    const int count = MSG_ReadByte(m);
    usercmd_s from;
    memset(&from, 0, sizeof(from));
    for (int i = 0; i < count && i < 3; i++) {
        MSG_ReadDeltaUsercmdKey(m, 0x5a17, &from, &cmds[i]);
        from = cmds[i];
    }
    MSG_ReadByte(m);
}

void BM_UsercmdPacket(benchmark::State &state) {
    std::vector<byte> buf(1400);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    MSG_WriteLong(&m, 1234);
    MSG_WriteLong(&m, 5678);
    MSG_WriteLong(&m, 91);
    MSG_WriteByte(&m, 2);
    MSG_WriteByte(&m, 3);
    usercmd_s from, cmds[3], out[3];
    memset(&from, 0, sizeof(from));
    memset(cmds, 0, sizeof(cmds));
    memset(out, 0, sizeof(out));
    for (int i = 0; i < 3; i++) {
        cmds[i] = from;
        cmds[i].cmdTime = 100000 + 25 * i;
        cmds[i].angles[0] = 1200 + 7 * i;
        cmds[i].angles[1] = 300 * i;  // 16 bits are sent
        cmds[i].moveForward = 127;
        cmds[i].buttons = i & 1;
        MSG_WriteDeltaUsercmdKey(&m, 0x5a17, &from, &cmds[i]);
        from = cmds[i];
    }
    MSG_WriteByte(&m, 7);
    for (auto _ : state) {
        ReadUsercmdPacket(&m, out);
        benchmark::DoNotOptimize(out);
    }
    if (memcmp(out, cmds, sizeof(out))) state.SkipWithError("decode mismatch");
}
BENCHMARK(BM_UsercmdPacket);

// 256 moving entities: position, angles, animation and an event changed.
void BM_EntityDelta256(benchmark::State &state) {
    std::mt19937 rng(11);
    std::vector<entityState_s> from(256), to(256);
    for (int i = 0; i < 256; i++) {
        entityState_s &f = from[i];
        f = entityState_s{};
        f.number = i;
        f.eType = 1;
        f.pos.trType = 2;
        f.pos.trBase[0] = static_cast<float>(rng() % 4000);
        f.pos.trBase[1] = static_cast<float>(rng() % 4000);
        f.pos.trBase[2] = 24.0f;
        f.modelindex = 30 + i % 5;
        f.legsAnim = 100;
        f.torsoAnim = 200;
        to[i] = f;
        entityState_s &t = to[i];
        t.pos.trTime = 50000 + i;
        t.pos.trBase[0] += 3.5f;
        t.pos.trBase[1] -= 7.0f;
        t.pos.trDelta[0] = 320.0f;
        t.apos.trBase[1] = static_cast<float>(rng() % 360) + 0.25f;
        t.legsAnim = 101;
        t.event = 12;
    }
    std::vector<byte> buf(65536);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    for (auto _ : state) {
        MSG_Clear(&m);
        for (int i = 0; i < 256; i++) MSG_WriteDeltaEntity(&m, &from[i], &to[i], kfalse);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["bytes"] = m.usedBytes;
    state.counters["ns_per_entity"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 256,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntityDelta256);

// A snapshot's run of coded entity deltas, about a datagram long, appended
// to a message at a start bit other than the run's own.
void BM_AppendCodedRun(benchmark::State &state) {
    constexpr int kRunBits = 7000, kFirstBit = 5;
    std::mt19937 rng(13);
    std::vector<byte> arena((kFirstBit + kRunBits + 31) / 32 * 4);
    for (auto &b : arena) b = static_cast<byte>(rng());
    std::vector<byte> buf(1400);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    for (auto _ : state) {
        MSG_Clear(&m);
        MSG_WriteBits(&m, 5, 3);
        MSG_WriteCodedBits(&m, arena.data(), kFirstBit, kRunBits);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * kRunBits / 8);
}
BENCHMARK(BM_AppendCodedRun);

// A moving player's delta: time, position, view, velocity and one stat.
void BM_PlayerDelta(benchmark::State &state) {
    playerState_s from{}, to{};
    from.commandTime = 100000;
    from.origin[0] = 512.0f;
    from.origin[1] = -96.0f;
    from.stats[0] = 100;
    to = from;
    to.commandTime += 25;
    to.origin[0] += 7.25f;
    to.origin[1] -= 1.5f;
    to.viewangles[1] = 33.75f;
    to.velocity[0] = 290.0f;
    to.stats[0] = 95;
    std::vector<byte> buf(1400);
    msg_s m;
    MSG_Init(&m, buf.data(), static_cast<int>(buf.size()));
    for (auto _ : state) {
        MSG_Clear(&m);
        MSG_WriteDeltaPlayerstate(&m, &from, &to, kfalse);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["bits"] = m.bitPos;
}
BENCHMARK(BM_PlayerDelta);

}  // namespace

// The adaptive whole-message coder as a "connect" packet uses it: the user
// info behind the 12-byte "\xff\xff\xff\xffconnect " prefix, decoded in place.
// Bytes per second count the decoded user info.
void BM_HuffDecompressConnect(benchmark::State &state) {
    const int infoBytes = static_cast<int>(state.range(0));
    std::mt19937 rng(7);
    std::string info;
    while ((int)info.size() < infoBytes) info += "\\key" + std::to_string(rng() % 1000) + "\\value" + std::to_string(rng());
    info.resize(infoBytes);
    std::vector<byte> coded(4096);
    msg_s m;
    MSG_Init(&m, coded.data(), static_cast<int>(coded.size()));
    memcpy(coded.data(), "\xff\xff\xff\xff" "connect ", 12);
    memcpy(coded.data() + 12, info.data(), info.size());
    m.usedBytes = 12 + infoBytes;
    if (!Huff_Compress(&m, 12)) state.SkipWithError("not compressed");
    const int codedBytes = m.usedBytes;
    std::vector<byte> work(4096);
    msg_s w;
    MSG_Init(&w, work.data(), static_cast<int>(work.size()));
    for (auto _ : state) {
        memcpy(work.data(), coded.data(), codedBytes);
        w.usedBytes = codedBytes;
        w.readPos = 0;
        Huff_Decompress(&w, 12);
        benchmark::DoNotOptimize(work.data());
    }
    if (w.usedBytes != 12 + infoBytes || memcmp(work.data() + 12, info.data(), info.size()))
        state.SkipWithError("decode mismatch");
    state.SetBytesProcessed(state.iterations() * infoBytes);
    state.counters["coded_bytes"] = codedBytes - 12;
}
BENCHMARK(BM_HuffDecompressConnect)->Arg(10)->Arg(1000);

// A flood's "connect": random bytes where the coded user info belongs, in a
// receive-sized buffer (the stated length then asks for far more than the
// bytes hold). Bytes per second count the coded input.
void BM_HuffDecompressConnectJunk(benchmark::State &state) {
    const int junkBytes = static_cast<int>(state.range(0));
    std::mt19937 rng(9);
    std::vector<byte> packet(12 + junkBytes);
    memcpy(packet.data(), "\xff\xff\xff\xff" "connect ", 12);
    for (int i = 12; i < (int)packet.size(); i++) packet[i] = static_cast<byte>(rng());
    std::vector<byte> work(0xC001);
    msg_s w;
    MSG_Init(&w, work.data(), static_cast<int>(work.size()));
    for (auto _ : state) {
        memcpy(work.data(), packet.data(), packet.size());
        w.usedBytes = static_cast<int>(packet.size());
        w.readPos = 0;
        Huff_Decompress(&w, 12);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(state.iterations() * junkBytes);
}
BENCHMARK(BM_HuffDecompressConnectJunk)->Arg(1000);

BENCHMARK_MAIN();
