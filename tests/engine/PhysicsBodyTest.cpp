/*
 * Builds small scenes of boxes, steps the physics and checks where bodies end up and how fast they
 * move. Objects given a body are moved by the simulation, or move others if they are kinematic;
 * boxes without one serve as fixed ground. Velocities, forces and moved transforms take effect in
 * Physics::Simulate, so each test sets up its change, steps, and then reads the result. Resting
 * positions are compared with a tolerance, while speeds are often tracked as a peak over many
 * steps, so that a short burst cannot go unnoticed.
 */
#include <algorithm>
#include <cmath>

#include "PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {
// Seconds per step, so 50 steps make one second of simulated time.
constexpr float kDt = 0.02f;
void Steps(int steps, float dt = kDt) {
    for (int i = 0; i < steps; ++i) Physics::Simulate(dt);
}
}  // namespace

TEST(PhysicsBody, FallingBoxComesToRestOnTheGroundWithoutJitter) {
    World w;
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto stone = w.Box("Stone", {0, 5, 0});
    stone->transform()->SetEulerAngles({0, 30, 0});
    Rigidbody* rb = World::Body(*stone);
    // The fall from 5 to 0.5 takes just under one second, and 200 steps are four, which leaves
    // about three to settle. The ground's top face is at 0, so a box of height 1 rests with its
    // centre at 0.5.
    Steps(200);
    const float settled = stone->transform()->position().y;
    EXPECT_NEAR(settled, 0.5f, 0.02f);
    float drift = 0;
    for (int i = 0; i < 100; ++i) {
        Physics::Simulate(kDt);
        // Drift is measured from the height actually reached, not from 0.5, so it can be held to a
        // much tighter limit than the resting height.
        drift = std::max(drift, std::fabs(stone->transform()->position().y - settled));
    }
    EXPECT_LT(drift, 1e-4f);
    EXPECT_LT(rb->velocity().magnitude(), 0.25f);
    EXPECT_NEAR(stone->transform()->position().x, 0.0f, 1e-4f);
}

namespace {
// One falling piece and the ground it must not pass through.
struct FastCase {
    const char* name;
    float downSpeed;
    Vector3 size;
    float groundThickness;
};
}  // namespace

class PhysicsNoTunnelling : public ::testing::TestWithParam<FastCase> {};

TEST_P(PhysicsNoTunnelling, FastBodyStopsOnAThinGround) {
    const FastCase& c = GetParam();
    World w;
    w.Box("Ground", {0, -c.groundThickness / 2, 0}, {40, c.groundThickness, 40});
    auto piece = w.Box("Piece", {0, 3, 0}, c.size);
    // At 50 units a second the Ball moves 1 unit per step, while its size and the ground's
    // thickness add up to only 0.5, so a check at step positions alone could miss the ground. The
    // sideways speed carries a piece 3 units at most in the 150 steps, well inside the ground's 20
    // on each side.
    World::Body(*piece)->SetVelocity({1, -c.downSpeed, 0});
    Steps(150);
    EXPECT_NEAR(piece->transform()->position().y, c.size.y / 2, 0.03f);
}

// The name field becomes part of the test name, where only letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(Speeds, PhysicsNoTunnelling,
                         ::testing::Values(FastCase{"Stone", 30, {1, 1, 1}, 0.2f},
                                           FastCase{"Ball", 50, {0.4f, 0.4f, 0.4f}, 0.1f},
                                           FastCase{"Slab", 20, {2, 0.3f, 2}, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
struct ForceCase {
    const char* name;
    ForceMode mode;
    float expectedSpeed;  // after one step, force 10 along x on a body of mass 2
};
}  // namespace

class PhysicsForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(PhysicsForceModes, OneStepChangesVelocityByTheModesRuleThenTheForceIsSpent) {
    World w;
    auto bomb = w.Box("Bomb", {0, 10, 0});
    // Neither kinematic nor pulled by gravity, so the force is all that can change its velocity.
    Rigidbody* rb = World::Body(*bomb, false, false);
    rb->SetMass(2);
    rb->AddForce({10, 0, 0}, GetParam().mode);
    Physics::Simulate(kDt);
    ExpectNear(rb->velocity(), {GetParam().expectedSpeed, 0, 0}, 1e-5f);
    // Semi-implicit Euler: the new velocity moves the body in the same step.
    ExpectNear(bomb->transform()->position(), {GetParam().expectedSpeed * kDt, 10, 0}, 1e-5f);
    // No force is added before this second step, so a velocity that stays the same shows that the
    // first one was not applied again.
    Physics::Simulate(kDt);
    ExpectNear(rb->velocity(), {GetParam().expectedSpeed, 0, 0}, 1e-5f);
}

// With force 10, mass 2 and a step of 0.02, Force gives 10 / 2 * 0.02 = 0.1 and Acceleration,
// which ignores mass, gives 0.2. Impulse and VelocityChange leave out the step time and give 5 and
// 10.
INSTANTIATE_TEST_SUITE_P(Modes, PhysicsForceModes,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 10.0f / 2 * kDt},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 10.0f * kDt},
                                           ForceCase{"Impulse", ForceMode::Impulse, 10.0f / 2},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsBody, GravityIsSettableAndForcesDoNotMoveKinematicBodies) {
    World w;
    Physics::SetGravity({0, -1, 0});
    auto falling = w.Object("Falling", {0, 0, 0});
    auto fixed = w.Object("Fixed", {5, 0, 0});
    Rigidbody* rb = World::Body(*falling);
    Rigidbody* kin = World::Body(*fixed, true);
    // If this reached the kinematic body, it would be 100 units away after the 50 steps.
    kin->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    Steps(50);
    // One second at a pull of 1 gives a speed of 1, so the changed gravity is in use and no drag
    // slows the fall.
    EXPECT_NEAR(rb->velocity().y, -1.0f, 1e-4f);
    ExpectNear(fixed->transform()->position(), {5, 0, 0});
    Physics::ResetForTests();
    EXPECT_NEAR(Physics::gravity().y, -9.81f, 1e-6f);
}

TEST(PhysicsBody, FreezingAnAxisHoldsItUntilUnfrozen) {
    World w;
    auto part = w.Object("Part", {0, 4, 0});
    Rigidbody* rb = World::Body(*part);
    rb->SetConstraints(RigidbodyConstraints::FreezePositionY);
    rb->SetVelocity({1, 3, 0});
    Steps(50);
    EXPECT_NEAR(part->transform()->position().y, 4.0f, 1e-5f);
    EXPECT_NEAR(part->transform()->position().x, 1.0f, 1e-3f) << "free axes keep moving";
    EXPECT_EQ(rb->velocity().y, 0.0f);
    rb->SetConstraints(RigidbodyConstraints::None);
    Steps(50);
    // Exactly one second of gravity: nothing was saved up while the axis was frozen. The drop in
    // that second is about 5, which takes the part from 4 to below 0.
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
    EXPECT_LT(part->transform()->position().y, 0.0f);
}

TEST(PhysicsBody, FrozenWallPartStandsAgainstTheDiggerUntilReleasedThenFalls) {
    World w;
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto part = w.Box("Part", {0, 3, 2});
    Rigidbody* rb = World::Body(*part);
    rb->SetConstraints(RigidbodyConstraints::FreezeAll);
    auto digger = w.Box("Digger", {0, 3, 0});
    World::Body(*digger, true);
    for (int i = 0; i < 10; ++i) {
        digger->transform()->Translate({0, 0, 0.1f});  // ends overlapping the part
        Physics::Simulate(kDt);
    }
    ExpectNear(part->transform()->position(), {0, 3, 2});
    rb->SetConstraints(RigidbodyConstraints::None);
    // Taken out of the way first, so that the freed part falls straight down and keeps its x and
    // z.
    digger->transform()->SetPosition({0, 3, -5});
    Steps(150);
    ExpectNear(part->transform()->position(), {0, 0.5f, 2}, 0.02f);
}

TEST(PhysicsBody, KinematicBodyShovesADynamicOneAhead) {
    World w;
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 40});
    auto stone = w.Box("Stone", {0, 0.5f, 3});
    World::Body(*stone);
    auto blade = w.Box("Blade", {0, 0.5f, 0}, {2, 1, 1});
    Rigidbody* kin = World::Body(*blade, true);
    Steps(20);  // settle
    for (int i = 0; i < 100; ++i) {
        // A shift of 0.05 per step is 2.5 units a second. After 100 steps the blade is at 5, and
        // the stone must be a full box length ahead, near 6.
        kin->MovePosition(blade->transform()->position() + Vector3{0, 0, 0.05f});
        Physics::Simulate(kDt);
        const float gap = stone->transform()->position().z - blade->transform()->position().z;
        // Half a box on each side makes 1 between the centres, so this allows them to overlap by
        // at most 0.03.
        ASSERT_GT(gap, 0.97f) << "step " << i << ": the stone may not sink into the blade";
    }
    EXPECT_GT(stone->transform()->position().z, 5.9f);
    EXPECT_NEAR(stone->transform()->position().y, 0.5f, 0.02f);
}

TEST(PhysicsBody, KinematicBodyPlacedByItsTransformPushesOutWithoutFlinging) {
    World w;
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 200});
    auto stone = w.Box("Stone", {0, 0.5f, 3});
    Rigidbody* rb = World::Body(*stone);
    auto car = w.Box("Car", {0, 0.5f, -80}, {2, 1, 1});
    World::Body(*car, true);
    Steps(5);
    // The jump covers 82.6 units in a single step. Read as a speed that would be over 4000 units a
    // second, and the stone must not take on any of it.
    car->transform()->SetPosition({0, 0.5f, 2.6f});  // lands 0.4 deep in the stone
    float fastest = 0;
    for (int i = 0; i < 20; ++i) {
        Physics::Simulate(kDt);
        fastest = std::max(fastest, rb->velocity().magnitude());
    }
    EXPECT_LT(fastest, 0.5f);
    // The centres are 1 apart when the faces just touch, so at most 0.01 of overlap may be left.
    EXPECT_GT(stone->transform()->position().z - 2.6f, 0.99f) << "pushed clear all the same";
}

TEST(PhysicsBody, ReleasedWallOfPartsSettlesWithoutExploding) {
    World w;
    w.Box("Ground", {0, -0.5f, 0}, {30, 1, 30});
    std::vector<std::shared_ptr<GameObject>> parts;
    std::vector<Rigidbody*> bodies;
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 4; ++y) {
            for (int z = 0; z < 2; ++z) {
                // Packed a little too tight, as walls built by hand are.
                auto p = w.Box("Part", {x * 0.48f - 1.0f, 0.25f + y * 0.48f, 5 + z * 0.48f}, {0.5f, 0.5f, 0.5f});
                Rigidbody* rb = World::Body(*p);
                rb->SetConstraints(RigidbodyConstraints::FreezeAll);
                parts.push_back(p);
                bodies.push_back(rb);
            }
        }
    }
    Steps(10);
    // All 40 parts are freed before the next step, so the wall lets go as a whole.
    for (Rigidbody* rb : bodies) rb->SetConstraints(RigidbodyConstraints::None);
    float fastest = 0;
    for (int i = 0; i < 400; ++i) {
        Physics::Simulate(kDt);
        // The peak covers each part in each of the 400 steps, since a part could be flung and come
        // to rest again before the end.
        for (Rigidbody* rb : bodies) fastest = std::max(fastest, rb->velocity().magnitude());
    }
    EXPECT_LT(fastest, 5.0f) << "no part may be flung";
    for (const auto& p : parts) {
        const Vector3 at = p->transform()->position();
        // The lowest row starts with its centre at 0.25, so this lets a part sink by less than
        // 0.05. The top row starts at 1.69, below the upper limit that follows.
        EXPECT_GT(at.y, 0.2f) << "no part sinks into the ground";
        EXPECT_LT(at.y, 2.2f);
        EXPECT_LT(std::fabs(at.x), 4.0f);
        EXPECT_LT(std::fabs(at.z - 5.25f), 4.0f);
    }
    float moving = 0;
    for (Rigidbody* rb : bodies) moving = std::max(moving, rb->velocity().magnitude());
    EXPECT_LT(moving, 0.05f) << "the pile comes to rest";
}

TEST(PhysicsBody, AngularVelocityIsRadiansPerSecondAndRotationFreezesHold) {
    World w;
    auto spinner = w.Object("Spinner");
    Rigidbody* rb = World::Body(*spinner, false, false);
    // Drag would slow the spin, and the turn would then fall short of 90 degrees.
    rb->SetAngularDrag(0);
    rb->SetAngularVelocity({0, math::kPi / 2, 0});
    Steps(50);  // one second: a quarter turn
    EXPECT_LT(Quaternion::Angle(spinner->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.1f);
    // The freeze takes hold at the angle reached: the body neither turns on nor springs back, and
    // its spin drops to zero.
    rb->SetConstraints(RigidbodyConstraints::FreezeRotationY);
    Steps(50);
    EXPECT_LT(Quaternion::Angle(spinner->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.1f);
    EXPECT_NEAR(rb->angularVelocity().magnitude(), 0.0f, 1e-5f);
}

TEST(PhysicsBody, TorqueTurnsABodyTheWayOfTheAxis) {
    World w;
    auto wheel = w.Box("Wheel", {0, 5, 0});
    Rigidbody* rb = World::Body(*wheel, false, false);
    rb->AddTorque({0, 0, 1}, ForceMode::VelocityChange);
    Physics::Simulate(kDt);
    // VelocityChange sets the spin to 1 whatever the body's inertia, and one step of angular drag
    // at 0.05 then divides it by 1.001, giving about 0.999.
    ExpectNear(rb->angularVelocity(), {0, 0, 1.0f / (1.0f + 0.05f * kDt)}, 1e-4f);
    EXPECT_GT(wheel->transform()->rotation().z, 0.0f);
}

TEST(PhysicsBody, BodyInsideAHiddenObjectIsLeftAloneAndForgetsPendingPushes) {
    World w;
    auto bomb = w.Object("Bomb", {0, 1, 0});
    Rigidbody* rb = World::Body(*bomb, false, false);
    // Still pending when the object is hidden. If it survived, the single step after showing the
    // object again would move it by 5 * 0.02 = 0.1 along z.
    rb->AddForce({0, 0, 5}, ForceMode::VelocityChange);
    bomb->SetActive(false);
    Steps(5);
    bomb->SetActive(true);
    Physics::Simulate(kDt);
    ExpectNear(bomb->transform()->position(), {0, 1, 0});
    // Hiding and showing must leave the body in the world once, neither lost nor entered twice.
    EXPECT_EQ(PhysicsWorld::Instance().bodyCount(), 1u);
}

// A collider belongs to the nearest enabled body on its own object or on an ancestor. Each step
// here changes one part of that rule, and the answer is read at once, without simulating in
// between.
TEST(PhysicsBody, ACollidersBodyFollowsBodiesComingAndGoingAndReparenting) {
    World w;
    auto piece = w.Box("Piece", {0, 1, 0});
    auto* box = piece->GetComponent<BoxCollider>();
    auto holder = w.Object("Holder");
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    Rigidbody* held = World::Body(*holder);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);  // not an ancestor yet
    piece->transform()->SetParent(holder->transform());
    EXPECT_EQ(box->attachedRigidbody(), held);
    Rigidbody* own = World::Body(*piece);
    EXPECT_EQ(box->attachedRigidbody(), own);  // the nearest one wins
    // A disabled body is passed over, so the search goes on up to the holder.
    own->SetEnabled(false);
    EXPECT_EQ(box->attachedRigidbody(), held);
    holder->SetActive(false);
    // Detached while the holder is inactive and its own body is off, so the collider is left with
    // no body at all.
    piece->transform()->SetParent(nullptr);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    own->SetEnabled(true);
    EXPECT_EQ(box->attachedRigidbody(), own);
    own->SetEnabled(false);
    holder->SetActive(true);
    piece->transform()->SetParent(holder->transform());
    EXPECT_EQ(box->attachedRigidbody(), held);
    // The World shares ownership of its objects, so both its pointer and the local one must go
    // before the holder is destroyed. The piece has owners of its own and lives on, which keeps
    // box valid.
    w.Release(holder);
    holder.reset();  // the holder and its body go; the piece is let go of
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
}
