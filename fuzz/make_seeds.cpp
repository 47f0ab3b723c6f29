// Writes the seed corpus of every fuzz target, all made by our own writers:
//   fuzz_seeds <dir>   ->  <dir>/<target>/<seed files>
// The network seeds are encoded by the real message, Huffman and netchan
// writers, so the fuzzer starts from well-formed traffic.
#include "botlib/aas/aas_route.h"
#include "common/common.h"
#include "fuzz/fuzz_harness.h"
#include "network/huffman.h"
#include "network/msg.h"
#include "network/net_chan.h"
#include "server/sv_protocol.h"
#include "tests/support/botfiles_writer.h"
#include "tests/support/aas_writer.h"
#include "tests/support/bsp_writer.h"
#include "tests/support/nav_writer.h"
#include "tests/support/ksb_writer.h"
#include "tests/support/mdx_writer.h"
#include "tests/support/pk3_writer.h"
#include "tests/support/str_writer.h"
#include "tests/support/wlk_writer.h"
#include "tests/support/route_world.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Corpus directory that Seed builds its paths from. main sets it before the first generator runs.
std::string g_root;
// Runs on over all targets and is never set back, so a target's files do not start at 000 or
// follow on without gaps. A file's number depends on the order of the Seed calls: a call put in
// early renames every later seed, and a run into an old corpus directory then leaves files of the
// former numbering beside the new ones.
int g_count;

// Writes one seed into the target's directory, made on demand. The result of mkdir is ignored
// because the directory exists from the second seed on; if it could not be made, fopen fails and
// the program exits with 1. Only one level is made here, so main has to create the root first.
void Seed(const std::string &target, const std::string &bytes) {
    std::string dir = g_root + "/" + target;
    mkdir(dir.c_str(), 0755);
    char name[32];
    snprintf(name, sizeof(name), "/seed-%03d", g_count++);
    FILE *f = fopen((dir + name).c_str(), "wb");
    if (!f) {
        perror((dir + name).c_str());
        exit(1);
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Both overloads build the string from a range or a length, so zero bytes inside binary data are
// kept.
std::string Bytes(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
std::string Bytes(const byte *p, int n) { return std::string((const char *)p, (size_t)n); }

// The patch line holds a 3 by 3 grid: after "0 3 3" come 27 numbers, three for each of the nine
// control points.
const char *kRoom = R"(
shader textures/wall 0 1
shader textures/water 0 32
room 0 -256 -256 0 256 256 256 16
brush 1 100 100 0 200 200 64
brush 0 -200 -200 0 -100 -100 100
side 0.6 0 0.8 -40
brush 0 -64 150 0 -32 200 128 model 1
patch 0 3 3 0 0 0 32 0 16 64 0 0 0 32 16 32 32 32 64 32 16 0 64 0 32 64 16 64 64 0
entity { "classname" "worldspawn" }
)";
// Two rooms that meet in the plane x = 0, with a region for each and visibility data. Also used as
// the map inside the first pk3 seed.
const char *kTwoRooms = R"(
room 0 -256 -128 0 0 128 128 8
room 0 0 -128 0 256 128 128 8
region 0 0 -256 -128 0 0 128 128
region 1 1 0 -128 0 128 128 128
vis 2
sees 0 1
)";

// One string package shared by strpack_fuzz and a pk3 member. A has flags and two languages while
// B has English only, so the entries differ in shape.
std::string StrFile() {
    return corvane_test::StrPackageWriter()
        .Reference("A")
        .Flags("FLAG_CAPITALISE")
        .Text("ENGLISH", "Hello")
        .Text("GERMAN", "Hallo")
        .Reference("B")
        .Text("ENGLISH", "Two words")
        .EndMarker()
        .Str();
}

// Backslash-separated key and value pairs. The "connect" seeds put it in quotes before coding it;
// info_fuzz gets it bare. It holds a "name" key, which the info seeds remove and replace.
const char *kUserinfo =
    "\\name\\Player\\rate\\25000\\snaps\\40\\model\\kyle/default\\protocol\\26"
    "\\kport\\4660\\challenge\\-12345";

void BspSeeds() {
    for (const char *desc : {kRoom, kTwoRooms}) Seed("bsp_fuzz", Bytes(bspw::WriteBsp(bspw::ParseMapDescription(desc))));
    // A well-formed map cut to half its length, so data that its header still describes is no
    // longer there.
    std::vector<uint8_t> cut = bspw::WriteBsp(bspw::ParseMapDescription(kTwoRooms));
    cut.resize(cut.size() / 2);
    Seed("bsp_fuzz", Bytes(cut));
}

// WritePk3 writes to a path, so each archive goes through a file in tmp and is read back. main
// passes the corpus root as tmp; the file is removed before the next archive, which leaves only
// target directories there.
void Pk3Seeds(const std::string &tmp) {
    using corvane_test::Pk3Member;
    std::vector<std::vector<Pk3Member>> archives = {
        {{"maps/room.bsp", Bytes(bspw::WriteBsp(bspw::ParseMapDescription(kTwoRooms))), true},
         {"server.cfg", "set a 1\nexec other\n", false}},
        {{"strings/english/menus.str", StrFile(), true}, {"Readme.TXT", std::string(3000, 'x'), true}},
        {{"empty", "", false}},
    };
    for (const auto &members : archives) {
        std::string path = tmp + "/seed.pk3";
        corvane_test::WritePk3(path, members);
        FILE *f = fopen(path.c_str(), "rb");
        std::string bytes;
        char buf[4096];
        // A file that did not open stops the loop at once, and fread returning 0 ends it at the
        // end of the file.
        for (size_t n; f && (n = fread(buf, 1, sizeof(buf), f)) > 0;) bytes.append(buf, n);
        if (f) fclose(f);
        remove(path.c_str());
        Seed("pk3_fuzz", bytes);
    }
}

void TextSeeds() {
    for (const char *cfg : {"set a 1\nseta b \"two words\"\nexec other\nwait 2\necho done // x\n",
                            "/* block\n comment */ vstr fz_a; echo \"a;b\"\r\nexecq fuzz\n",
                            "bind x \"say hi\"\ncvarAdd a 2; toggle a; reset a\n"}) {
        Seed("config_fuzz", cfg);
        // cmd_fuzz takes a control byte before the text, while config_fuzz takes the text alone.
        Seed("cmd_fuzz", std::string(1, '\x02') + cfg);
    }
    Seed("cmd_fuzz", std::string("\x05") + "say \"hello there\" // rest\n" + "vstr fz_a\n");
    Seed("cmd_fuzz", std::string("\x06") + "{ \"key\" \"value\" 1 2.5 ( 1 2 3 4 ) }\n");
    Seed("strpack_fuzz", std::string("\x01") + StrFile());
    Seed("strpack_fuzz", std::string("\x02") + StrFile());
    // The length 1 is needed: built from the literal alone, the string would end at the zero byte
    // and be empty.
    Seed("strpack_fuzz", std::string("\x00", 1) + "VERSION 1\nREFERENCE X\nLANG_ENGLISH \"unterminated\n");
    // info: op, key length, key, value length, value, info string
    for (int op : {1, 2, 3, 15}) {
        // Laid out in the order info_fuzz takes its input. "name" gives length byte 4, which its %
        // 64 leaves as it is, and "New Name" gives 8. The op bits are 1 remove and 2 set on the
        // normal string, 4 and 8 the same on the big one, so 15 runs all four.
        std::string key = "name", value = "New Name";
        Seed("info_fuzz", std::string(1, (char)op) + (char)key.size() + key + (char)value.size() + value +
                              kUserinfo);
    }
}

void ScriptSeeds() {
    const char *scripts[] = {
        "set \"count\" \"+1\"\nloop 2\nprint \"A\"\nend\nwait random 100 200\n",
        "if flags=1 get 4 \"name\" == \"door\"\nmove <1 2 3> <0 90 0> 500\nend\nelse\nuse \"x\"\nend\n",
        ("task \"g\"\nsound \"CHAN_AUTO\" \"s.wav\"\nend\ndo \"g\"\nwait \"g\"\n"
         "affect \"other\" 55\nrotate tag \"t\" 1 100\nend\n"),
        "wait raw:37:100:01020304 5\nprint raw:4:3:414243\n",
    };
    for (const char *desc : scripts) Seed("ksb_fuzz", ksbw::Image(desc));
    // A header with no script after it, to start from an image with nothing to read.
    Seed("ksb_fuzz", ksbw::Header());
    const wlkw::Frame step = {{1, 2, 3}, {0, 190, 0}, 0, 2};
    Seed("wlk_fuzz", wlkw::V1(2.0f, {step, step}));
    // "a\x80" and "b" are separate literals because b is a hex digit: written together, the escape
    // would be read as \x80b.
    Seed("wlk_fuzz", wlkw::V2(50, {step, {{0, 0, 1}, {0, 0, 0}}}, {"step\nleft", "a\x80" "b"}));
}

// Each block fills a local buffer through the real writers and seeds the first usedBytes of it.
// Seed has written the bytes out by the time it returns, so a block can start again on the same
// buffer with MSG_Init.
void NetworkSeeds() {
    // A "connect" with Huffman-coded user info.
    {
        byte buf[2048];
        msg_s msg;
        MSG_InitOOB(&msg, buf, sizeof(buf));
        MSG_WriteData(&msg, "connect ", 8);
        MSG_WriteString(&msg, (std::string("\"") + kUserinfo + "\"").c_str());
        // Codes from byte 8 on, so the eight bytes of "connect " stay plain and only the quoted
        // string is compressed.
        Huff_Compress(&msg, 8);
        // huffman_fuzz starts at data[0] % 16, so 8 leads it to the coded block. The 'c' that
        // stood here is 99, and 99 % 16 = 3 would start it inside the plain text.
        buf[0] = 8;  // the target's offset byte
        Seed("huffman_fuzz", Bytes(buf, msg.usedBytes));
    }
    // Bit-packed values of every reader.
    {
        byte buf[1024];
        msg_s msg;
        MSG_Init(&msg, buf, sizeof(buf));
        // The four bits match the selector that ReadMix reads first. Its reads soon drift from
        // what was written: selector 0 takes one byte of the long, and the next selector comes
        // from the bits after it. The largest product, 15 * 0x01234567 = 0x11111109, still fits an
        // int.
        for (int i = 0; i < 16; i++) {
            MSG_WriteBits(&msg, i, 4);
            MSG_WriteLong(&msg, 0x01234567 * i);
            MSG_WriteString(&msg, "text");
        }
        Seed("huffman_fuzz", Bytes(buf, msg.usedBytes));
        // the table decoder's differential: three control bytes, then the
        // message, whole and cut short of its last bytes
        for (int cut : {0, 1, 3}) {
            // Byte 0 only varies the sequence of reads. Byte 1 is below 0x80, so the message is
            // read bit-packed, and byte 2 starts it at bit 0. The cut counts twice: with 3, the
            // buffer loses three bytes and the target then sets usedBytes three below that shorter
            // maxsize.
            const std::string control = {static_cast<char>(0x10 + cut), static_cast<char>(cut), 0};
            Seed("huffdecode_fuzz", control + Bytes(buf, msg.usedBytes - cut));
        }
    }
    // Delta user commands, entities and player states.
    {
        byte buf[4096];
        msg_s msg;
        MSG_Init(&msg, buf, sizeof(buf));
        // Each command is a delta against the one before, the first against all zeros. Its time
        // step of 1000 does not fit the 8-bit form and needs the full 32 bits; the later steps of
        // 50 do fit. A reader must use the same key and the same chain of from records.
        usercmd_s from{}, to{};
        for (int i = 0; i < 4; i++) {
            to.cmdTime = 1000 + 50 * i;
            to.angles[1] = 4000 * i;
            to.buttons = i;
            to.moveForward = 127;
            to.weapon = (uint8_t)i;
            MSG_WriteDeltaUsercmdKey(&msg, 0x1f2e3d4c, &from, &to);
            from = to;
        }
        // The leading byte tells the three kinds of delta seed apart: 0 user commands, 1 an
        // entity, 2 player states.
        Seed("delta_fuzz", std::string(1, '\0') + Bytes(buf, msg.usedBytes));

        MSG_Init(&msg, buf, sizeof(buf));
        entityState_s eFrom{}, eTo{};
        eTo.number = 5;
        eTo.pos.trBase[0] = 100;
        eTo.modelindex = 3;
        // The entity number goes in front of the delta and is the same 5 as eTo.number; change
        // both together.
        MSG_WriteBits(&msg, 5, GENTITYNUM_BITS);
        MSG_WriteDeltaEntity(&msg, &eFrom, &eTo, kfalse);
        Seed("delta_fuzz", std::string(1, '\1') + Bytes(buf, msg.usedBytes));

        MSG_Init(&msg, buf, sizeof(buf));
        playerState_s pFrom{}, pTo{};
        pTo.origin[0] = 10;
        pTo.stats[0] = 100;
        pTo.commandTime = 5000;
        MSG_WriteDeltaPlayerstate(&msg, &pFrom, &pTo, kfalse);
        // The way back to the zero state, so the fields set above are sent once as they gain a
        // value and once as they return to 0.
        MSG_WriteDeltaPlayerstate(&msg, &pTo, &pFrom, kfalse);
        Seed("delta_fuzz", std::string(1, '\2') + Bytes(buf, msg.usedBytes));
    }
    // The delta writers' differential: mode and start-bit bytes, an old
    // record, then changes of (word index, value); appended bits take a
    // first bit, a length and source bytes.
    {
        // Packs one change into six bytes: the word index low byte first, then the value as it
        // lies in memory. Word 387 is 0x183 and gives 0x83, 0x01.
        const auto change = [](int word, uint32_t value) {
            std::string c(6, '\0');
            c[0] = static_cast<char>(word & 0xFF);
            c[1] = static_cast<char>(word >> 8);
            memcpy(&c[2], &value, 4);
            return c;
        };
        entityState_s e{};
        e.number = 9;
        e.pos.trBase[0] = 100.5f;
        e.modelindex = 3;
        std::string entity = std::string("\x00\x03", 2) + Bytes(reinterpret_cast<const byte *>(&e), sizeof(e));
        // 0x42C80000 is the bit pattern of the float 100.0.
        entity += change(8, 0x42C80000u) + change(5, 77) + change(132, 1);
        Seed("deltawrite_fuzz", entity);
        playerState_s p{};
        p.commandTime = 5000;
        p.stats[4] = 100;
        std::string player = std::string("\x01\x05", 2) + Bytes(reinterpret_cast<const byte *>(&p), sizeof(p));
        player += change(0, 5050) + change(65, 0x7FFFF) + change(110, 1) + change(387, 2);
        Seed("deltawrite_fuzz", player);
        std::string bits = std::string("\x02\x06\x05\x00\x00\x04", 6);
        // The cast wraps the product to a byte. 37 is odd, so 256 steps in a row give 256
        // different bytes before the pattern repeats.
        for (int i = 0; i < 1100; i++) bits += static_cast<char>(i * 37);
        Seed("deltawrite_fuzz", bits);
    }
    // Client packets through a client channel: one short message, then one
    // long enough to travel as fragments.
    {
        Netchan_Init(0x1234);
        static netchan_s client;
        netadr_s to{};
        to.type = ADDRTYPE_LOOPBACK;
        Netchan_Setup(NETSRC_CLIENT, &client, to, 0x1234);
        std::string run;
        // Takes what the client sent from the server's end of the loopback and appends it to run,
        // each packet behind its length in two bytes, low byte first. It is called after every
        // send, so run keeps the packets in the order they were sent.
        auto collect = [&] {
            static byte packet[MAX_MSGLEN + 16];
            msg_s in;
            netadr_s from;
            MSG_InitOOB(&in, packet, sizeof(packet));
            while (NET_GetLoopPacket(NETSRC_SERVER, &from, &in)) {
                run += (char)(in.usedBytes & 0xff);
                run += (char)(in.usedBytes >> 8);
                run += Bytes(packet, in.usedBytes);
            }
        };
        std::vector<byte> body(3000);
        for (size_t i = 0; i < body.size(); i++) body[i] = (byte)(i * 7);
        Netchan_Transmit(&client, 40, body.data());
        collect();
        Seed("netchan_fuzz", run);
        // Only run is emptied. The channel is not set up again, so the second seed carries on from
        // the state the first message left.
        run.clear();
        Netchan_Transmit(&client, (int)body.size(), body.data());
        collect();
        // Netchan_Transmit leaves sendingFragments set while parts of the message remain, and each
        // pass sends and collects one more.
        while (client.sendingFragments) {
            Netchan_TransmitNextFragment(&client);
            collect();
        }
        Seed("netchan_fuzz", run);
    }
}

// Packets for the packet-path target: an address byte, a 2-byte length, the
// bytes.
void AasSeeds() {
    aasw::Desc corridor = aasw::Corridor();
    corridor.oneCluster = true;
    // A link given by hand, 256 units along x at the same y and z.
    corridor.reachabilities.push_back({{128, 128, 50}, {384, 128, 50}});
    Seed("aas_fuzz", Bytes(aasw::WriteAas(corridor)));
    // Two boxes that share the plane y = 256 for x from 0 to 128. Both stand on z = 0, but the
    // second is 192 high against 96.
    aasw::Desc rooms;
    aasw::Box low, high;
    low.mins = {0, 0, 0};
    low.maxs = {256, 256, 96};
    low.liquid = 4;  // water
    low.ladderSides = aasw::LADDER_POSX;
    high.mins = {0, 256, 0};
    high.maxs = {128, 384, 192};
    high.contents = AREACONTENTS_JUMPPAD;
    rooms.boxes = {low, high};
    aasw::WriteOptions reversed;
    reversed.reverseLumps = true;
    Seed("aas_fuzz", Bytes(aasw::WriteAas(aasw::BuildAas(rooms), reversed)));
}

// Route cache files the bot library wrote for the fuzz target's fixed world:
// no caches, then the caches of walks between every pair of rooms, then those
// of walks and jumps as well.
void RouteCacheSeeds() {
    // The file system must be up before the map can be written, and the map must lie there before
    // the library can load it. The world has to stay the one the target loads, or the caches
    // belong to another map.
    fuzz::StartFilesystem();
    fuzz::StartBotLibrary();
    const std::vector<uint8_t> aas = aasw::WriteAas(routew::FuzzWorld());
    fuzz::WriteGameFile("maps/t.aas", aas.data(), aas.size());
    if (!routew::LoadClusteredRooms("t")) {
        fprintf(stderr, "route cache seeds: the world did not load\n");
        exit(1);
    }
    const int walk = TRAVELFLAG_WALK | TRAVELFLAG_AIR;
    // The world is loaded once, before the loop. Flags of 0 skip the routing, so the first file is
    // written before any route has been asked for.
    for (int flags : {0, walk, walk | TRAVELFLAG_JUMP}) {
        if (flags) routew::RouteBetweenRooms(flags);
        if (!AAS_WriteRouteCache()) {
            fprintf(stderr, "route cache seeds: the file was not written\n");
            exit(1);
        }
        // Every pass writes to the same t.rcd, so it is read back before the next pass replaces
        // it.
        FILE *f = fopen((fuzz::BaseDir() + "/base/maps/t.rcd").c_str(), "rb");
        std::string bytes;
        // c is an int so that a byte of 0xFF is not taken for EOF.
        for (int c; f && (c = fgetc(f)) != EOF;) bytes.push_back((char)c);
        if (f) fclose(f);
        Seed("routecache_fuzz", bytes);
    }
}

void PacketSeeds() {
    // The length goes low byte first in two bytes, so one packet can hold at most 65535 bytes. The
    // 1310 bytes of frag below are 0x051E and give 0x1E, 0x05.
    auto packet = [](int who, const std::string &bytes) {
        return std::string(1, (char)who) + (char)(bytes.size() & 0xff) + (char)(bytes.size() >> 8) + bytes;
    };
    // Four 0xFF bytes where a sequenced packet has its number mark a packet as out of band.
    const std::string oob = "\xff\xff\xff\xff";
    std::string run;
    for (const char *text : {"getinfo xyz", "getstatus 42", "getchallenge", "rcon secret status",
                             "ipAuthorize 1 accept KEY"})
        run += packet(1, oob + text);
    Seed("packet_fuzz", run);
    {
        byte buf[2048];
        msg_s msg;
        MSG_InitOOB(&msg, buf, sizeof(buf));
        // The literal is split because the c of "connect" is a hex digit and would be drawn into
        // the last escape. Four marker bytes and eight of text make the 12 that Huff_Compress
        // leaves plain.
        MSG_WriteData(&msg, "\xff\xff\xff\xff" "connect ", 12);
        MSG_WriteString(&msg, (std::string("\"") + kUserinfo + "\"").c_str());
        Huff_Compress(&msg, 12);
        // The challenge request comes first and from the same address byte, 2, as the "connect"
        // that follows it.
        Seed("packet_fuzz", packet(2, oob + "getchallenge") + packet(2, Bytes(buf, msg.usedBytes)));
    }
    // Sequenced packets whose kport matches nobody, whole and as fragments.
    {
        std::string seq;
        const char body[] = "\x01\x00\x00\x00\x34\x12\x00\x00\x00\x00\x00\x00\x00\x00stuff";
        // sizeof(body) - 1 drops the closing zero but keeps those inside, giving 14 bytes of
        // numbers and the five of "stuff".
        seq += packet(3, std::string(body, sizeof(body) - 1));
        // Sequence 2 with its top bit set, which marks a fragment, then the kport 0x1234, the
        // fragment start 0 and the length 0x0514 = 1300. The run of 'f' must keep that length to
        // match the header.
        std::string frag = std::string("\x02\x00\x00\x80\x34\x12\x00\x00\x14\x05", 10) + std::string(1300, 'f');
        seq += packet(3, frag);
        Seed("packet_fuzz", seq);
    }
    // A "connect" in the clear that the harness gives the live challenge.
    Seed("packet_fuzz", packet(0xE2, "\"\\name\\Seed\\protocol\\26\\challenge\\$C\\kport\\77\\rate\\25000"
                                     "\\snaps\\40\\model\\kyle/default\""));
    // Messages of the harness clients in the clear: a header byte (live
    // serverId and acknowledgements, or explicit ones), then the values the
    // server reads, longs least significant byte first.
    auto op = [](int c) { return std::string(1, (char)c); };
    auto le32 = [](uint32_t v) {
        return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
    };
    // A client command is the opcode, its number, the text and a closing zero. Numbers count up
    // within a seed, across its packets too; the last seed breaks this with 5 after 1 and then 1
    // again.
    auto command = [&](uint32_t seq, const std::string &text) {
        return op(CLIENTOP_CLIENTCOMMAND) + le32(seq) + text + std::string(1, '\0');
    };
    // 7 sets the three low header bits and no explicit values follow it. Below, header 8 has three
    // longs after it and header 1 has two.
    const std::string live = op(7), eof = op(CLIENTOP_EOF);
    const std::string move = op(CLIENTOP_MOVE) + op(2) + std::string(12, '\x5a');
    Seed("packet_fuzz", packet(0xF0, live + command(1, "userinfo \"\\name\\Renamed\\rate\\5000\"") +
                                         command(2, "say hello") + move + eof) +
                            packet(0xF8, "") + packet(0xF0, live + op(CLIENTOP_NOP) + move + eof) + packet(0xF8, ""));
    Seed("packet_fuzz", packet(0xF0, live + command(1, "download maps/fuzzlevel.bsp") + eof) +
                            packet(0xF0, live + command(2, "nextdl 0") + command(3, "stopdl") + command(4, "donedl") +
                                         command(5, "cp 1 2 3 @ 4") + command(6, "vdr") + eof) +
                            packet(0xF8, "") + packet(0xF0, live + command(7, "disconnect") + eof));
    // Client 1 asks for the gamestate with explicit acknowledgements, then
    // enters the world with a move.
    Seed("packet_fuzz", packet(0xF1, op(0) + le32(0) + le32(0) + eof) +
                            packet(0xF1, op(8) + le32(7) + le32(1) + le32(0) + eof) +
                            packet(0xF1, op(1) + le32(1) + le32(0) + op(CLIENTOP_MOVENODELTA) + op(1) + op(0) + eof) +
                            packet(0xF8, ""));
    // Moves in the clear (the harness codes them): a header with bit 4 (and
    // bit 5 for delta-coded ones), the length of the bytes before them, a
    // count less one, then per command a time step, three angles, the moves,
    // buttons and weapon.
    auto cmd = [](int step, int yaw, int forward, int buttons) {
        // Always 13 bytes: the step, three 16-bit angles low byte first, three moves, 16-bit
        // buttons and the weapon, here 2. A yaw of 1000 is 0x03E8 and gives 0xE8, 0x03; a forward
        // of -127 gives 0x81.
        return std::string{(char)step, 0, 0, (char)yaw, (char)(yaw >> 8), 0, 0, (char)forward, 0, 0,
                           (char)buttons, 0, 2};
    };
    // 16 bytes long: opcode, four bytes of number, ten of text and the zero. Its size goes into a
    // single byte below, so a text put in front of the moves must keep the whole under 256 bytes.
    const std::string say = command(1, "say moving");
    Seed("packet_fuzz", packet(0xF0, op(7 | 16) + op(0) + op(1) + cmd(25, 1000, 127, 1) + cmd(25, 2000, 127, 0)) +
                            packet(0xF8, "") +
                            packet(0xF0, op(7 | 16 | 32) + op((int)say.size()) + say + op(0) + cmd(50, 0, -127, 4)) +
                            packet(0xF8, "") + packet(0xF1, op(7 | 16) + op(0) + op(0) + cmd(10, 0, 0, 0)));
    // One long enough to travel as fragments, and commands out of order.
    Seed("packet_fuzz", packet(0xF0, live + command(1, "say " + std::string(3000, 'w')) + command(5, "say lost") +
                                         command(1, "say again") + eof));
}

// Model files: a byte choosing mesh-on-skeleton, skeleton or skin, then the
// files as models_fuzz reads them.
void ModelSeeds() {
    // Kind byte 0, the mesh size as four bytes low byte first, the mesh, then the skeleton. The
    // skeleton has no size of its own: it is whatever follows the mesh, and may be empty.
    auto meshOn = [](const std::string &mesh, const std::string &skel) {
        uint32_t n = (uint32_t)mesh.size();
        return std::string(1, '\0') + std::string{(char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)} +
               mesh + skel;
    };
    mdxw::Mesh three = mdxw::SimpleMesh("skel", {"body", "head", "arm"});
    three.numLODs = 2;
    // Bones 0 and 2 lie within the three bones of the skeleton paired with this mesh.
    three.surfaces[1].boneRefs = {0, 2};
    three.surfaces[1].shader = "models/fuzz/head";
    Seed("models_fuzz", meshOn(mdxw::WriteMrm(three), mdxw::WriteMra(mdxw::SimpleSkeleton(3))));
    Seed("models_fuzz", meshOn(mdxw::WriteMrm(mdxw::SimpleMesh("*default")), ""));
    mdxw::Skeleton frames = mdxw::SimpleSkeleton(4);
    frames.numFrames = 3;
    frames.pool.push_back({40000, 30000, 32766, 32766, 0, 65535, 32768});
    // Twelve entries for 3 frames of 4 bones, each an index into the pool. Changing the frame or
    // bone count means changing this list as well.
    frames.frameEntries = {0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    Seed("models_fuzz", std::string(1, '\1') + mdxw::WriteMra(frames));
    // The same layout as meshOn with the kind byte changed to 3. s[0] exists even for empty files,
    // since meshOn puts five bytes in front.
    auto fullPath = [&](const std::string &model, const std::string &skel) {
        std::string s = meshOn(model, skel);
        s[0] = '\3';
        return s;
    };
    mdxw::Md3 md3;
    md3.frames.resize(2);
    md3.frames[0].tags = {{"tag_hand"}};
    // The tag has the same name in both frames and moves 4 units along x in the second.
    md3.frames[1].tags = {{"tag_hand", {4, 0, 0}}};
    md3.surfaces = {{"Body_1", 3, 1}, {"head", 4, 2}};
    Seed("models_fuzz", fullPath(mdxw::WriteMd3(md3), ""));
    mdxw::Mesh humanoid = mdxw::SimpleMesh("skel_humanoid", {"Body", "Arm_off"});
    humanoid.numBones = 72;
    // 71 is the last of the mesh's 72 bones, but the skeleton has only 53, so this number cannot
    // index the skeleton as it stands.
    humanoid.surfaces[0].boneRefs = {33, 71};
    Seed("models_fuzz", fullPath(mdxw::WriteMrm(humanoid), mdxw::WriteMra(mdxw::SimpleSkeleton(53))));
    // Hand-written text follows the generated skin to bring in both comment styles and a quoted
    // name with a comma inside.
    Seed("models_fuzz", std::string(1, '\2') +
                            mdxw::WriteSkin({{"body", "models/fuzz/body"}, {"tag_hand", ""}, {"head_off", "*off"}}) +
                            "/* c */ \"quoted, name\",x // end\n");
}

// Shader scripts: the vocabulary of general keywords and stages.
void ShaderSeeds() {
    Seed("shader_fuzz", "textures/a\n{\n  surfaceParm playerclip\n  sort additive\n  cull twosided\n"
                        "  {\n    map $whiteimage\n    blendFunc GL_DST_COLOR GL_ZERO\n    tcMod scroll 1 2\n"
                        "    rgbGen wave sin 0 1 0 1\n  }\n}\n");
    Seed("shader_fuzz", "textures/sky\n{\n  skyparms env/sky 256 -\n  fogParms ( 1 0 0 ) 128\n"
                        "  deformVertexes wave 10 triangle 0 1 0 2\n  deform move 1 2 3 sawtooth 0 1 0 1\n"
                        "  deformVertexes text3\n  qer_editorimage x\n  material solidmetal\n}\n"
                        "textures/b { { map $lightmap tcGen vector ( 1 0 0 ) ( 0 1 0 ) alphaGen portal 64 } }\n");
    Seed("shader_fuzz", "textures/grass\n{\n  {\n    map $whiteimage\n    surfaceSprites vertical 8 16 32 200\n"
                        "    ssVariance 1 2\n    ssWind 1\n    ssFXWeather\n    alphaFunc GE128\n"
                        "    depthWrite\n    glow\n    animMap 4\n  }\n}\n");
    std::string mods = "textures/mods\n{\n{\nmap $whiteimage\n";
    // Five tcMod lines in a single stage, where the seeds above have at most one.
    for (int i = 0; i < 5; i++) mods += "tcMod turb 0 1 0 1\n";
    Seed("shader_fuzz", mods + "}\n}\n");
}

// Bot texts: the samples of the botfiles writer, one more that includes
// itself, and the structure samples.
void BotTextSeeds() {
    for (const auto &f : corvane_test::PrecompilerSamples()) Seed("precomp_fuzz", f.text);
    for (const auto &f : corvane_test::StructureSamples()) Seed("precomp_fuzz", f.text);
    // The file includes itself only as long as the target presents it under the name input.c.
    Seed("precomp_fuzz", "#define SELF 1\n#include \"input.c\"\n#if SELF\n{ number 4 value 0.5 }\n#endif\n");
    // botai_fuzz: the kind byte (0 character, 1 weights, 2 weapons), then the file.
    for (const auto &f : corvane_test::BotAiSamples()) {
        // items.c has a target of its own and must be taken out here, or it would fall through to
        // the last case below and be seeded as weapons.
        if (f.name == "items.c") {
            Seed("botitems_fuzz", f.text);  // botitems_fuzz: the file alone
            continue;
        }
        // rfind with position 0 can match only at the start, so this tests for a prefix. Any name
        // without one of the two prefixes gets kind 2.
        const char kind = f.name.rfind("bots/", 0) == 0 ? '\x03' : f.name.rfind("weights/", 0) == 0 ? '\x01' : '\x02';
        Seed("botai_fuzz", std::string(1, kind) + f.text);
    }
    // botchat_fuzz: the kind byte (0 synonyms, 1 random strings, 2 match
    // templates, 3 reply chats, 4 initial chats), the file, a zero byte and a line.
    for (const auto &f : corvane_test::ChatSamples()) {
        // Prefix tests again: "rchat" is not caught by "chat", which would have to stand at the
        // very start. Names that match none are synonyms, kind 0.
        const char kind = f.name.rfind("rnd", 0) == 0     ? 1
                          : f.name.rfind("match", 0) == 0 ? 2
                          : f.name.rfind("rchat", 0) == 0 ? 3
                          : f.name.rfind("chat", 0) == 0  ? 4
                                                          : 0;
        // The zero byte ends the file's text and the line after it is the chat input, so a sample
        // must not contain a zero itself.
        Seed("botchat_fuzz", std::string(1, kind) + f.text + std::string(1, '\0') + "hello there world!");
    }
}

}  // namespace

// Navigation files: a ranked chain, a star with failed-edge slots, and a
// graph whose ranks send the walks round in a cycle.
void NavSeeds() {
    using corvane_test::NavFile;
    NavFile chain;
    chain.checksum = 1234;
    chain.nodes.resize(3);
    for (int i = 0; i < 3; i++) chain.nodes[i].position[0] = 10.0f * i;
    chain.nodes[0].edges = {{1, 10}};
    chain.nodes[1].edges = {{0, 10}, {2, 10, 1}};
    chain.nodes[2].edges = {{1, 10, 1}};
    // Ranks are worked out from the edges, so this comes after the last of them is set.
    chain.RankByHops();
    Seed("nav_fuzz", Bytes(corvane_test::WriteNav(chain)));

    NavFile star;
    star.checksum = 7;
    star.nodes.resize(5);
    for (int i = 1; i < 5; i++) {
        // Odd nodes lie on the y axis and even ones on x, at +100 for 1 and 2 and -100 for 3 and
        // 4. Each is thus 100 from the hub, the same as the cost on its edges.
        star.nodes[i].position[i % 2] = i < 3 ? 100.0f : -100.0f;
        star.nodes[0].edges.push_back({i, 100});
        star.nodes[i].edges = {{0, 100}};
    }
    star.RankByHops();
    star.slots[0] = {0, 1, 500, 3};
    star.slots[1] = {2, 0, 900, 1023};
    Seed("nav_fuzz", Bytes(corvane_test::WriteNav(star)));

    // The copy brings the chain's ranks along. Nodes 0 and 1 keep them although the edges to and
    // from node 2 are removed below. RankByHops must not be called here: it would rank the cut
    // graph afresh and the cycle would be lost.
    NavFile cycle = chain;
    cycle.checksum = 9;
    cycle.nodes[2].ranks = {1, 2, 0};
    cycle.nodes[2].edges.clear();
    cycle.nodes[1].edges.pop_back();
    Seed("nav_fuzz", Bytes(corvane_test::WriteNav(cycle)));
}

// Takes the corpus directory as its one argument and returns 2 without it. The runtime is started
// before any generator, since these call engine code. Their order fixes the seed numbers.
int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    mkdir(g_root.c_str(), 0755);
    fuzz::StartRuntime();
    BspSeeds();
    NavSeeds();
    AasSeeds();
    RouteCacheSeeds();
    Pk3Seeds(g_root);
    TextSeeds();
    ScriptSeeds();
    NetworkSeeds();
    PacketSeeds();
    ModelSeeds();
    ShaderSeeds();
    BotTextSeeds();
    return 0;
}
