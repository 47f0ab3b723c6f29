// The two pseudo-random generators: exact sequences, ranges and the
// wrap-around arithmetic of irand.
#include <gtest/gtest.h>

#include <cmath>

#include "common/k_shared.h"

namespace {

// Multiplicative inverse modulo 2^32 of an odd number (Newton's iteration).
uint32_t InverseMod32(uint32_t a) {
    uint32_t x = a;
    for (int i = 0; i < 5; i++) x *= 2u - a * x;
    return x;
}

// The seed after which the shared generator's next state is `next`.
int SeedBefore(uint32_t next) { return (int)((next - 2531011u) * InverseMod32(214013u)); }

TEST(CallerSeededRandom, SequenceFromZero) {
    int seed = 0;
    EXPECT_EQ(K_rand(&seed), 1);
    EXPECT_EQ(K_rand(&seed), 69070);
    EXPECT_EQ(seed, 69070);
}

TEST(CallerSeededRandom, RandomAndCrandomStayInRange) {
    int seed = 12345;
    for (int i = 0; i < 10000; i++) {
        float r = K_random(&seed);
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        float c = K_crandom(&seed);
        ASSERT_GE(c, -1.0f);
        ASSERT_LT(c, 1.0f);
    }
    seed = 0;  // next seed 1: low 16 bits 1
    EXPECT_EQ(K_random(&seed), 1.0f / 65536.0f);
}

TEST(SharedRandom, FirstDrawsAfterSeedZero) {
    Rand_Init(0);
    EXPECT_EQ(K_irand(0, 32767), 19);  // the draw itself
    EXPECT_EQ(K_irand(0, 32767), 3859);
    Rand_Init(0);
    EXPECT_EQ(K_irand(0, 99), 0);
    Rand_Init(0);
    EXPECT_EQ(K_flrand(0.0f, 1.0f), 19.0f / 32768.0f);
}

TEST(SharedRandom, FlrandAndIrandMatchTheirAliases) {
    Rand_Init(777);
    float a = flrand(-3.0f, 5.0f);
    int b = irand(10, 20);
    Rand_Init(777);
    EXPECT_EQ(K_flrand(-3.0f, 5.0f), a);
    EXPECT_EQ(K_irand(10, 20), b);
}

TEST(SharedRandom, IrandStaysWithinBounds) {
    Rand_Init(1);
    bool seen[7] = {};
    for (int i = 0; i < 5000; i++) {
        int r = K_irand(1, 6);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 6);
        seen[r] = true;
        ASSERT_EQ(K_irand(5, 5), 5);
    }
    for (int v = 1; v <= 6; v++) EXPECT_TRUE(seen[v]) << v;
}

// A range wider than 32768 wraps the 32-bit product; it must do so without
// signed overflow.
TEST(SharedRandom, IrandWideRangeWrapsWithoutOverflow) {
    Rand_Init(0);  // draw 19
    int r = irand(0, 0x7FFFFFFE);
    uint32_t product = 0x7FFFFFFFu * 19u;
    EXPECT_EQ(r, (int32_t)product >> 15);
}

// erandom draws again when the draw is 0 instead of taking log(0).
TEST(SharedRandom, ErandomSkipsZeroDraw) {
    Rand_Init(SeedBefore(5));  // next state 5: draw 0
    uint32_t second = 5u * 214013u + 2531011u;
    float expected = -2.0f * logf((float)(second >> 17) / 32768.0f);
    float r = erandom(2.0f);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_FLOAT_EQ(r, expected);
}

}  // namespace
