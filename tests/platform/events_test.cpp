// System events: the platform and pushed queues with their overflow rule,
// typed lines reaching the command buffer, and the clock that never loses
// events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/common.h"
#include "network/msg.h"
#include "network/net_ip.h"
#include "platform/sys_public.h"
#include "tests/platform/run_in_child.h"

namespace {

// The log goes through a temporary file: ftell supplies the size, so it must run before rewind,
// while the position still stands at the end of the written text.
std::string Printed() {
    FILE *f = tmpfile();
    ConsoleLogWriteOut(f);
    std::string out(ftell(f), 0);
    rewind(f);
    out.resize(fread(out.data(), 1, out.size(), f));
    fclose(f);
    return out;
}

// The search resumes one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string &s, const std::string &what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

// Whoever takes the event off its queue must release this block with Z_Free.
char *Payload(int i) {
    char *p = (char *)Z_Malloc(16, TAG_EVENT, ktrue);
    snprintf(p, 16, "%d", i);
    return p;
}

TEST(EventQueue, OverflowDropsTheOldestAndWarnsOnce) {
    std::string got = RunInChild([] {
        // The queue holds 256, so events 0 and 1 are dropped and the first one read has value 2,
        // payload "2" and time 1002. The warning names event 256, the first to find the queue
        // full; counting the bare prefix as well shows that event 257 adds no second warning.
        for (int i = 0; i < 258; i++) Sys_QueEvent(1000 + i, SEV_CONSOLE, i, 0, 16, Payload(i));
        std::string out = Printed();
        std::string r = std::to_string(Count(out, "Sys_QueEvent: overflow (event type 5) (value: 256) (value2: 0)\n")) +
                        " " + std::to_string(Count(out, "Sys_QueEvent: overflow"));
        sysEvent_s first = Sys_GetEvent();
        r += " " + std::to_string(first.value) + " " + (char *)first.ptr + " " + std::to_string(first.time);
        Z_Free(first.ptr);
        int n = 1;
        // n starts at 1 for the event already taken; the closing SEV_NONE is not counted.
        for (sysEvent_s ev; (ev = Sys_GetEvent()).type != SEV_NONE; n++) Z_Free(ev.ptr);
        return r + " " + std::to_string(n);
    });
    EXPECT_EQ(got, "1 1 2 2 1002 256");
}

TEST(EventQueue, OverflowWarnsAgainAfterTheQueueDrained) {
    std::string got = RunInChild([] {
        for (int round = 0; round < 2; round++) {
            // One event more than the queue holds, so each round overflows once. Draining it in
            // between is what lets the second round warn again.
            for (int i = 0; i < 257; i++) Sys_QueEvent(0, SEV_KEY, i, 0, 0, nullptr);
            while (Sys_GetEvent().type != SEV_NONE) {}
        }
        return std::to_string(Count(Printed(), "Sys_QueEvent: overflow"));
    });
    EXPECT_EQ(got, "2");
}

TEST(PushedEvents, A1025thPushDropsTheOldestWithOneWarning) {
    std::string got = RunInChild([] {
        Com_InitPushEvent();
        // Two more than the 1024 places: values 0 and 1 are lost, the first event read is 2, and
        // the second loss stays silent.
        for (int i = 0; i < 1026; i++) {
            sysEvent_s ev = {};
            ev.type = SEV_CONSOLE;
            ev.value = i;
            ev.ptrLength = 16;
            ev.ptr = Payload(i);
            Com_PushEvent(&ev);
        }
        std::string r = std::to_string(Count(Printed(), "WARNING: Com_PushEvent overflow\n"));
        sysEvent_s first = Com_GetEvent();
        r += " " + std::to_string(first.value);
        Z_Free(first.ptr);
        return r;
    });
    EXPECT_EQ(got, "1 2");
}

// Global because the command handlers capture nothing. Only forked children append to it, so every
// test starts with it empty.
std::string g_ran;

TEST(EventLoop, TypedLinesReachTheCommandBufferWithoutTheirSlash) {
    std::string got = RunInChild([] {
        Cbuf_Init();
        Cmd_AddCommand("status", [] { g_ran += std::string(Cmd_Argv(0)) + "(" + Cmd_Args() + ");"; });
        Com_InitPushEvent();
        for (const char *line : {"status", "/status a", "\\status b c"}) {
            char *p = CopyString(line);
            // The length counts the terminating zero. The copy is handed over with the event, so
            // the test does not free it.
            Sys_QueEvent(0, SEV_CONSOLE, 0, 0, (int)strlen(line) + 1, p);
        }
        int t = Com_EventLoop();
        Cbuf_Execute();
        return g_ran + (t >= 0 ? " timed" : " untimed");
    });
    EXPECT_EQ(got, "status();status(a);status(b c); timed");
}

TEST(EventLoop, AskingForTheTimeKeepsEvents) {
    std::string got = RunInChild([] {
        Cbuf_Init();
        Cmd_AddCommand("status", [] { g_ran += "status;"; });
        Com_InitPushEvent();
        Sys_QueEvent(0, SEV_CONSOLE, 0, 0, 7, CopyString("status"));
        Sys_Milliseconds();
        int t = Com_Milliseconds();  // reads the line ahead and pushes it
        Cbuf_Execute();
        // Taken before the event loop runs: still empty here, it shows that asking for the time
        // did not run the line, and the later value shows that the line was not lost.
        std::string before = g_ran;
        Com_EventLoop();
        Cbuf_Execute();
        return "[" + before + "][" + g_ran + "]" + (t >= 0 ? "" : " negative");
    });
    EXPECT_EQ(got, "[][status;]");
}

// Without a running server, packets waiting on the server side of the
// loopback are dropped by the event loop, and the client side is drained.
TEST(EventLoop, DrainsLoopbackQueuesAtTheEmptyEvent) {
    std::string got = RunInChild([] {
        Com_InitPushEvent();
        netadr_s to = {};
        to.type = ADDRTYPE_LOOPBACK;
        NET_SendLoopPacket(NS_CLIENT, 5, "hello", to);  // for the server
        NET_SendLoopPacket(NS_SERVER, 5, "world", to);  // for the client
        Com_EventLoop();
        byte data[64];
        msg_s msg;
        MSG_Init(&msg, data, sizeof(data));
        netadr_s from;
        // The first argument names the receiving side here, but the sending side in
        // NET_SendLoopPacket. Both queues must come back empty.
        bool serverLeft = NET_GetLoopPacket(NS_SERVER, &from, &msg);
        bool clientLeft = NET_GetLoopPacket(NS_CLIENT, &from, &msg);
        return std::string(serverLeft ? "server-left " : "") + (clientLeft ? "client-left" : "") + "done";
    });
    EXPECT_EQ(got, "done");
}

}  // namespace
