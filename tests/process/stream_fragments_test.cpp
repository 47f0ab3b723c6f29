// Client messages too long for one packet: the headless client sends them as
// fragments, the server puts them together, unscrambles and runs them whole.
#include "tests/process/stream_env.h"  // first: its message header pins the entity-number width
#include "tests/gamemodule/gamemodule_protocol.h"

#include <string>
#include <vector>

using namespace stream_env;

namespace {

// Text that codes to about one byte a character, different for every command.
std::string Payload(int index, int length) {
    std::string s;
    unsigned v = 2654435761u * (unsigned)(index + 1);
    for (int i = 0; i < length; i++) {
        v = v * 1103515245u + 12345u;
        s += (char)('a' + (v >> 16) % 26);
    }
    return s;
}

TEST(StreamFragments, FragmentedClientMessageArrivesWholeAndItsCommandsRun) {
    ActiveGame g({"+set", "sv_floodProtect", "0"});
    ASSERT_TRUE(g.Start()) << g.server->errSoFar();

    // long reliable commands: every message carries all of them until acknowledged
    std::vector<std::string> payloads;
    for (int i = 0; i < 16; i++) {
        payloads.push_back(std::to_string(i) + Payload(i, 900));
        g.c.AddReliableCommand(GAMEMODULE_ECHO_COMMAND " " + payloads.back());
    }
    const int firstFragments = g.c.fragmentsSent;
    g.c.SendMessage({g.c.MakeCmd(10)});
    EXPECT_GE(g.c.fragmentsSent - firstFragments, 4) << "the message was not fragmented";

    const size_t heard = g.c.serverCommands.size();
    ASSERT_TRUE(g.c.WaitFor(
        [&] {
            g.c.SendMessage({g.c.MakeCmd(10)});
            return g.c.reliableAcknowledge == g.c.reliableSequence &&
                   g.c.serverCommands.size() >= heard + payloads.size();
        },
        10000))
        << "acknowledged " << g.c.reliableAcknowledge << " of " << g.c.reliableSequence << "\n"
        << g.server->errSoFar();

    // each command ran once, in order, with its text intact
    std::vector<std::string> answers(g.c.serverCommands.begin() + (long)heard, g.c.serverCommands.end());
    std::vector<std::string> echoes;
    for (const std::string &a : answers)
        if (a.rfind("print", 0) == 0) echoes.push_back(a);
    ASSERT_EQ(echoes.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); i++)
        EXPECT_EQ(echoes[i], "print \"" + payloads[i] + "\n\"") << "command " << i;
    EXPECT_EQ(g.c.lastClientCommandAcked, g.c.reliableSequence);

    // the game goes on after the fragmented messages
    const int before = g.c.snapshotsRead;
    EXPECT_TRUE(g.c.WaitFor([&] {
        g.c.SendMessage({g.c.MakeCmd(10)});
        return g.c.snapshotsRead > before + 3 && ActiveSnapshot(g.c);
    })) << g.server->errSoFar();
}

}  // namespace
