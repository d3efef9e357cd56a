// The frame cap that holds when several owners ask for one.
#include "FramePacer.h"

#include <gtest/gtest.h>

TEST(FramePacer, TheLowestCapHoldsAndZeroMeansNone) {
    FramePacer pacer;
    EXPECT_EQ(pacer.maxFps(), 0.0);
    pacer.setLimit(FrameLimit::user, 30);
    EXPECT_EQ(pacer.maxFps(), 30.0);
    pacer.setLimit(FrameLimit::recording, 60);
    EXPECT_EQ(pacer.maxFps(), 30.0);
    pacer.setLimit(FrameLimit::user, 0);
    EXPECT_EQ(pacer.maxFps(), 60.0);
    pacer.setLimit(FrameLimit::recording, -5);
    EXPECT_EQ(pacer.maxFps(), 0.0);
    pacer.wait(); // no cap: returns at once
}
