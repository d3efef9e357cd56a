// The field's own generator against the C library's rand(): same sequence for the same seed; the
// remainders of its draws by a divisor fixed for a frame against the hardware division.
#include "EngineRandom.h"
#include "EngineMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

TEST(EngineRandom, MatchesTheCLibraryForSeveralSeedsOverAMillionDraws) {
    for (unsigned seed : {0u, 1u, 7u, 4242u, 2147483647u, 2147483648u, 4294967295u}) {
        EngineRandom rng;
        rng.seed(seed);
        std::srand(seed);
        int mismatches = 0, firstMismatch = -1;
        for (int i = 0; i < 1000000; ++i)
            if (rng() != std::rand() && mismatches++ == 0) firstMismatch = i;
        EXPECT_EQ(mismatches, 0) << "seed " << seed << ", first differing draw " << firstMismatch;
    }
}

TEST(EngineRandom, UnseededStartsLikeTheCLibraryWithoutSrand) {
    std::srand(1); // the C library's initial state
    EngineRandom rng;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(rng(), std::rand()) << "draw " << i;
}

TEST(EngineRandom, GeneratorsAreIndependent) {
    EngineRandom a, b;
    a.seed(5);
    b.seed(5);
    for (int i = 0; i < 100; ++i)
        a();
    EngineRandom c;
    c.seed(5);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(b(), c()) << "draws of one generator move no other";
}

TEST(EngineRandom, DrawsReadAheadAreTheSameSequence) {
    // Runs of reserve/peek/skip of every length up to the most the buffer holds, some read only in part and
    // mixed with single draws, against single draws of a second generator: the same values in the same order,
    // also where a reserve has to produce the next words while some produced ones are not yet drawn.
    EngineRandom ahead, single, sizes;
    ahead.seed(3);
    single.seed(3);
    sizes.seed(4);
    for (int run = 0; run < 20000; ++run) {
        const int n = run % 50 == 0 ? 225 : sizes() % 8;
        const int taken = n == 0 ? 0 : sizes() % (n + 1);
        ahead.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < taken; ++k)
            ASSERT_EQ(ahead.peek(static_cast<std::size_t>(k)), single()) << "run " << run << ", draw " << k;
        ahead.skip(static_cast<std::size_t>(taken));
        if (run % 3 == 0) {
            ASSERT_EQ(ahead(), single()) << "run " << run;
        }
    }
}

TEST(EngineRandom, FixedDivisorGivesTheHardwareQuotientAndRemainder) {
    // Divisors from 1 to the largest int, dividends at the ends of the range and around multiples, and a
    // stretch of real draws for the drawable sizes the rules divide by.
    const int divisors[] = {1,    2,    3,    7,     10,    33,      100,         720,
                            1280, 1468, 2202, 65535, 65536, 1000003, INT_MAX - 1, INT_MAX};
    EngineRandom rng;
    rng.seed(11);
    for (int d : divisors) {
        const engine_math::Divisor divisor(d);
        const long long dd = d;
        std::vector<long long> dividends = {0, 1, dd - 1, dd, dd + 1, INT_MAX, INT_MAX - 1, INT_MAX - dd + 1};
        for (int k = 0; k < 20000; ++k)
            dividends.push_back(rng());
        for (long long wide : dividends) {
            if (wide > INT_MAX) continue; // d + 1 past the int range
            const int r = static_cast<int>(wide);
            ASSERT_EQ(divisor.remainder(r), r % d) << r << " mod " << d;
            ASSERT_EQ(divisor.quotient(r), r / d) << r << " / " << d;
        }
    }
    // A divisor of 0 (a drawable smaller than a pixel) leaves the draw as it is, like randMod.
    EXPECT_EQ(engine_math::Divisor(0).remainder(12345), 12345);
    EXPECT_EQ(engine_math::Divisor(-7).remainder(100), 100 % -7);
}
