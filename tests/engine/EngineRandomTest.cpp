// The field's own generator against the C library's rand(): same sequence for the same seed.
#include "EngineRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
