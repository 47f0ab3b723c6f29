// Address parsing, printing and comparison, and the local-network test.
#include "common/common.h"
#include "network/net_ip.h"
#include "tests/network/addr_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

using corvane_test::Ip;

// Clears the whole struct first, so the address bytes and port are zero instead of stack
// leftovers; a test that needs another field sets it afterwards.
static netadr_s OfType(netadrtype_t t) {
    netadr_s n;
    memset(&n, 0, sizeof(n));
    n.type = t;
    return n;
}

// Text to address: "localhost" alone is loopback; a port follows ":", 29070 without one.
TEST(NetStringToAdr, ParsesHostAndPort) {
    struct Case {
        const char *text;
        kboolean ok;
        netadrtype_t type;
        const char *printed;
    } cases[] = {
        {"localhost", ktrue, ADDRTYPE_LOOPBACK, "loopback"},
        {"10.0.0.1", ktrue, ADDRTYPE_IP, "10.0.0.1:29070"},
        {"10.0.0.1:0", ktrue, ADDRTYPE_IP, "10.0.0.1:0"},
        {"192.168.1.20:27961", ktrue, ADDRTYPE_IP, "192.168.1.20:27961"},
        // Not the loopback text: the host part is resolved as a name.
        {"localhost:1234", ktrue, ADDRTYPE_IP, "127.0.0.1:1234"},
        {"255.255.255.255:5", kfalse, ADDRTYPE_BAD, "BAD"},
        // inet_addr gives all ones for an unparsable quad.
        {"300.1.1.1", kfalse, ADDRTYPE_BAD, "BAD"},
    };
    for (const Case &c : cases) {
        // Left uninitialised, so the checks below hold only if NET_StringToAdr sets the type on
        // failure too.
        netadr_s a;
        EXPECT_EQ(NET_StringToAdr(c.text, &a), c.ok) << c.text;
        EXPECT_EQ(a.type, c.type) << c.text;
        EXPECT_STREQ(NET_AdrToString(a), c.printed) << c.text;
    }
}

// Sys_StringToAdr gives type IP and port 0, and fails for a name with no address.
TEST(SysStringToAdr, DottedQuadAndNames) {
    netadr_s a;
    // An assert, because the checks that follow read fields that mean nothing after a failed
    // lookup.
    ASSERT_TRUE(Sys_StringToAdr("1.2.3.4", &a));
    EXPECT_EQ(a.type, ADDRTYPE_IP);
    EXPECT_EQ(a.port, 0);
    EXPECT_EQ(a.ip[0], 1);
    EXPECT_EQ(a.ip[3], 4);
    ASSERT_TRUE(Sys_StringToAdr("localhost", &a));
    // Only the first byte is compared, so any 127.x.x.x address for the name passes.
    EXPECT_EQ(a.ip[0], 127);
    EXPECT_FALSE(NET_StringToAdr("", &a));
    // The struct was filled by the lookup before, so this shows that a failed parse overwrites the
    // old type.
    EXPECT_EQ(a.type, ADDRTYPE_BAD);
}

TEST(NetAdrToString, EveryType) {
    EXPECT_STREQ(NET_AdrToString(OfType(ADDRTYPE_BAD)), "BAD");
    EXPECT_STREQ(NET_AdrToString(OfType(ADDRTYPE_BOT)), "bot");
    EXPECT_STREQ(NET_AdrToString(OfType(ADDRTYPE_LOOPBACK)), "loopback");
    // The highest port shows that it prints as unsigned: read as a signed 16-bit value it would
    // come out as -1.
    EXPECT_STREQ(NET_AdrToString(Ip(1, 2, 3, 4, 65535)), "1.2.3.4:65535");
    netadr_s b = OfType(ADDRTYPE_BROADCAST);
    b.port = htons(29070);
    EXPECT_STREQ(NET_AdrToString(b), "255.255.255.255:29070");
}

// Mask comparison: whole bytes, then the top bits of the next; over 32 (or negative) is 32.
TEST(NetCompareBaseAdrMask, ComparesLeadingBits) {
    // At 17 bits the third bytes 2 (00000010) and 255 (11111111) differ in their top bit, which 16
    // bits never reach. At 31 only the last bit is ignored: 3 (11) matches 2 (10) but not 1 (01).
    // A mask of 0 compares no address bits, the port is not compared, and differing types never
    // match.
    struct Case {
        netadr_s a, b;
        int mask;
        kboolean want;
    } cases[] = {
        {Ip(10, 1, 2, 3), Ip(10, 1, 255, 3), 16, ktrue},
        {Ip(10, 1, 2, 3), Ip(10, 1, 255, 3), 17, kfalse},
        {Ip(10, 1, 2, 3), Ip(10, 1, 2, 4), 40, kfalse},
        {Ip(10, 1, 2, 3), Ip(10, 1, 2, 3, 99), 40, ktrue},
        {Ip(10, 1, 2, 3), Ip(10, 1, 2, 4), -1, kfalse},
        {Ip(10, 1, 2, 3), Ip(99, 9, 9, 9), 0, ktrue},
        {Ip(10, 1, 2, 3), Ip(10, 1, 2, 1), 31, kfalse},
        {Ip(10, 1, 2, 3), Ip(10, 1, 2, 2), 31, ktrue},
        {OfType(ADDRTYPE_LOOPBACK), OfType(ADDRTYPE_LOOPBACK), 32, ktrue},
        {OfType(ADDRTYPE_LOOPBACK), Ip(127, 0, 0, 1), 32, kfalse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NET_CompareBaseAdrMask(c.a, c.b, c.mask), c.want)
            << NET_AdrToString(c.a) << " vs " << NET_AdrToString(c.b) << " /" << c.mask;
}

TEST(NetCompareAdr, PortMattersOnlyForFullComparison) {
    EXPECT_TRUE(NET_CompareAdr(Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 4, 5)));
    EXPECT_FALSE(NET_CompareAdr(Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 4, 6)));
    EXPECT_TRUE(NET_CompareBaseAdr(Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 4, 6)));
    EXPECT_FALSE(NET_CompareBaseAdr(Ip(1, 2, 3, 4), Ip(1, 2, 3, 5)));
    EXPECT_TRUE(NET_CompareAdr(OfType(ADDRTYPE_LOOPBACK), OfType(ADDRTYPE_LOOPBACK)));
    EXPECT_TRUE(NET_IsLocalAddress(OfType(ADDRTYPE_LOOPBACK)));
    EXPECT_FALSE(NET_IsLocalAddress(Ip(127, 0, 0, 1)));
}

// Even two identical addresses of these types are unequal, so a bot address cannot be matched to
// itself this way.
TEST(NetCompareAdr, BadTypesCompareUnequalWithAMessage) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NET_CompareAdr(OfType(ADDRTYPE_BOT), OfType(ADDRTYPE_BOT)));
    EXPECT_FALSE(NET_CompareBaseAdr(OfType(ADDRTYPE_BAD), OfType(ADDRTYPE_BAD)));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("NET_CompareAdr: bad address type\n"), std::string::npos);
    EXPECT_NE(out.find("NET_CompareBaseAdr: bad address type\n"), std::string::npos);
}

// The rows sit at the range edges: 172.31 is the last LAN block of 172.16/12 and 172.32 lies just
// outside, as 192.169 does for 192.168/16.
TEST(SysIsLANAddress, PrivateRangesAndForcedNonLocal) {
    struct Case {
        netadr_s a;
        kboolean want;
    } cases[] = {
        {Ip(10, 200, 1, 1), ktrue},   {Ip(127, 0, 0, 1), ktrue},  {Ip(192, 168, 4, 4), ktrue},
        {Ip(172, 16, 0, 1), ktrue},   {Ip(172, 31, 5, 5), ktrue}, {Ip(172, 32, 0, 1), kfalse},
        {Ip(192, 169, 0, 1), kfalse}, {Ip(8, 8, 8, 8), kfalse},   {OfType(ADDRTYPE_LOOPBACK), ktrue},
        {OfType(ADDRTYPE_BOT), kfalse},
    };
    for (const Case &c : cases) EXPECT_EQ(Sys_IsLANAddress(c.a), c.want) << NET_AdrToString(c.a);
    Cvar_Set("net_forcenonlocal", "1");
    EXPECT_FALSE(Sys_IsLANAddress(Ip(10, 0, 0, 1)));
    EXPECT_FALSE(Sys_IsLANAddress(OfType(ADDRTYPE_LOOPBACK)));
    // Cvars outlive the test, so the override is put back; the checks above are EXPECTs, so a
    // failing one still reaches this line.
    Cvar_Set("net_forcenonlocal", "0");
}
