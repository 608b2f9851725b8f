/*
 * Checks rotations and vector steps against results worked out by hand, which pins the
 * conventions: degrees, x right, y up and z forward. Rotations are compared by the vectors they
 * turn or by the angle between them, not by component, because q and -q are the same rotation.
 */
#include "engine/Math.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Quaternion, EulerTurnsAxesTheEngineWay) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    // A positive turn about x tips forward downwards: (0, 0, 1) becomes (0, -1, 0).
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
    // z applies first, then x, then y.
    const Quaternion q = Quaternion::Euler(30, 40, 50);
    const Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                              Quaternion::AngleAxis(50, Vector3::forward());
    ExpectNear(q * Vector3{1, 2, 3}, manual * Vector3{1, 2, 3});
}

TEST(Quaternion, EulerAnglesRoundTrip) {
    const std::vector<Vector3> cases = {{0, 0, 0}, {-5, 0, 0}, {30, 40, 50}, {10, 200, 350}, {89, 10, 0}, {0, 0, 180}};
    for (const Vector3& e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        // Rebuilds a rotation from the angles instead of comparing angles, since different triples
        // can describe the same rotation.
        const Quaternion back = Quaternion::Euler(q.eulerAngles());
        EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    }
    // A negative angle reads back as its positive equivalent, so -5 becomes 355.
    ExpectNear(Quaternion::Euler(-5, 0, 0).eulerAngles(), {355, 0, 0}, 1e-3f);
}

TEST(Quaternion, SlerpClampsAndTakesTheShortArc) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)), 0, 0.05f);
    // Fractions outside 0 to 1 stop at the ends: 7 acts as 1, and -1 below acts as 0.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, b, 7.0f), b), 0, 0.05f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, b, -1.0f), a), 0, 0.05f);
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};  // same rotation, other hemisphere
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0)), 0, 0.05f);
}

TEST(Quaternion, LookRotationPointsForwardWithUpUp) {
    const Quaternion q = Quaternion::LookRotation({1, 0, 1});
    ExpectNear(q * Vector3::forward(), Vector3{1, 0, 1}.normalized());
    EXPECT_GT((q * Vector3::up()).y, 0.99f);
}

TEST(Vector3, MoveTowardsNeverOvershoots) {
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 3), {0, 0, 3});
    // Only 1 is left to go and the step is 3, so it lands on the target. The next line has no
    // distance at all, hence no direction to divide out.
    ExpectNear(Vector3::MoveTowards({0, 0, 9}, {0, 0, 10}, 3), {0, 0, 10});
    ExpectNear(Vector3::MoveTowards({1, 1, 1}, {1, 1, 1}, 3), {1, 1, 1});
}
