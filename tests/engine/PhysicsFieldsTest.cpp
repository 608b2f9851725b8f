/*
 * Builds components from JSON the way a scene would and checks the values they end up with or the
 * error they give. Read does the shared work: it registers the component types, creates one by
 * name, attaches it to a new object and deserializes the fields into it. An empty string means
 * success, so tests compare with "" for accepted input and search the message for the offending
 * name when input must be refused.
 */
#include <nlohmann/json.hpp>

#include "PhysicsTestSupport.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/PhysicsComponents.h"
#include "engine/SceneFields.h"

using namespace engine;
using namespace physics_test;
using nlohmann::json;

namespace {
// Creates a registered component on a fresh object, reads the fields, and returns the
// error (empty when none).
template <typename T>
std::string Read(World& w, const std::string& type, const json& fields, T** out) {
    ComponentRegistry registry;
    RegisterPhysicsComponents(registry);
    auto go = w.Object("Thing");
    auto component = registry.Create(type);
    // These two early returns are non-empty, so a caller that expects "" fails with the reason in
    // its output.
    if (!component) return "not registered";
    *out = dynamic_cast<T*>(component.get());
    if (*out == nullptr) return "wrong type";
    // The object takes hold of the component here. The raw pointer in *out is used after this
    // function returns, so it depends on w keeping the object alive.
    go->AddComponent(component);
    SceneFields sf(fields, nullptr);
    component->Deserialize(sf);
    return sf.error().value_or("");
}
}  // namespace

TEST(PhysicsFields, BoxColliderReadsItsFieldsAndTheSceneShorthand) {
    World w;
    BoxCollider* box = nullptr;
    ASSERT_EQ(Read(w, "BoxCollider", json{{"center", {0, 2, 0}}, {"size", {12, 4, 2}}, {"isTrigger", true}}, &box), "");
    ExpectNear(box->center(), {0, 2, 0});
    ExpectNear(box->size(), {12, 4, 2});
    EXPECT_TRUE(box->isTrigger());
    // The shorthand packs centre and size into six numbers: 0, 0.5, 0 and then 1.6, 1, 3. The
    // extra "kinematic" key is not an error for the collider.
    ASSERT_EQ(Read(w, "BoxCollider", json{{"box", {0, 0.5, 0, 1.6, 1, 3}}, {"kinematic", true}}, &box), "");
    ExpectNear(box->center(), {0, 0.5f, 0});
    ExpectNear(box->size(), {1.6f, 1, 3});
    EXPECT_FALSE(box->isTrigger());
    // Refused input must name its field: "box" with three numbers instead of six, then a size with
    // a negative component.
    EXPECT_NE(Read(w, "BoxCollider", json{{"box", {1, 2, 3}}}, &box).find("'box'"), std::string::npos);
    EXPECT_NE(Read(w, "BoxCollider", json{{"size", {1, -2, 3}}}, &box).find("'size'"), std::string::npos);
}

namespace {
// value is either a single name or an array of names, and both forms must be accepted.
struct ConstraintCase {
    const char* name;
    json value;
    RigidbodyConstraints expected;
};
}  // namespace

class PhysicsFieldsConstraints : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(PhysicsFieldsConstraints, NamesCombineIntoFlags) {
    World w;
    Rigidbody* rb = nullptr;
    ASSERT_EQ(Read(w, "Rigidbody", json{{"constraints", GetParam().value}}, &rb), "");
    EXPECT_EQ(rb->constraints(), GetParam().expected);
}

// AxesMakeTheGroup checks that the three single-axis flags combined equal FreezePosition exactly.
INSTANTIATE_TEST_SUITE_P(
    Names, PhysicsFieldsConstraints,
    ::testing::Values(
        ConstraintCase{"Single", "FreezeAll", RigidbodyConstraints::FreezeAll},
        ConstraintCase{"List", json::array({"FreezePositionX", "FreezeRotation"}),
                       RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezeRotation},
        ConstraintCase{"AxesMakeTheGroup", json::array({"FreezePositionX", "FreezePositionY", "FreezePositionZ"}),
                       RigidbodyConstraints::FreezePosition},
        ConstraintCase{"None", json::array({"None"}), RigidbodyConstraints::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsFields, RigidbodyReadsMassAndFlagsAndRefusesBadValues) {
    World w;
    Rigidbody* rb = nullptr;
    ASSERT_EQ(Read(w, "Rigidbody", json{{"mass", 3}, {"useGravity", false}, {"isKinematic", true}, {"drag", 0.5}}, &rb),
              "");
    EXPECT_EQ(rb->mass(), 3.0f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_EQ(rb->drag(), 0.5f);
    // The message must repeat the unknown name itself, so that a typing error in a scene can be
    // found.
    const std::string unknown = Read(w, "Rigidbody", json{{"constraints", {"FreezeSideways"}}}, &rb);
    EXPECT_NE(unknown.find("FreezeSideways"), std::string::npos) << unknown;
    EXPECT_NE(Read(w, "Rigidbody", json{{"mass", 0}}, &rb).find("'mass'"), std::string::npos);
}

TEST(PhysicsFields, CameraReadsItsLensAndRefusesAnImpossibleOne) {
    World w;
    Camera* cam = nullptr;
    ASSERT_EQ(Read(w, "Camera", json{{"fieldOfView", 40}, {"nearClipPlane", 0.5}, {"farClipPlane", 300}}, &cam), "");
    EXPECT_EQ(cam->fieldOfView(), 40.0f);
    EXPECT_EQ(cam->nearClipPlane(), 0.5f);
    EXPECT_EQ(cam->farClipPlane(), 300.0f);
    // "fovY" is accepted as another key for the same field of view.
    ASSERT_EQ(Read(w, "Camera", json{{"fovY", 70}}, &cam), "");
    EXPECT_EQ(cam->fieldOfView(), 70.0f);
    // Both lenses are impossible: at 180 degrees the tangent of the half angle has no finite
    // value, and a far plane at 2 lies in front of a near plane at 5.
    EXPECT_NE(Read(w, "Camera", json{{"fieldOfView", 180}}, &cam), "");
    EXPECT_NE(Read(w, "Camera", json{{"nearClipPlane", 5}, {"farClipPlane", 2}}, &cam), "");
}
