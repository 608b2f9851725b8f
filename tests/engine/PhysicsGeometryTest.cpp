#include <cmath>

#include "PhysicsTestSupport.h"
#include "engine/BoxGeometry.h"

using namespace engine;
using namespace physics_test;

namespace {
OrientedBox Cube(const Vector3& at, const Vector3& euler = {}, float half = 0.5f) {
    return OrientedBox::From(at, Quaternion::Euler(euler), {half, half, half});
}
// A box a quarter turn about y, its axes exactly the world's swapped and flipped.
OrientedBox QuarterTurned(const Vector3& at, const Vector3& half) {
    OrientedBox b;
    b.center = at;
    b.axis[0] = {0, 0, -1};
    b.axis[2] = {1, 0, 0};
    b.half = half;
    return b;
}

struct SatCase {
    const char* name;
    OrientedBox a, b;
    bool overlap;
    float depth;    // checked when overlapping
    Vector3 normal; // from a toward b
};
}  // namespace

class PhysicsGeometrySat : public ::testing::TestWithParam<SatCase> {};

TEST_P(PhysicsGeometrySat, FindsTheAxisOfLeastPenetration) {
    const SatCase& c = GetParam();
    BoxContact ct;
    ASSERT_EQ(OverlapBoxes(c.a, c.b, 0.0f, &ct), c.overlap);
    if (!c.overlap) return;
    EXPECT_NEAR(ct.depth, c.depth, 1e-4f);
    ExpectNear(ct.normal, c.normal, 1e-4f);
    BoxContact swapped;
    ASSERT_TRUE(OverlapBoxes(c.b, c.a, 0.0f, &swapped));
    ExpectNear(swapped.normal, -c.normal, 1e-4f);
}

// A cube turned 45 degrees about y has a vertical edge at x = +sqrt(1/2); one turned 45
// degrees about z has an edge along z at x = centre - sqrt(1/2). With the centres
// sqrt(2) + gap apart along x, only the cross product of the two edges (the x axis)
// separates them: every face axis still overlaps.
const float kEdge = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Pairs, PhysicsGeometrySat,
    ::testing::Values(
        SatCase{"ApartAlongAFace", Cube({0, 0, 0}), Cube({1.2f, 0, 0}), false, 0, {}},
        SatCase{"FacesTouchingAreDepthZero", Cube({0, 0, 0}), Cube({0, 1, 0}), true, 0, {0, 1, 0}},
        SatCase{"ShallowestFaceWins", Cube({0, 0, 0}), Cube({0.2f, 0.9f, 0.1f}), true, 0.1f, {0, 1, 0}},
        SatCase{"NormalPointsTowardTheSecond", Cube({0, 0, 0}), Cube({0, 0, -0.7f}), true, 0.3f, {0, 0, -1}},
        SatCase{"TurnedBoxUsesItsOwnFace", Cube({0, 0, 0}, {0, 45, 0}), Cube({0, 0, 1.1f}), true,
                kEdge + 0.5f - 1.1f, {0, 0, 1}},
        SatCase{"QuarterTurnedBoxReachesAlongItsLongSide", QuarterTurned({0, 0, 0}, {0.5f, 0.5f, 1}),
                Cube({1.4f, 0, 0}), true, 0.1f, {1, 0, 0}},
        SatCase{"EdgesApart", Cube({0, 0, 0}, {0, 45, 0}), Cube({2 * kEdge + 0.1f, 0, 0}, {0, 0, 45}), false, 0, {}},
        SatCase{"EdgesCrossing", Cube({0, 0, 0}, {0, 45, 0}), Cube({2 * kEdge - 0.1f, 0, 0}, {0, 0, 45}), true, 0.1f,
                {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsGeometry, MarginAcceptsNearlyTouchingBoxesWithNegativeDepth) {
    BoxContact ct;
    EXPECT_FALSE(OverlapBoxes(Cube({0, 0, 0}), Cube({0, 1.008f, 0}), 0.005f, &ct));
    ASSERT_TRUE(OverlapBoxes(Cube({0, 0, 0}), Cube({0, 1.004f, 0}), 0.005f, &ct));
    EXPECT_NEAR(ct.depth, -0.004f, 1e-5f);
    ASSERT_TRUE(OverlapBoxes(Cube({0, 0, 0}), QuarterTurned({1.3f, 0, 0}, {0.5f, 0.5f, 0.5f}), 0.5f, &ct));
    EXPECT_NEAR(ct.depth, -0.3f, 1e-5f);
    ExpectNear(ct.normal, {1, 0, 0});
}

TEST(PhysicsGeometry, ContactPointSitsWhereASmallBoxRestsOnALargeOne) {
    const OrientedBox ground = OrientedBox::From({0, -0.5f, 0}, Quaternion::identity(), {10, 0.5f, 10});
    const OrientedBox stone = Cube({3, 0.49f, -2});
    BoxContact ct;
    ASSERT_TRUE(OverlapBoxes(ground, stone, 0.0f, &ct));
    ExpectNear(ContactPointOf(ground, stone, ct.normal), {3, -0.01f, -2}, 1e-3f);
}
