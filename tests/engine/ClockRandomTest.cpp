/*
 * Checks the two clocks, the conversion from day numbers to calendar dates, and the seeded random
 * generator. VirtualClock is exact because it moves only by explicit calls, while RealClock can
 * only be held to loose bounds. Random keeps static state, so its test seeds it before each
 * sequence it compares.
 */
#include "engine/Clock.h"
#include "engine/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace engine;

TEST(VirtualClock, MovesOnlyWhenAdvancedAndCarriesUtcAlong) {
    // Midnight UTC at the start of 2027-01-01 (day 20819 times 86,400,000 ms), with local time 120
    // minutes ahead.
    VirtualClock clock(1798761600000LL, 120);
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.0);
    clock.Advance(1.5);
    clock.Advance(-4);  // never backwards
    EXPECT_DOUBLE_EQ(clock.RealtimeSinceStartup(), 1.5);
    EXPECT_EQ(clock.UtcNowMs(), 1798761601500LL);
    clock.SetUtcNowMs(1798847999000LL);  // 2027-01-01 23:59:59 UTC
    EXPECT_EQ(clock.LocalToday(), (LocalDate{2027, 1, 2}));  // already the 2nd at UTC+2
    clock.SetUtcOffsetMinutes(-300);
    // At UTC-5 the same instant is 18:59:59 on the 1st.
    EXPECT_EQ(clock.LocalToday(), (LocalDate{2027, 1, 1}));
}

TEST(Clock, CivilDatesAroundTheEdges) {
    struct Case { long long days; LocalDate date; };
    // Days count from 1970-01-01 and may be negative. Day 59 is March 1st because 1970 has no leap
    // day (31 + 28).
    const std::vector<Case> cases = {
        {0, {1970, 1, 1}}, {-1, {1969, 12, 31}}, {59, {1970, 3, 1}},
        {11016, {2000, 2, 29}}, {20819, {2027, 1, 1}}};
    for (const auto& c : cases) EXPECT_EQ(DateFromDays(c.days), c.date) << c.days;
}

TEST(RealClock, IsMonotonicAndNearSystemTime) {
    RealClock clock;
    const double a = clock.RealtimeSinceStartup();
    const double b = clock.RealtimeSinceStartup();
    // Two quick reads may return the same value, so equality is allowed.
    EXPECT_LE(a, b);
    EXPECT_GT(clock.UtcNowMs(), 1700000000000LL);
}

TEST(Random, SameSeedSameSequenceAndRangesHold) {
    Random::InitState(42);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) first.push_back(Random::Range(0, 6));
    Random::InitState(42);
    std::set<int> seen;
    for (int i = 0; i < 50; ++i) {
        const int v = Random::Range(0, 6);
        EXPECT_EQ(v, first[i]);
        seen.insert(v);
    }
    // The integer upper bound is exclusive: Range(0, 6) gives 0 to 5, and the 50 draws must reach
    // both ends.
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 5);
    // An empty range returns its lower bound.
    EXPECT_EQ(Random::Range(3, 3), 3);
    for (int i = 0; i < 1000; ++i) {
        const float f = Random::Range(-1.0f, 2.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 2.0f);
    }
}
