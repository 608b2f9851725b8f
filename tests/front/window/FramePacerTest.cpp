#include "front/window/FramePacer.h"

#include <gtest/gtest.h>

using front::window::FramePacer;

namespace {
constexpr double kStep = 1.0 / 60.0;
}

TEST(FramePacer, TheSimulationGetsExactlyTheElapsedTimeInFixedStepsWhateverTheDrawingRate) {
    for (double drawRate : {60.0, 144.0, 30.0, 17.0}) {
        FramePacer pacer(100.0, kStep, 1.0 / 60.0);
        double now = 100.0;
        int frames = 0, most = 0;
        while (now < 110.0 - 1e-9) {
            now += 1.0 / drawRate;
            const int steps = pacer.StepsDue(now);
            most = std::max(most, steps);
            ++frames;
        }
        // Ten seconds are 600 steps of 1/60 s whether 170 or 1440 frames were drawn.
        EXPECT_NEAR(pacer.simulated(), 10.0, kStep) << drawRate;
        EXPECT_LE(most, static_cast<int>(60.0 / drawRate) + 1) << drawRate;
        EXPECT_EQ(pacer.dropped(), 0.0) << drawRate;
    }
}

TEST(FramePacer, AFrameIntervalEqualToTheStepPaysForOneStepEveryFrameDespiteRounding) {
    FramePacer pacer(0.1, kStep, kStep);
    double now = 0.1;
    for (int i = 0; i < 600; ++i) {
        now += kStep;
        ASSERT_EQ(pacer.StepsDue(now), 1) << "frame " << i;
    }
}

TEST(FramePacer, AStallIsSkippedInsteadOfReplayedInABurst) {
    FramePacer pacer(0.0, kStep, kStep, 8);
    EXPECT_EQ(pacer.StepsDue(kStep), 1);
    // Two seconds with the window dragged: at most eight steps, the rest dropped.
    EXPECT_EQ(pacer.StepsDue(kStep + 2.0), 8);
    EXPECT_NEAR(pacer.dropped(), 2.0 - 8 * kStep, 1e-9);
    EXPECT_EQ(pacer.StepsDue(2 * kStep + 2.0), 1);
    // A clock read that goes backwards gives nothing rather than negative time.
    EXPECT_EQ(pacer.StepsDue(1.0), 0);
    EXPECT_EQ(pacer.steps(), 10);
}

TEST(FramePacer, FramesAreScheduledAtTheRateAndALateFrameRestartsTheSchedule) {
    FramePacer pacer(0.0, kStep, 0.02);
    EXPECT_DOUBLE_EQ(pacer.NextFrameTime(0.001), 0.02);
    EXPECT_DOUBLE_EQ(pacer.NextFrameTime(0.021), 0.04);
    // Drawing took far too long: start now, do not rush three frames to catch up.
    EXPECT_DOUBLE_EQ(pacer.NextFrameTime(0.1), 0.1);
    EXPECT_DOUBLE_EQ(pacer.NextFrameTime(0.1005), 0.12);
}
