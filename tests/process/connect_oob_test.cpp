// The running server answering connectionless requests over 127.0.0.1:
// info and status replies, the rate limit, challenges, connect refusals and
// acceptance, the remote console, bans kept in their file, and the
// "disconnect" to a sequenced packet from an unknown address.
#include "tests/gamemodule/gamemodule.h"
#include "tests/support/oob_client.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

using corvane_test::OobClient;
using corvane_test::ServerDirs;
using corvane_test::ServerProcess;

namespace {

// Public heartbeats are left out: no test sends traffic off 127.0.0.1.
std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> args = {"+set", "net_ip", "127.0.0.1", "+set", "dedicated", "1"};
    // The extra settings go in front of "+map", which stays the last command on the line.
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"+map", "room"});
    return args;
}

// Must run before the server is started, because its command line loads "room" at once.
void PrepareLevel(const ServerDirs &dirs) {
    std::string game = dirs.basePath() + "/base";
    gamemodule::Install(gamemodule::Variant::Bound, game);
    gamemodule::WriteLevel(game, "room");
}

// The server echoes the marker to standard error once it has worked through its input up to this
// line, so what a test sends afterwards meets a server that is up. A failed wait returns from this
// helper only and leaves the test marked as failed.
void WaitReady(ServerProcess &server, const std::string &marker = "level-ready") {
    server.writeStdin("echo " + marker + "\n");
    ASSERT_TRUE(server.waitForErr(marker + "\n")) << server.errSoFar();
}

// Splits "\key\value\key\value" into pairs. For "\a\1\b\2" the first round finds the key end at 2
// and the value end at 4, stores a=1 and goes on from 4; the last value runs to the end of the
// string. A key without a value is dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseInfo(const std::string &info) {
    std::map<std::string, std::string> pairs;
    size_t at = 0;
    while (at < info.size() && info[at] == '\\') {
        size_t keyEnd = info.find('\\', at + 1);
        if (keyEnd == std::string::npos) break;
        size_t valueEnd = info.find('\\', keyEnd + 1);
        if (valueEnd == std::string::npos) valueEnd = info.size();
        pairs[info.substr(at + 1, keyEnd - at - 1)] = info.substr(keyEnd + 1, valueEnd - keyEnd - 1);
        at = valueEnd;
    }
    return pairs;
}

// Returns an empty string when no reply comes. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value, so the caller carries on.
std::string Request(OobClient &client, int port, const std::string &text) {
    client.sendOob(port, text);
    std::string reply;
    EXPECT_TRUE(client.receiveOob(&reply)) << "no reply to " << text;
    return reply;
}

// The reply carries the server's challenge and then the number the client sent along. Both must be
// present, but only the first is returned; it stays 0 if the reply cannot be parsed.
int ChallengeOf(const std::string &reply) {
    int challenge = 0, echoed = 0;
    EXPECT_EQ(sscanf(reply.c_str(), "challengeResponse %d %d", &challenge, &echoed), 2) << reply;
    return challenge;
}

// The default protocol is the one the server accepts. Clients that share an address need different
// kport values, or the server takes the second for a reconnect of the first.
std::string Userinfo(const std::string &name, int challenge, int protocol = 26, int kport = 1234) {
    return "\\name\\" + name + "\\protocol\\" + std::to_string(protocol) + "\\challenge\\" +
           std::to_string(challenge) + "\\kport\\" + std::to_string(kport);
}

// Each test calls Start itself instead of relying on SetUp, so that it can add its own settings to
// the command line. TearDown then asks the server to quit and waits for it.
class Running : public ::testing::Test {
protected:
    void Start(std::vector<std::string> more = {}) {
        PrepareLevel(dirs);
        server = std::make_unique<ServerProcess>(dirs, Args(more));
        WaitReady(*server);
    }
    void TearDown() override {
        // Start may have been left before the server was created, and then there is nothing to
        // stop.
        if (!server) return;
        server->writeStdin("quit\n");
        server->wait();
    }
    // Declared ahead of the server so that it is destroyed after it: the directories must outlast
    // the process that uses them.
    ServerDirs dirs;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(Running, InfoReplyHasItsKeys) {
    Start();
    OobClient client;
    std::string reply = Request(client, server->port(), "getinfo xyz");
    // rfind with position 0 tests for a prefix only. The 13 below is the length of "infoResponse"
    // and its line feed.
    ASSERT_EQ(reply.rfind("infoResponse\n", 0), 0u) << reply;
    std::map<std::string, std::string> info = ParseInfo(reply.substr(13));
    std::set<std::string> keys;
    for (auto &kv : info) keys.insert(kv.first);
    const std::set<std::string> expected = {"challenge", "protocol", "hostname", "mapname",
                                            "clients",   "g_humanplayers", "sv_maxclients",
                                            "gametype",  "needpass", "truevessi", "wdisable",
                                            "fdisable",  "autodemo"};
    // The whole sets are compared, so an added key fails the test just as a missing one does.
    EXPECT_EQ(keys, expected) << reply;
    EXPECT_EQ(info["challenge"], "xyz");
    EXPECT_EQ(info["protocol"], "26");
    EXPECT_EQ(info["mapname"], "room");
    EXPECT_EQ(info["clients"], "0");
}

TEST_F(Running, StatusReplyCarriesServerInfoAndPlayers) {
    Start();
    OobClient client;
    std::string reply = Request(client, server->port(), "getstatus abc");
    ASSERT_EQ(reply.rfind("statusResponse\n", 0), 0u) << reply;
    std::string body = reply.substr(15);
    // back() needs at least one character, so an empty body has to stop the test here.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), '\n');  // an empty player list follows the info line
    // The closing line feed is cut off, or it would end up in the last value.
    std::map<std::string, std::string> info = ParseInfo(body.substr(0, body.size() - 1));
    EXPECT_EQ(info["challenge"], "abc");
    EXPECT_EQ(info["mapname"], "room");

    // An over-long challenge gets no reply.
    client.sendOob(server->port(), "getstatus " + std::string(129, 'c'));
    std::string none;
    // Silence can only be shown by waiting, here for 500 ms.
    EXPECT_FALSE(client.receiveOob(&none, 500)) << none;
}

TEST_F(Running, TenQueriesPerSecondFromOneAddress) {
    Start();
    OobClient client;
    // All eleven are sent without waiting for replies, so that they fall within the same second
    // and the last one exceeds the limit.
    for (int i = 0; i < 11; i++) client.sendOob(server->port(), "getstatus");
    int replies = 0;
    std::string reply;
    while (client.receiveOob(&reply, 500)) replies++;
    EXPECT_EQ(replies, 10);
}

TEST_F(Running, ChallengeStableForOnePortAndChangesWithThePort) {
    Start();
    OobClient a, b;
    std::string first = Request(a, server->port(), "getchallenge 77");
    EXPECT_NE(first.find(" 77"), std::string::npos) << first;
    int c1 = ChallengeOf(first);
    // Same socket with another number: the challenge must not change. The next request repeats
    // number 77 from the second socket, so only the port can account for the difference.
    int c2 = ChallengeOf(Request(a, server->port(), "getchallenge 78"));
    int c3 = ChallengeOf(Request(b, server->port(), "getchallenge 77"));
    EXPECT_EQ(c1, c2);
    EXPECT_NE(c1, c3);
}

TEST_F(Running, ConnectRefusalsAndAcceptance) {
    // Two slots are enough to fill the server within the test, and the reconnect limit makes an
    // immediate second connect come too soon.
    Start({"+set", "sv_maxclients", "2", "+set", "sv_reconnectlimit", "3"});
    int port = server->port();
    std::string reply;

    OobClient client;
    int challenge = ChallengeOf(Request(client, port, "getchallenge 1"));
    client.sendConnect(port, Userinfo("player", challenge, 25));
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "print\nServer uses protocol version 26 (yours is 25).\n");

    // Flipping the lowest bit gives a number sure to differ from the right challenge.
    client.sendConnect(port, Userinfo("player", challenge ^ 1));
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "print\nIncorrect challenge for your address.\n");

    client.sendConnect(port, Userinfo("player", challenge));
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "connectResponse");

    // The same address and kport at once again: too soon.
    client.sendConnect(port, Userinfo("player", challenge));
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "print\nReconnect rejected : too soon\n");

    // The game refuses; its slot stays free for the next client.
    OobClient refused;
    // The name "refuse" makes the test's game module turn the client away with its own text, which
    // the server passes on.
    refused.sendConnect(port, Userinfo("refuse", ChallengeOf(Request(refused, port, "getchallenge 2")),
                                       26, 999));
    ASSERT_TRUE(refused.receiveOob(&reply));
    EXPECT_EQ(reply, std::string("print\n") + GAMEMODULE_REFUSAL + "\n");

    OobClient second;
    second.sendConnect(port, Userinfo("second", ChallengeOf(Request(second, port, "getchallenge 3")),
                                      26, 555));
    ASSERT_TRUE(second.receiveOob(&reply));
    // This takes the second of two slots, which shows that the refused client did not keep it.
    EXPECT_EQ(reply, "connectResponse");

    // Every socket here is 127.0.0.1, whose one bucket takes 10 challenges
    // and connects a second: let it drain.
    usleep(1100 * 1000);
    // Nine challenges and connects came before the pause: five from the first client and two each
    // from the next two. The two sent here would have made eleven, one more than the bucket takes.
    OobClient third;
    third.sendConnect(port, Userinfo("third", ChallengeOf(Request(third, port, "getchallenge 4")),
                                     26, 777));
    ASSERT_TRUE(third.receiveOob(&reply));
    EXPECT_EQ(reply, "print\n@@@SERVER_IS_FULL\n");

    // The echo runs after the status command, so once its marker shows up the whole listing has
    // been printed.
    server->writeStdin("status\necho listed\n");
    ASSERT_TRUE(server->waitForErr("listed\n")) << server->errSoFar();
    const std::string &err = server->errSoFar();
    EXPECT_NE(err.find("players : 2 humans, 0 bots (2 max)\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" 0     0 CON  player          ^7"), std::string::npos) << err;
}

TEST_F(Running, SequencedPacketFromUnknownAddressIsToldToDisconnect) {
    Start();
    OobClient client;
    // The length is given because the literal contains zero bytes; a plain conversion would stop
    // after the first byte.
    client.sendRaw(server->port(), std::string("\x05\x00\x00\x00\x34\x12payload", 12));
    std::string reply;
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "disconnect");
}

TEST(RemoteConsole, WithoutPasswordSet) {
    ServerDirs dirs;
    PrepareLevel(dirs);
    ServerProcess server(dirs, Args({}));
    WaitReady(server);
    OobClient client;
    // With no password configured, even a well-formed request gets this answer and its command is
    // not run.
    EXPECT_EQ(Request(client, server.port(), "rcon anything status"), "print\nNo rconpassword set.\n");
    server.writeStdin("quit\n");
    server.wait();
}

TEST(RemoteConsole, WrongAndRightPassword) {
    ServerDirs dirs;
    PrepareLevel(dirs);
    ServerProcess server(dirs, Args({"+set", "rconPassword", "s3cret"}));
    WaitReady(server);
    OobClient client;
    // The server's log names the sender by address and port, so the expected text is built from
    // the port this socket really has.
    std::string from = "127.0.0.1:" + std::to_string(client.localPort());

    EXPECT_EQ(Request(client, server.port(), "rcon wrong status"), "print\nBad rconpassword.\n");
    // The log line holds the command but not the password that was tried.
    EXPECT_TRUE(server.waitForErr("Bad rcon from " + from + ": status\n")) << server.errSoFar();

    // Blanks around the password; the command's own blanks are kept.
    std::string reply = Request(client, server.port(), "rcon   s3cret   echo  two  blanks");
    // echo puts single blanks between its words, so the doubled ones do not show in the reply.
    EXPECT_EQ(reply, "print\ntwo blanks\n");
    reply = Request(client, server.port(), "rcon s3cret status");
    // The host name itself is left open; only the beginning of the listing is compared.
    EXPECT_EQ(reply.rfind("print\nhostname: ", 0), 0u) << reply;
    EXPECT_NE(reply.find("map     : room gametype(0)\n"), std::string::npos) << reply;
    EXPECT_TRUE(server.waitForErr("Rcon from " + from + ": status\n")) << server.errSoFar();
    server.writeStdin("quit\n");
    server.wait();
}

// Saved bans are in force from the first level on, and a new ban keeps them.
TEST(Bans, FileLoadedAtStartAndKeptByTheNextBan) {
    ServerDirs dirs;
    PrepareLevel(dirs);
    // Has to be in place before the process starts. Mask 32 covers this one address, and with port
    // 0 the ban applies whatever port the client uses.
    dirs.writeHomeFile("serverbans.dat", "0 127.0.0.1:0 32\n");
    ServerProcess server(dirs, Args({}));
    WaitReady(server);

    OobClient client;
    // A banned address still receives a challenge; the refusal comes only in answer to the
    // connect.
    int challenge = ChallengeOf(Request(client, server.port(), "getchallenge 1"));
    client.sendConnect(server.port(), Userinfo("player", challenge));
    std::string reply;
    ASSERT_TRUE(client.receiveOob(&reply));
    EXPECT_EQ(reply, "print\nYou are banned from this server.\n");

    server.writeStdin("sv_banaddr 10.1.0.0/16\nsv_listbans\necho listed\n");
    ASSERT_TRUE(server.waitForErr("listed\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("Ban #1: 127.0.0.1:0/32\nBan #2: 10.1.0.0:29070/16\n"),
              std::string::npos)
        << server.errSoFar();
    // The commands run in order, so the file was already rewritten when "listed" appeared. It
    // keeps the loaded ban first, and the new one carries the port that the server filled in.
    EXPECT_EQ(dirs.readHomeFile("serverbans.dat"), "0 127.0.0.1:0 32\n0 10.1.0.0:29070 16\n");
    server.writeStdin("quit\n");
    server.wait();
}

TEST(OperatorCommands, WeaponToggleListsAndFlips) {
    ServerDirs dirs;
    PrepareLevel(dirs);
    // 8 is 1 << 3, so entry 3 of the list is the one marked with an X, while 0 and 18 stay blank.
    ServerProcess server(dirs, Args({"+set", "g_weaponDisable", "8"}));
    WaitReady(server);
    server.writeStdin("weapontoggle\necho listed\n");
    ASSERT_TRUE(server.waitForErr("listed\n")) << server.errSoFar();
    const std::string &err = server.errSoFar();
    EXPECT_NE(err.find(" 0 [ ] NO WEAPON\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" 3 [X] SABER\n"), std::string::npos) << err;
    EXPECT_NE(err.find("18 [ ] TURRET\nExample usage: weapontoggle 3(toggles SABER)\n"),
              std::string::npos)
        << err;
    // The list ends at 18, which makes 19 the first number to be rejected. The marker differs from
    // the earlier "listed", so text already received cannot end the wait.
    server.writeStdin("weapontoggle 3\nweapontoggle 19\necho toggled\n");
    ASSERT_TRUE(server.waitForErr("toggled\n")) << server.errSoFar();
    EXPECT_NE(server.errSoFar().find("SABER ^1Disabled^7\n"), std::string::npos);
    EXPECT_NE(server.errSoFar().find("Specified a weapon that does not exist.\nExample usage: "
                                     "weapontoggle 3\n(toggles SABER)\n"),
              std::string::npos);
    server.writeStdin("quit\n");
    server.wait();
}

}  // namespace
