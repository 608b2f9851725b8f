/*
 * Tests the scene object model: a tree of transforms, components that wake and sleep with their
 * objects, and references that notice when their target is gone. Poses and activity both combine
 * down the parent chain, so many checks change an ancestor and read a descendant. The tests own
 * the objects, through shared pointers or on the stack, while components belong to their object
 * and are handled by raw pointer.
 */
#include "engine/Object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Writes each callback into a log owned by the test. The callbacks use the log pointer unchecked,
// so it must be set before the first one can run; the tests therefore add a Recorder only to an
// inactive object.
struct Recorder : Component {
    std::vector<std::string>* log = nullptr;
    std::string id;
    void Awake() override { log->push_back(id + ".awake"); }
    void OnEnable() override { log->push_back(id + ".enable"); }
    void OnDisable() override { log->push_back(id + ".disable"); }
};
}  // namespace

TEST(Transform, WorldPoseFollowsParentAndReparentKeepsIt) {
    auto parent = std::make_shared<GameObject>("parent");
    auto child = std::make_shared<GameObject>("child");
    parent->transform()->SetLocalPosition({10, 0, 0});
    parent->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->SetLocalScale({2, 2, 2});
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->SetLocalPosition({0, 0, 1});
    // The local point (0, 0, 1) is scaled by 2 to (0, 0, 2), turned 90 degrees about y to (2, 0,
    // 0) and then shifted by the parent's 10, which gives 12.
    ExpectNear(child->transform()->position(), {12, 0, 0});
    ExpectNear(child->transform()->InverseTransformPoint({12, 0, 0}), {0, 0, 0});

    child->transform()->SetParent(nullptr);  // detach keeping world pose
    ExpectNear(child->transform()->position(), {12, 0, 0});
    // With no parent left to supply the scale and turn, the child's own local values have to take
    // them over.
    ExpectNear(child->transform()->localScale(), {2, 2, 2});
    EXPECT_LT(Quaternion::Angle(child->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.05f);
    EXPECT_EQ(parent->transform()->childCount(), 0);

    // Keeping the world pose is the default, so the local position is worked back from (12, 0, 0)
    // to the (0, 0, 1) it had before.
    child->transform()->SetParent(parent->transform());  // and back
    ExpectNear(child->transform()->localPosition(), {0, 0, 1});
    // The child already hangs under the parent, so accepting this would close a loop and a walk up
    // the chain would never end.
    EXPECT_FALSE(parent->transform()->SetParent(child->transform())) << "a cycle must be refused";
}

TEST(GameObject, ActivationReachesEnabledComponentsOfTheSubtree) {
    std::vector<std::string> log;
    auto root = std::make_shared<GameObject>("root");
    auto kid = std::make_shared<GameObject>("kid");
    kid->transform()->SetParent(root->transform());
    root->SetActive(false);
    auto* a = root->AddComponent<Recorder>();
    a->log = &log, a->id = "a";
    kid->SetActive(false);
    auto* b = kid->AddComponent<Recorder>();
    b->log = &log, b->id = "b";
    kid->SetActive(true);  // parent still inactive: nothing yet
    EXPECT_TRUE(log.empty());
    root->SetActive(true);
    // A parent's components come before those of its children, and each one is enabled right after
    // it wakes.
    EXPECT_EQ(log, (std::vector<std::string>{"a.awake", "a.enable", "b.awake", "b.enable"}));
    log.clear();
    b->SetEnabled(false);
    root->SetActive(false);
    root->SetActive(true);
    b->SetEnabled(true);
    // While b is switched off, turning the root off and on reaches only a. Waking happens once, so
    // no second awake shows up.
    EXPECT_EQ(log, (std::vector<std::string>{"b.disable", "a.disable", "a.enable", "b.enable"}));
}

TEST(Ref, ReadsNullOnceTheTargetIsGone) {
    Ref<GameObject> objectRef;
    Ref<Recorder> componentRef;
    {
        auto go = std::make_shared<GameObject>("temp");
        go->SetActive(false);
        componentRef = go->AddComponent<Recorder>();
        objectRef = go.get();
        EXPECT_EQ(objectRef.get(), go.get());
        EXPECT_TRUE(componentRef);
    }
    // The block held the only shared pointer, so its end destroyed the object together with its
    // component. Both references were set from raw pointers and still read null.
    EXPECT_FALSE(objectRef);
    EXPECT_FALSE(componentRef);
}

// The world pose and activity are kept between asks: every kind of change to an
// ancestor must show in what a grandchild reports, exactly as worked out afresh.
TEST(Transform, KeptWorldPoseAndActivityFollowEveryChangeAbove) {
    GameObject root("Root"), middle("Middle"), leaf("Leaf"), other("Other");
    middle.transform()->SetParent(root.transform(), false);
    leaf.transform()->SetParent(middle.transform(), false);
    leaf.transform()->SetLocalPosition({1, 2, 3});
    leaf.transform()->SetLocalRotation(Quaternion::Euler({0, 30, 0}));
    other.transform()->SetLocalPosition({-4, 0, 9});
    other.transform()->SetLocalScale({2, 2, 2});
    Transform* t = leaf.transform();
    // The changes build on one another, so their order matters. After the two reparentings middle
    // has no parent, and root no longer affects leaf.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"root local position", [&] { root.transform()->SetLocalPosition({5, 0, 0}); }},
        {"root local rotation", [&] { root.transform()->SetLocalRotation(Quaternion::Euler({10, 20, 30})); }},
        {"root local euler angles", [&] { root.transform()->SetLocalEulerAngles({0, 90, 0}); }},
        {"root scale", [&] { root.transform()->SetLocalScale({2, 3, 4}); }},
        {"middle rotate", [&] { middle.transform()->Rotate({0, 0, 45}); }},
        {"middle world position", [&] { middle.transform()->SetPosition({0, 7, 0}); }},
        {"middle world rotation", [&] { middle.transform()->SetRotation(Quaternion::Euler({5, 5, 5})); }},
        {"middle translate", [&] { middle.transform()->Translate({1, 1, 1}); }},
        {"middle look at", [&] { middle.transform()->LookAt({10, 0, 10}); }},
        {"middle moved under another parent", [&] { middle.transform()->SetParent(other.transform(), false); }},
        {"middle keeps its world pose under none", [&] { middle.transform()->SetParent(nullptr, true); }},
        {"leaf itself", [&] { t->SetLocalPosition({0, -1, 0}); }},
    };
    for (const auto& [what, change] : changes) {
        (void)t->position();  // kept before the change
        const std::uint64_t before = t->poseVersion();
        change();
        const Transform* p = t->parent();
        // The version must grow with each change above, so that whoever remembers an older number
        // can tell that the pose has moved on.
        EXPECT_GT(t->poseVersion(), before) << what;
        // No change reparents leaf, so p is middle each time and never null. The comparison is
        // exact, not near, because a kept value must equal what the parent's pose gives now.
        EXPECT_EQ(t->position(), p->TransformPoint(t->localPosition())) << what;
        EXPECT_EQ(t->rotation(), (p->rotation() * t->localRotation()).Normalized()) << what;
        EXPECT_EQ(t->lossyScale(), Vector3::Scale(p->lossyScale(), t->localScale())) << what;
    }

    // Activity: hidden with an ancestor, back with it, and as the new parent has it.
    EXPECT_TRUE(leaf.activeInHierarchy());
    root.SetActive(false);
    EXPECT_TRUE(leaf.activeInHierarchy()) << "middle is no longer under root";
    other.SetActive(false);
    // Neither middle nor leaf is switched here; the move under an inactive parent alone must hide
    // them. Root is inactive as well at the next move, so leaf shows again only once root is
    // switched on.
    middle.transform()->SetParent(other.transform(), false);
    EXPECT_FALSE(leaf.activeInHierarchy());
    middle.transform()->SetParent(root.transform(), false);
    EXPECT_FALSE(leaf.activeInHierarchy());
    root.SetActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());
    leaf.SetActive(false);
    root.SetActive(false);
    root.SetActive(true);
    EXPECT_FALSE(leaf.activeInHierarchy()) << "its own state still hides it";
}

namespace {
struct Plain : Component {};
struct Moves : Component {
    void Update() override {}
};
struct MovesLater : Moves {
    void LateUpdate() override {}
};
// Being private, the override cannot be named from outside the class, which is the case the
// detection cannot look into.
struct Hides : Component {
private:
    void FixedUpdate() override {}
};
}  // namespace

// The world calls per-frame callbacks only where a type overrides them; whatever it cannot
// tell (a private override) counts as overridden.
TEST(Component, FrameCallbacksAreThoseTheTypeOverrides) {
    static_assert(FrameCallbacksOf<Plain>() == 0);
    static_assert(FrameCallbacksOf<Moves>() == Component::kUpdate);
    // Update is inherited from Moves and still counts, although MovesLater itself declares only
    // LateUpdate.
    static_assert(FrameCallbacksOf<MovesLater>() == (Component::kUpdate | Component::kLateUpdate));
    static_assert(FrameCallbacksOf<Hides>() == Component::kFixedUpdate);
    GameObject go;
    EXPECT_EQ(go.AddComponent<MovesLater>()->frameCallbacks(), Component::kUpdate | Component::kLateUpdate);
    // A component handed over ready-made reports the full set, even though the mask worked out for
    // Plain is 0.
    EXPECT_EQ(go.AddComponent(std::make_shared<Plain>())->frameCallbacks(), Component::kAllFrameCallbacks);
}
