// The leaky-bucket rate limits, challenges across their time slots, and the
// line-break expansion of echoed texts.
#include "platform/sys_public.h"
#include "server/sv_clients.h"
#include "tests/server/core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>
#include <string>

namespace {

struct BucketCase {
    const char *name;
    int count;    // requests counted before
    int ago;      // ms since the last drain (negative: in the future)
    bool refused;
    int countAfter;
};

const BucketCase kBuckets[] = {
    {"empty bucket", 0, 0, false, 1},
    {"full bucket", 10, 0, true, 10},
    {"one period drains one", 10, 1000, false, 10},
    {"just under a period", 10, 999, true, 10},
    {"long idle empties it", 5, 20000, false, 1},
    {"clock went back", 10, -5, false, 1},
};

TEST(RateLimit, LeakyBucket) {
    for (const BucketCase &c : kBuckets) {
        SCOPED_TRACE(c.name);
        leakyBucket_s bucket{};
        bucket.type = ADDRTYPE_IP;
        bucket.burst = (signed char)c.count;
        bucket.lastTime = Sys_Milliseconds() - c.ago;
        EXPECT_EQ(bool(SVC_RateLimit(&bucket, 10, 1000)), c.refused);
        EXPECT_EQ(bucket.burst, c.countAfter);
    }
    EXPECT_TRUE(SVC_RateLimit(nullptr, 10, 1000));
}

TEST(RateLimit, PerAddressBuckets) {
    netadr_s a, b;
    ASSERT_TRUE(NET_StringToAdr("10.20.30.40:1000", &a));
    ASSERT_TRUE(NET_StringToAdr("10.20.30.41:1000", &b));
    for (int i = 0; i < 10; i++) EXPECT_FALSE(SVC_RateLimitAddress(a, 10, 1000)) << i;
    EXPECT_TRUE(SVC_RateLimitAddress(a, 10, 1000));
    a.port = 2000;  // the port does not matter
    EXPECT_TRUE(SVC_RateLimitAddress(a, 10, 1000));
    EXPECT_FALSE(SVC_RateLimitAddress(b, 10, 1000));
}

class Challenges : public ::testing::Test {
protected:
    void SetUp() override {
        svtest::StartServerRuntime();
        SV_ChallengeInit();
        ASSERT_TRUE(NET_StringToAdr("192.168.1.2:27000", &from));
    }
    void TearDown() override {
        SV_ChallengeShutdown();
        svs.time = 0;
    }
    netadr_s from;
};

struct SlotCase {
    int created, verified;
    bool valid;
};

const SlotCase kSlots[] = {
    {20000, 20000, true},
    {16383, 16383 + 16384, true},  // end of a slot, accepted up to 16384 ms later
    {16383, 32768, false},         // then refused
    {0, 16384 * 2, false},         // two slots later
    {16384, 16384 + 32767, true},
};

TEST_F(Challenges, ValidUntilTheEndOfTheNextSlot) {
    for (const SlotCase &c : kSlots) {
        SCOPED_TRACE(std::to_string(c.created) + " -> " + std::to_string(c.verified));
        svs.time = c.created;
        int challenge = SV_CreateChallenge(from);
        svs.time = c.verified;
        EXPECT_EQ(bool(SV_VerifyChallenge(challenge, from)), c.valid);
    }
}

TEST_F(Challenges, BoundToAddressAndPort) {
    svs.time = 5000;
    int challenge = SV_CreateChallenge(from);
    EXPECT_EQ(SV_CreateChallenge(from), challenge);
    netadr_s otherPort = from;
    otherPort.port = htons(27001);
    EXPECT_NE(SV_CreateChallenge(otherPort), challenge);
    EXPECT_FALSE(SV_VerifyChallenge(challenge, otherPort));
    EXPECT_FALSE(SV_VerifyChallenge(challenge ^ 1, from));
}

TEST_F(Challenges, NoneWithoutKey) {
    SV_ChallengeShutdown();
    EXPECT_EQ(SV_CreateChallenge(from), 0);
    EXPECT_FALSE(SV_VerifyChallenge(0, from));
}

TEST(ExpandNewlines, LineBreaksWrittenOutAndLengthBounded) {
    char text[] = "a\nb\n";
    EXPECT_STREQ(SV_ExpandNewlines(text), "a\\nb\\n");
    std::string longText(2000, 'x');
    EXPECT_EQ(strlen(SV_ExpandNewlines(longText.data())), 1021u);
}

TEST(Secrets, ComparedWhole) {
    EXPECT_TRUE(SV_SecretMatches("s3cret", "s3cret"));
    EXPECT_FALSE(SV_SecretMatches("s3cre", "s3cret"));
    EXPECT_FALSE(SV_SecretMatches("s3cretX", "s3cret"));
    EXPECT_FALSE(SV_SecretMatches("S3cret", "s3cret"));
    EXPECT_FALSE(SV_SecretMatches("s3crets3cret", "s3cret"));
}

}  // namespace
