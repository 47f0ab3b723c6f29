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
    int drainedAgo;  // ms since the last drain afterwards
};

// Each boundary at, one below and one above it, on a clock the test sets.
const BucketCase kBuckets[] = {
    {"empty bucket", 0, 0, false, 1, 0},
    {"full bucket", 10, 0, true, 10, 0},
    {"one period drains one", 10, 1000, false, 10, 0},
    {"just under a period", 10, 999, true, 10, 999},
    {"just over a period", 10, 1001, false, 10, 1},
    {"long idle empties it", 5, 20000, false, 1, 0},
    {"clock went back", 10, -5, false, 1, 0},
    {"clock one ms back", 10, -1, false, 1, 0},
    {"one below the limit", 9, 0, false, 10, 0},
    {"one above the limit", 11, 0, true, 11, 0},
    {"drained to empty just in time", 5, 5999, false, 1, 999},
    {"drained past empty", 5, 6000, false, 1, 0},
    {"drained one past empty", 5, 6001, false, 1, 0},
};

const int kNow = 100000;

TEST(RateLimit, LeakyBucket) {
    for (const BucketCase &c : kBuckets) {
        SCOPED_TRACE(c.name);
        leakyBucket_s bucket{};
        bucket.type = ADDRTYPE_IP;
        bucket.burst = (signed char)c.count;
        bucket.lastTime = kNow - c.ago;
        EXPECT_EQ(bool(SVC_RateLimit(&bucket, 10, 1000, kNow)), c.refused);
        EXPECT_EQ(bucket.burst, c.countAfter);
        EXPECT_EQ(kNow - bucket.lastTime, c.drainedAgo);
    }
    EXPECT_TRUE(SVC_RateLimit(nullptr, 10, 1000, kNow));
}

void ClearBuckets() { SVC_ClearBuckets(); }

// The address the bucket in slot i belongs to, "" when the slot is free.
std::string BucketOwner(int i) {
    const leakyBucket_s &b = svRateLimits.buckets[i];
    if (!b.type) return "";
    return std::to_string(b.ipv4[0]) + "." + std::to_string(b.ipv4[1]) + "." + std::to_string(b.ipv4[2]) + "." +
           std::to_string(b.ipv4[3]);
}

TEST(RateLimit, PerAddressBuckets) {
    ClearBuckets();
    netadr_s a, b;
    ASSERT_TRUE(NET_StringToAdr("10.20.30.40:1000", &a));
    ASSERT_TRUE(NET_StringToAdr("10.20.30.41:1000", &b));
    for (int i = 0; i < 10; i++) EXPECT_FALSE(SVC_RateLimitAddress(a, 10, 1000, kNow)) << i;
    EXPECT_TRUE(SVC_RateLimitAddress(a, 10, 1000, kNow));
    a.port = 2000;  // the port does not matter
    EXPECT_TRUE(SVC_RateLimitAddress(a, 10, 1000, kNow));
    EXPECT_FALSE(SVC_RateLimitAddress(b, 10, 1000, kNow));
}

// A bucket idle for more than burst * period is taken back when a new
// address needs a slot; one idle that long exactly is kept.
TEST(RateLimit, IdleBucketsAreReclaimed) {
    struct Case {
        int idle;
        bool reclaimed;
    } cases[] = {{9999, false}, {10000, false}, {10001, true}};
    netadr_s a, b;
    ASSERT_TRUE(NET_StringToAdr("10.20.30.40:1000", &a));
    ASSERT_TRUE(NET_StringToAdr("10.20.30.41:1000", &b));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idle);
        ClearBuckets();
        EXPECT_FALSE(SVC_RateLimitAddress(a, 10, 1000, kNow));
        ASSERT_EQ(BucketOwner(0), "10.20.30.40");
        EXPECT_FALSE(SVC_RateLimitAddress(b, 10, 1000, kNow + c.idle));
        EXPECT_EQ(BucketOwner(0), c.reclaimed ? "10.20.30.41" : "10.20.30.40");
        EXPECT_EQ(BucketOwner(1), c.reclaimed ? "" : "10.20.30.41");
    }
    ClearBuckets();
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

// Slots are 16384 ms: each boundary at, one below and one above it.
const SlotCase kSlots[] = {
    {20000, 20000, true},
    {16383, 16383 + 16384, true},  // end of a slot, accepted up to 16384 ms later
    {16383, 32768, false},         // then refused
    {0, 16384 * 2, false},         // two slots later
    {16384, 16384 + 32767, true},
    {16383, 32766, true},
    {16383, 32767, true},          // the last ms of the next slot
    {16384, 49150, true},
    {16384, 49151, true},
    {16384, 49152, false},         // the first ms two slots on
    {16385, 49151, true},
    {16385, 49152, false},
    {16384, 16383, false},         // a clock before the challenge's own slot
};

TEST_F(Challenges, ValidUntilTheEndOfTheNextSlot) {
    for (const SlotCase &c : kSlots) {
        SCOPED_TRACE(std::to_string(c.created) + " -> " + std::to_string(c.verified));
        int challenge = SV_CreateChallenge(c.created, from);
        EXPECT_EQ(bool(SV_VerifyChallenge(c.verified, challenge, from)), c.valid);
    }
}

TEST_F(Challenges, BoundToAddressAndPort) {
    const int time = 5000;
    int challenge = SV_CreateChallenge(time, from);
    EXPECT_EQ(SV_CreateChallenge(time, from), challenge);
    netadr_s otherPort = from;
    otherPort.port = htons(27001);
    EXPECT_NE(SV_CreateChallenge(time, otherPort), challenge);
    EXPECT_FALSE(SV_VerifyChallenge(time, challenge, otherPort));
    EXPECT_FALSE(SV_VerifyChallenge(time, challenge ^ 1, from));
}

TEST_F(Challenges, NoneWithoutKey) {
    SV_ChallengeShutdown();
    EXPECT_EQ(SV_CreateChallenge(svs.time, from), 0);
    EXPECT_FALSE(SV_VerifyChallenge(svs.time, 0, from));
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
