/*
 * Casts rays and one box probe at boxes placed at known positions and checks which are found,
 * where and in what order. Expected values follow from the geometry: a unit box centred at z = 5
 * is met at 4.5 by a ray from the origin along +z. The queries run without a Simulate call, so
 * they must see boxes as they were just created, moved, disabled or relayered. Layer masks, the
 * trigger setting and the maximum distance then narrow the results.
 */
#include <cmath>

#include "PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {
class PhysicsRaycast : public ::testing::Test {
protected:
    // Runs before each test body, so layer state left by an earlier test cannot affect which boxes
    // are hit.
    void SetUp() override { Layers::ResetForTests(); }
    World w;
};
}  // namespace

TEST_F(PhysicsRaycast, NearestOfSeveralWithPointNormalAndDistance) {
    // Created out of distance order, so returning the first registered box would not pass for the
    // nearest.
    auto far = w.Box("Far", {0, 0, 15});
    auto near = w.Box("Near", {0, 0, 5});
    auto mid = w.Box("Mid", {0, 0, 10});
    RaycastHit hit;
    // The direction has length 2, yet the distance must still be 4.5 in world units, which
    // requires it to be normalised.
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 2}, hit));
    EXPECT_EQ(hit.gameObject, near.get());
    EXPECT_EQ(hit.collider, near->GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    ExpectNear(hit.point, {0, 0, 4.5f});
    ExpectNear(hit.normal, {0, 0, -1});
    EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 1}, hit, 4.4f)) << "beyond maxDistance";
    EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, -1}, hit));
    EXPECT_FALSE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 0}, hit)) << "no direction, no hit";
}

namespace {
struct MaskCase {
    const char* name;
    LayerMask mask;
    const char* expected;  // nearest object hit, "" for none
};
}  // namespace

class PhysicsRaycastMasks : public ::testing::TestWithParam<MaskCase> {};

// Along +z: "Ignored" on layer 2 at 2, "Car" on layer 8 at 4, "Area" on layer 9 at 6.
TEST_P(PhysicsRaycastMasks, OnlyTheMaskedLayersAreHit) {
    World w;
    auto ignored = w.Box("Ignored", {0, 0, 2});
    ignored->SetLayer(2);
    auto car = w.Box("Car", {0, 0, 4});
    car->SetLayer(8);
    auto area = w.Box("Area", {0, 0, 6});
    area->SetLayer(9);
    RaycastHit hit;
    const bool any = Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, 100.0f, GetParam().mask);
    // hit is read only when the ray reported one. A miss becomes an empty string to match the
    // table.
    EXPECT_EQ(any ? hit.gameObject->name() : std::string(), GetParam().expected);
}

// The default mask passes over Ignored on layer 2 although it is nearest, while AllLayers hits it.
// NoneOfThem selects layer 0, where no box was left.
INSTANTIATE_TEST_SUITE_P(Masks, PhysicsRaycastMasks,
                         ::testing::Values(MaskCase{"Default", Physics::DefaultRaycastLayers, "Car"},
                                           MaskCase{"All", Physics::AllLayers, "Ignored"},
                                           MaskCase{"AreaOnly", 1u << 9, "Area"},
                                           MaskCase{"CarAndArea", (1u << 8) | (1u << 9), "Car"},
                                           MaskCase{"NoneOfThem", 1u << 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsRaycast, TriggersFollowTheQueryAndTheGlobalSetting) {
    w.Box("Dock", {0, 0, 3}, Vector3::one(), true);
    w.Box("Item", {0, 0, 6});
    const Ray ray({0, 0, 0}, {0, 0, 1});
    auto first = [&](QueryTriggerInteraction q) {
        RaycastHit hit;
        return Physics::Raycast(ray, hit, 100, Physics::DefaultRaycastLayers, q) ? hit.gameObject->name() : "";
    };
    EXPECT_EQ(first(QueryTriggerInteraction::UseGlobal), "Dock") << "triggers are hit by default";
    EXPECT_EQ(first(QueryTriggerInteraction::Ignore), "Item");
    // Changes the outcome for UseGlobal alone: an explicit Collide still hits the dock afterwards.
    Physics::SetQueriesHitTriggers(false);
    EXPECT_EQ(first(QueryTriggerInteraction::UseGlobal), "Item");
    EXPECT_EQ(first(QueryTriggerInteraction::Collide), "Dock");
}

TEST_F(PhysicsRaycast, RotatedBoxIsHitOnItsOwnFaceNotItsBounds) {
    // A 2-unit cube turned 45 degrees about y is a diamond |x| + |z| <= sqrt(2) in the
    // xz plane; a ray along +x at z = 0.5 meets its edge at x = -(sqrt(2) - 0.5).
    auto diamond = w.Box("Diamond", {0, 0, 0}, {2, 2, 2});
    diamond->transform()->SetEulerAngles({0, 45, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{-5, 0, 0.5f}, Vector3{1, 0, 0}, hit));
    // The ray starts at x = -5 and meets the edge at about -0.914, which gives 4.086, or 5.5 -
    // sqrt(2).
    EXPECT_NEAR(hit.distance, 5.5f - std::sqrt(2.0f), 1e-4f);
    ExpectNear(hit.normal, Vector3{-1, 0, 1}.normalized());
    // A vertical ray inside the axis-aligned bounds (|x|, |z| <= sqrt(2)) but outside
    // the diamond: a miss.
    EXPECT_TRUE(diamond->GetComponent<BoxCollider>()->bounds().Contains({1.2f, 0, 1.2f}));
    // Here |x| + |z| is 2.4, well beyond sqrt(2), so a test against the bounds alone would report
    // a false hit.
    EXPECT_FALSE(Physics::Raycast(Vector3{1.2f, -5, 1.2f}, Vector3{0, 1, 0}, hit, 10.0f));
}

TEST_F(PhysicsRaycast, ScaledParentsSizeTheBoxAndRaysFromInsideSkipIt) {
    auto parent = w.Object("Track");
    parent->transform()->SetLocalScale({1, 1, 4});
    auto child = w.Box("Barrier", {0, 0, 0});
    child->transform()->SetParent(parent->transform(), false);
    // The parent's z scale of 4 acts on the offset as well as the size: 2 becomes 8, and a depth
    // of 1 becomes 4.
    child->transform()->SetLocalPosition({0, 0, 2});  // world size 1 x 1 x 4, z 6..10
    auto next = w.Box("Next", {0, 0, 14});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject, child.get());
    EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 8}, Vector3{0, 0, 1}, hit)) << "starts inside the barrier";
    EXPECT_EQ(hit.gameObject, next.get());
}

TEST_F(PhysicsRaycast, DisabledInactiveAndDoomedCollidersAreNotHit) {
    auto a = w.Box("A", {0, 0, 2});
    auto b = w.Box("B", {0, 0, 4});
    auto c = w.Box("C", {0, 0, 6});
    auto d = w.Box("D", {0, 0, 8});
    // A, B and C all lie in front of D, each ruled out in a different way. If any of them still
    // counted, it would be the nearest hit.
    a->GetComponent<BoxCollider>()->SetEnabled(false);
    b->SetActive(false);
    LifecycleAccess::SetPendingDestroy(*c);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 0, 0}, Vector3{0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject, d.get());
}

TEST_F(PhysicsRaycast, RaycastAllReturnsEveryHitNearestFirst) {
    w.Box("C", {0, 0, 9});
    w.Box("A", {0, 0, 3});
    auto skipped = w.Box("Skipped", {0, 0, 5});
    skipped->SetLayer(2);
    w.Box("B", {0, 0, 6}, Vector3::one(), true);
    w.Box("Beyond", {0, 0, 30});
    std::vector<std::string> names;
    // With a unit direction from the origin, z equals the distance travelled. Skipped is left out
    // by its layer and Beyond by the limit of 20, while the trigger B is included.
    for (const RaycastHit& h : Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 20.0f)) {
        names.push_back(h.gameObject->name());
        EXPECT_NEAR(h.point.z, h.distance, 1e-5f);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PhysicsRaycast, OverlapBoxFindsWhatTouchesAProbe) {
    w.Box("Left", {-2, 0, 0});
    auto mid = w.Box("Mid", {0, 0, 0});
    w.Box("Right", {2, 0, 0});
    // The second argument is half the size, so the probe covers x from 0.4 to 1.0. It overlaps
    // Mid, which ends at 0.5, and stays clear of Right, which begins at 1.5.
    const auto found = Physics::OverlapBox({0.7f, 0, 0}, {0.3f, 0.3f, 0.3f});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject(), mid.get());
}
