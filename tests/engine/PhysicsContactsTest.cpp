/*
 * Drives small scenes of boxes through fixed simulation steps and checks exactly which trigger and
 * collision callbacks arrive, and in what order. A test builds its objects in a local World,
 * attaches listeners that append lines to one shared log, calls Physics::Simulate and compares the
 * whole log with an expected list, so an extra, missing or reordered callback fails it. The order
 * in which objects are created matters, because pairs are delivered in the order their colliders
 * registered. Parameterised suites run one scenario over a table of movers, body kinds or ways of
 * removing an object.
 */
#include <functional>
#include <map>

#include "PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {

constexpr float kDt = 0.25f;  // with a speed of 1 the mover advances an exact 0.25 per step

// ScriptNoBody and KinematicTransform are both moved by writing the transform and differ in
// whether the car has a Rigidbody. The other two leave the movement to the body.
enum class Mover { ScriptNoBody, KinematicTransform, KinematicMovePosition, DynamicVelocity };

struct MoverCase {
    const char* name;
    Mover mover;
};

}  // namespace

class PhysicsTriggerSweep : public ::testing::TestWithParam<MoverCase> {};

// A unit box crossing a unit trigger 5 units ahead: overlap while its centre is in
// (4, 6), i.e. from step 17 (z = 4.25) until step 24 (z = 6, faces merely touching).
TEST_P(PhysicsTriggerSweep, EntersOnceAndExitsOnceOnBothSides) {
    World w;
    std::vector<std::string> log;
    auto trigger = w.Box("Finish", {0, 0, 5}, Vector3::one(), true);
    auto car = w.Box("Car", {0, 0, 0});
    Listen(*trigger, log);
    Listen(*car, log);
    Rigidbody* rb = nullptr;
    // rb stays null for ScriptNoBody, so the loop below may use it in the KinematicMovePosition
    // branch but not for every mover.
    switch (GetParam().mover) {
        case Mover::ScriptNoBody: break;
        case Mover::KinematicTransform:
        case Mover::KinematicMovePosition: rb = World::Body(*car, true); break;
        case Mover::DynamicVelocity:
            rb = World::Body(*car, false, false);
            rb->SetVelocity({0, 0, 1.0f});
            break;
    }
    std::map<int, std::vector<std::string>> byStep;
    for (int step = 1; step <= 32; ++step) {
        // Multiples of 0.25 are exact in binary floating point. Step 16 therefore lands on z = 4,
        // where the faces just touch and no enter is expected, and step 24 lands on z = 6 without
        // rounding back into the overlap.
        const Vector3 next{0, 0, 0.25f * static_cast<float>(step)};
        if (GetParam().mover == Mover::KinematicMovePosition) rb->MovePosition(next);
        else if (GetParam().mover != Mover::DynamicVelocity) car->transform()->SetPosition(next);
        // Clearing before each step ties the logged lines to that step. Steps without callbacks
        // add no map entry, so the comparison at the end also proves that the other 30 steps were
        // silent.
        log.clear();
        Physics::Simulate(kDt);
        if (!log.empty()) byStep[step] = log;
    }
    const std::map<int, std::vector<std::string>> expected{
        {17, {"Finish enter Car", "Car enter Finish"}},
        {24, {"Finish exit Car", "Car exit Finish"}},
    };
    EXPECT_EQ(byStep, expected);
    // The dynamic car is not touched in the loop and must get here by integration alone: 32 steps
    // of 0.25 at speed 1 make 8. The check also shows that the trigger did not hold any mover
    // back.
    ExpectNear(car->transform()->position(), {0, 0, 8});
}

INSTANTIATE_TEST_SUITE_P(Movers, PhysicsTriggerSweep,
                         ::testing::Values(MoverCase{"ScriptNoBody", Mover::ScriptNoBody},
                                           MoverCase{"KinematicTransform", Mover::KinematicTransform},
                                           MoverCase{"KinematicMovePosition", Mover::KinematicMovePosition},
                                           MoverCase{"DynamicVelocity", Mover::DynamicVelocity}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// One row of the table: what each side is made of and which kind of callback, if any, both sides
// must hear.
struct PairCase {
    const char* name;
    // Per side: 0 static, 1 kinematic, 2 dynamic, 3 dynamic with every axis frozen.
    int bodyA, bodyB;
    bool triggerA, triggerB;
    const char* expected;  // "", "trigger" or "collision"
};
}  // namespace

class PhysicsPairKinds : public ::testing::TestWithParam<PairCase> {};

TEST_P(PhysicsPairKinds, OnlyTriggersAndSolidsWithADynamicBodyReport) {
    const PairCase& p = GetParam();
    World w;
    Physics::SetGravity(Vector3::zero());
    std::vector<std::string> log;
    auto a = w.Box("A", {0, 0, 0}, Vector3::one(), p.triggerA);
    // Centres 0.9 apart leave the unit boxes overlapping by 0.1 from the start, so what gets
    // reported depends on the body kinds and trigger flags alone.
    auto b = w.Box("B", {0, 0.9f, 0}, Vector3::one(), p.triggerB);
    for (auto [go, kind] : {std::pair{a, p.bodyA}, std::pair{b, p.bodyB}}) {
        if (kind == 0) continue;
        Rigidbody* rb = World::Body(*go, kind == 1, false);
        // Kind 3 was created as non-kinematic just above, so it still counts as dynamic although
        // it cannot move. KinematicFrozenDynamic relies on that to expect a collision.
        if (kind == 3) rb->SetConstraints(RigidbodyConstraints::FreezeAll);
    }
    Listen(*a, log);
    Listen(*b, log);
    Physics::Simulate(0.02f);
    // For an empty p.expected this list stays empty, and the comparison then demands that neither
    // side heard anything.
    std::vector<std::string> expected;
    const std::string kind = p.expected;
    if (kind == "trigger") expected = {"A enter B", "B enter A"};
    if (kind == "collision") expected = {"A collide B", "B collide A"};
    EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PhysicsPairKinds,
    ::testing::Values(PairCase{"StaticStatic", 0, 0, false, false, ""},
                      PairCase{"KinematicStatic", 1, 0, false, false, ""},
                      PairCase{"KinematicKinematic", 1, 1, false, false, ""},
                      PairCase{"DynamicStatic", 2, 0, false, false, "collision"},
                      PairCase{"KinematicFrozenDynamic", 1, 3, false, false, "collision"},
                      PairCase{"DynamicDynamic", 2, 2, false, false, "collision"},
                      PairCase{"StaticTriggerStatic", 0, 0, true, false, "trigger"},
                      PairCase{"TriggerTrigger", 0, 0, true, true, "trigger"},
                      PairCase{"DynamicInTrigger", 2, 0, false, true, "trigger"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that several pairs starting in one step are reported by when their colliders registered,
// and that switching an object off and on moves it to the back of that order.
TEST(PhysicsContacts, PairsOfOneStepAreDeliveredInRegistrationOrder) {
    World w;
    std::vector<std::string> log;
    auto t1 = w.Box("T1", {0, 0, 0}, Vector3::one(), true);
    auto t2 = w.Box("T2", {0, 0, 0.2f}, Vector3::one(), true);
    auto t3 = w.Box("T3", {0, 0, -0.2f}, Vector3::one(), true);
    auto item = w.Box("Item", {0, 0, 10});
    // The three triggers overlap one another and form pairs too, but just Item is listened to,
    // which keeps those pairs out of the log.
    Listen(*item, log);
    Physics::Simulate(0.02f);
    // Item now overlaps all three triggers within the same step, so distance or time of entry
    // cannot decide the order.
    item->transform()->SetPosition({0, 0, 0});
    Physics::Simulate(0.02f);
    // Registering again (in reverse) makes fresh pairs, now in the new order.
    const std::vector<std::string> expected{"Item enter T1", "Item enter T2", "Item enter T3", "Item enter T3",
                                            "Item enter T2", "Item enter T1"};
    // Item stays where it is, so the second round of enters comes purely from the triggers
    // registering again as T3, T2, T1. The expected list holds no exits for the old pairs.
    for (auto* t : {t3.get(), t2.get(), t1.get()}) {
        t->SetActive(false);
        t->SetActive(true);
    }
    Physics::Simulate(0.02f);
    EXPECT_EQ(log, expected);
}

TEST(PhysicsContacts, BodyOnAnAncestorHearsItsChildCollidersAndChildrenNeverPairWithEachOther) {
    World w;
    std::vector<std::string> log;
    auto car = w.Object("Car");
    // The body sits on the parent, which has no collider of its own. Both child boxes below belong
    // to this one body.
    World::Body(*car, true);
    auto digger = w.Box("Digger", {0, 0, 1});
    auto body = w.Box("CarBody", {0, 0, 0.2f}, {1, 1, 2});  // overlaps the digger: same body, no pair
    digger->transform()->SetParent(car->transform());
    body->transform()->SetParent(car->transform());
    // Part spans z 1.3 to 2.3. It overlaps Digger, which ends at 1.5, but not CarBody, which ends
    // at 1.2, so exactly one pair can report.
    auto part = w.Box("Part", {0, 0, 1.8f});
    // A kinematic body needs a dynamic partner to report a collision. Freezing the axes keeps Part
    // dynamic without letting it move.
    World::Body(*part, false, false)->SetConstraints(RigidbodyConstraints::FreezeAll);
    Listen(*car, log);
    Listen(*digger, log);
    Listen(*part, log);
    Physics::Simulate(0.02f);
    // The object with the touching collider hears first, then the ancestor that carries the body.
    // Part is told of Digger, the collider it met, and not of Car.
    const std::vector<std::string> expected{"Digger collide Part", "Car collide Part", "Part collide Digger"};
    EXPECT_EQ(log, expected);
}

namespace {
// Runs an action on the other collider's object from inside the first callback.
struct Reactor : Component {
    // May be left empty, in which case the reactor just logs.
    std::function<void(Collider*)> onEnter;
    // Must be set before the first callback, as both handlers use it unchecked.
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider* other) override {
        // The line is written before the action runs, because the action may free the other object
        // and its name could not be read afterwards.
        log->push_back(name() + " enter " + other->name());
        if (onEnter) onEnter(other);
    }
    void OnTriggerExit(Collider* other) override { log->push_back(name() + " exit " + other->name()); }
};

// The removal takes the test's shared_ptr by reference so that a case can also drop that reference
// and leave it null.
struct RemovalCase {
    const char* name;
    std::function<void(World&, std::shared_ptr<GameObject>&)> remove;
};
}  // namespace

class PhysicsRemovalInCallback : public ::testing::TestWithParam<RemovalCase> {};

// The trigger registers first, so its callback runs first and removes the item before
// the item hears of the contact; the second item entering in the same step is
// unaffected, and the removed one never gets an exit.
TEST_P(PhysicsRemovalInCallback, StopsDeliveryToTheRemovedSideOnly) {
    World w;
    std::vector<std::string> log;
    auto trigger = w.Box("Dock", {0, 0, 0}, Vector3::one(), true);
    auto victim = w.Box("Victim", {0, 0, 5});
    auto other = w.Box("Other", {0.3f, 0, 5});
    auto* reactor = trigger->AddComponent<Reactor>();
    reactor->log = &log;
    Listen(*trigger, log);  // a second component of the trigger, after the reactor
    Listen(*victim, log);
    Listen(*other, log);
    // Acting on the victim alone leaves Other's contact intact. Once FreedOutright has reset the
    // pointer, victim.get() is null and Other's object does not match it either.
    reactor->onEnter = [&](Collider* c) {
        if (c->gameObject() == victim.get()) GetParam().remove(w, victim);
    };
    // This step runs with both items clear of the dock, so that their enters fall together in the
    // next one.
    Physics::Simulate(0.02f);
    victim->transform()->SetPosition({0, 0, 0});
    other->transform()->SetPosition({0.3f, 0, 0});
    Physics::Simulate(0.02f);
    // The reactor hears the victim; its neighbour on the same object no longer does.
    EXPECT_EQ(log, (std::vector<std::string>{"Dock enter Victim", "Dock enter Other", "Dock enter Other",
                                             "Other enter Dock"}));
    log.clear();
    // victim is null after FreedOutright. In the other cases it is moved clear as well, to show
    // that leaving the overlap brings no late exit for it.
    if (victim) victim->transform()->SetPosition({0, 0, 9});
    other->transform()->SetPosition({0, 0, 9.5f});
    Physics::Simulate(0.02f);
    // Dock appears twice because the reactor and the listener on it each log the exit.
    EXPECT_EQ(log, (std::vector<std::string>{"Dock exit Other", "Dock exit Other", "Other exit Dock"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsRemovalInCallback,
    ::testing::Values(
        RemovalCase{"MarkedForDestruction",
                    [](World&, std::shared_ptr<GameObject>& go) { LifecycleAccess::SetPendingDestroy(*go); }},
        RemovalCase{"Deactivated", [](World&, std::shared_ptr<GameObject>& go) { go->SetActive(false); }},
        RemovalCase{"ColliderDisabled",
                    [](World&, std::shared_ptr<GameObject>& go) { go->GetComponent<BoxCollider>()->SetEnabled(false); }},
        RemovalCase{"FreedOutright",
                    [](World& w, std::shared_ptr<GameObject>& go) {
                        // Both references have to go: the one World holds and the test's own.
                        // Otherwise the object would outlive the callback.
                        w.Release(go);
                        go.reset();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsContacts, CallbackRemovingItsOwnObjectSkipsTheRestOfItsContacts) {
    World w;
    std::vector<std::string> log;
    // Item is created first so that its pairs come before the pair of A and B in delivery order.
    auto item = w.Box("Item", {0, 0, 5});
    auto a = w.Box("A", {0, 0, 0}, Vector3::one(), true);
    auto b = w.Box("B", {0, 0, 0.1f}, Vector3::one(), true);
    auto* reactor = item->AddComponent<Reactor>();
    reactor->log = &log;
    // The action ignores its argument and switches off the object the reactor itself sits on,
    // while that object's contacts are still being delivered.
    reactor->onEnter = [&](Collider*) { item->SetActive(false); };
    Listen(*a, log);
    Listen(*b, log);
    Physics::Simulate(0.02f);
    item->transform()->SetPosition({0, 0, 0});
    Physics::Simulate(0.02f);
    // A and B met in the first step. Then pair (Item, A) comes first: Item hears A and
    // leaves, so A, and the whole (Item, B) pair, hear nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"A enter B", "B enter A", "Item enter A"}));
}

namespace {
// off and on must undo each other without moving the object, since the test expects the return
// alone to cause the second enter.
struct SilentCase {
    const char* name;
    std::function<void(GameObject&)> off;
    std::function<void(GameObject&)> on;
};
}  // namespace

class PhysicsPairEndsSilently : public ::testing::TestWithParam<SilentCase> {};

TEST_P(PhysicsPairEndsSilently, NoExitWhenASideGoesAwayAndAFreshEnterWhenItReturns) {
    World w;
    std::vector<std::string> log;
    auto trigger = w.Box("Fire", {0, 0, 0}, Vector3::one(), true);
    auto car = w.Box("Car", {0, 0, 0.5f});
    Listen(*trigger, log);
    Physics::Simulate(0.02f);
    // The rest of the test needs an established pair, so it stops here if the first enter did not
    // come.
    ASSERT_EQ(log, std::vector<std::string>{"Fire enter Car"});
    GetParam().off(*car);
    // Two steps pass while the car is away, so an exit that came one step late would be caught
    // too.
    Physics::Simulate(0.02f);
    Physics::Simulate(0.02f);
    EXPECT_EQ(log, std::vector<std::string>{"Fire enter Car"});
    GetParam().on(*car);
    Physics::Simulate(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"Fire enter Car", "Fire enter Car"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsPairEndsSilently,
    ::testing::Values(
        SilentCase{"ColliderDisabled", [](GameObject& g) { g.GetComponent<BoxCollider>()->SetEnabled(false); },
                   [](GameObject& g) { g.GetComponent<BoxCollider>()->SetEnabled(true); }},
        SilentCase{"ObjectDeactivated", [](GameObject& g) { g.SetActive(false); },
                   [](GameObject& g) { g.SetActive(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

// No step runs while the collider is off, so comparing overlaps between steps would see no change.
// A second enter is still expected, without an exit, and the last step shows that it comes once.
TEST(PhysicsContacts, ColliderSwitchedOffAndOnBetweenStepsEntersAgain) {
    World w;
    std::vector<std::string> log;
    auto trigger = w.Box("Fire", {0, 0, 0}, Vector3::one(), true);
    auto car = w.Box("Car", {0, 0, 0.5f});
    Listen(*trigger, log);
    Physics::Simulate(0.02f);
    car->GetComponent<BoxCollider>()->SetEnabled(false);
    car->GetComponent<BoxCollider>()->SetEnabled(true);
    Physics::Simulate(0.02f);
    Physics::Simulate(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"Fire enter Car", "Fire enter Car"}));
}

TEST(PhysicsContacts, RestingBodyCollidesOnceAndTheRecordDescribesTheImpact) {
    World w;
    struct Impact : Component {
        // Holds copies, so the records can be examined after the simulation has moved on.
        std::vector<Collision> seen;
        void OnCollisionEnter(const Collision& c) override { seen.push_back(c); }
    };
    auto ground = w.Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    // The stone's underside starts at y = 2.5 and the ground's top is at y = 0. The fall takes
    // about 0.7 of the 6 simulated seconds, and the stone should lie still for most of the rest.
    auto stone = w.Box("Stone", {2, 3, 0});
    Rigidbody* rb = World::Body(*stone);
    auto* onStone = stone->AddComponent<Impact>();
    auto* onGround = ground->AddComponent<Impact>();
    float impactSpeed = 0;
    for (int i = 0; i < 300; ++i) {
        // Read before the step, because the contact changes the velocity inside Simulate.
        const float before = rb->velocity().y;
        Physics::Simulate(0.02f);
        // Rebuilds the speed at impact: the velocity before the step plus that step's gravity. A
        // velocity of -6.8 gives 6.8 + 0.1962, about 7.0. The zero check keeps the value from the
        // first contact step.
        if (onStone->seen.size() == 1 && impactSpeed == 0) impactSpeed = -(before - 9.81f * 0.02f);
    }
    ASSERT_EQ(onStone->seen.size(), 1u) << "a body at rest keeps one contact";
    ASSERT_EQ(onGround->seen.size(), 1u);
    const Collision& s = onStone->seen[0];
    EXPECT_EQ(s.gameObject, ground.get());
    EXPECT_EQ(s.collider, ground->GetComponent<BoxCollider>());
    // The ground has a collider but no Rigidbody, so the stone's record has no body to name.
    EXPECT_EQ(s.rigidbody, nullptr);
    EXPECT_GT(s.relativeVelocity.y, 5.0f) << "the ground comes up at the falling stone";
    EXPECT_NEAR(s.relativeVelocity.y, impactSpeed, 1e-3f);
    ASSERT_EQ(s.contactCount(), 1);
    ExpectNear(s.GetContact(0).normal, {0, 1, 0});
    EXPECT_NEAR(s.GetContact(0).point.x, 2.0f, 0.05f);
    EXPECT_NEAR(s.GetContact(0).point.y, 0.0f, 0.2f);
    // Each side gets the record from its own point of view: velocity and normal are negated, and
    // the object and body are those of the other side.
    const Collision& g = onGround->seen[0];
    EXPECT_EQ(g.gameObject, stone.get());
    EXPECT_EQ(g.rigidbody, rb);
    ExpectNear(g.relativeVelocity, -s.relativeVelocity);
    ExpectNear(g.GetContact(0).normal, {0, -1, 0});
}

// Still pairs are not tested again while neither box changes: a change of shape or of a
// parent's pose, with the objects themselves untouched, must still end and start them.
TEST(PhysicsContacts, StillPairsEndWhenAShapeOrAnAncestorChanges) {
    World w;
    std::vector<std::string> log;
    auto holder = w.Object("Holder");
    auto trigger = w.Box("Fire", {0, 0, 0}, Vector3::one(), true);
    auto car = w.Box("Car", {0, 0, 0.9f});
    car->transform()->SetParent(holder->transform(), true);
    Listen(*trigger, log);
    // The first step starts the pair and the next two leave it still, so the shape change below
    // meets a pair that is already at rest.
    for (int i = 0; i < 3; ++i) Physics::Simulate(0.02f);
    car->GetComponent<BoxCollider>()->SetSize({1, 1, 0.1f});  // now 0.45 clear of the fire
    for (int i = 0; i < 3; ++i) Physics::Simulate(0.02f);
    car->GetComponent<BoxCollider>()->SetSize(Vector3::one());
    Physics::Simulate(0.02f);
    // Only the parent moves. The car's own local pose is unchanged, yet its box in the world is
    // now far from the fire.
    holder->transform()->SetPosition({0, 0, 5});
    for (int i = 0; i < 3; ++i) Physics::Simulate(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"Fire enter Car", "Fire exit Car", "Fire enter Car", "Fire exit Car"}));
}

// ... nor while the layers, the layer matrix or a trigger flag change under boxes that
// stay where they are.
TEST(PhysicsContacts, StillPairsFollowTheLayersAndTriggerFlagsUnderThem) {
    World w;
    std::vector<std::string> log;
    auto fire = w.Box("Fire", {0, 0, 0}, Vector3::one(), true);
    auto car = w.Box("Car", {0, 0, 0.9f});
    Listen(*fire, log);
    // Two steps per change: the first must report it and the second must add nothing.
    auto steps = [] {
        for (int i = 0; i < 2; ++i) Physics::Simulate(0.02f);
    };
    steps();
    // Both boxes are on layer 0, so ignoring that layer against itself ends the pair. Unlike a
    // disabled collider, this does produce an exit.
    Physics::IgnoreLayerCollision(0, 0);
    steps();
    Physics::IgnoreLayerCollision(0, 0, false);
    steps();
    // The matrix entry is set while neither box is on layer 5, so the exit comes from the SetLayer
    // call that follows.
    Physics::IgnoreLayerCollision(0, 5);
    car->SetLayer(5);
    steps();
    car->SetLayer(0);
    steps();
    fire->GetComponent<BoxCollider>()->SetIsTrigger(false);  // two static solids do not pair
    steps();
    EXPECT_EQ(log, (std::vector<std::string>{"Fire enter Car", "Fire exit Car", "Fire enter Car", "Fire exit Car",
                                             "Fire enter Car", "Fire exit Car"}));
}
