/*
 * Checks the camera's mapping between world and screen, its GL matrices, and which camera
 * Camera::main() picks. The projection tests place cameras in a test World and compare results
 * with hand-computed pixels, with the inverse mapping, or with a physics raycast. The screen size
 * is static state that the mapping depends on, so the fixture resets it around each test. The
 * selection tests need no projection and build their own worlds.
 */
#include <cmath>

#include "PhysicsTestSupport.h"
#include "engine/Camera.h"

using namespace engine;
using namespace physics_test;

namespace {
// Resets the screen on both sides of a test, so a custom resolution neither arrives from an
// earlier test nor leaks into a later one.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::ResetForTests(); }
    void TearDown() override { Screen::ResetForTests(); }

    // Angles are in degrees. The camera belongs to the object created here, so the returned
    // pointer is borrowed.
    Camera* MakeCamera(const Vector3& pos, const Vector3& euler, float fov = 60.0f) {
        auto go = w.Object("Main Camera", pos);
        go->transform()->SetEulerAngles(euler);
        auto* cam = go->AddComponent<Camera>();
        cam->SetFieldOfView(fov);
        return cam;
    }
    World w;
};

// The distance from a point to the line of a ray.
float Miss(const Ray& ray, const Vector3& p) {
    const Vector3 d = p - ray.origin;
    // Takes away the part of d that lies along the ray and measures what remains, which needs a
    // unit direction. For a ray from the origin along +z and the point (3, 0, 5), the dot is 5,
    // (3, 0, 0) is left and the miss is 3.
    return (d - ray.direction * Vector3::Dot(d, ray.direction)).magnitude();
}
}  // namespace

TEST_F(CameraTest, ScreenHasAPortraitPhoneDefaultAndStaysAtLeastOnePixel) {
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    // Zero and negative sizes are both raised to 1, so a width-to-height ratio stays defined.
    Screen::SetResolution(0, -5);
    EXPECT_EQ(Screen::width(), 1);
    EXPECT_EQ(Screen::height(), 1);
}

TEST_F(CameraTest, KnownProjectionShowsXRightAndYUpInOurLeftHandedWorld) {
    // A square screen makes the aspect 1, so both axes can share the same arithmetic.
    Screen::SetResolution(1000, 1000);
    Camera* ahead = MakeCamera({0, 0, 0}, {0, 0, 0}, 90.0f);
    // At 90 degrees the view reaches 2 units to each side at depth 2. An offset of 1 is half of
    // that, giving 500 + 0.5 * 500 = 750; the z result is the depth.
    ExpectNear(ahead->WorldToScreenPoint({1, 0, 2}), {750, 500, 2}, 1e-3f);
    ExpectNear(ahead->WorldToScreenPoint({0, 1, 2}), {500, 750, 2}, 1e-3f);
    // Turned 90 degrees about y the camera looks along +x with -z to its right.
    Camera* turned = MakeCamera({0, 0, 0}, {0, 90, 0}, 90.0f);
    ExpectNear(turned->transform()->forward(), {1, 0, 0});
    ExpectNear(turned->WorldToScreenPoint({2, 0, -1}), {750, 500, 2}, 1e-3f);
    EXPECT_LT(turned->WorldToScreenPoint({-2, 0, 0}).z, 0.0f) << "behind the camera";
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTripsAndTheRayPassesThroughThePoint) {
    Camera* cam = MakeCamera({0, 9, -9}, {35, 0, 0});
    // All in front of the camera, where the depth is positive and the mapping can be inverted.
    const Vector3 points[] = {{0, 0, 0}, {3, 0.5f, 4}, {-4, 2, 12}, {1, -1, 30}, {0, 9, 0}};
    for (const Vector3& p : points) {
        const Vector3 s = cam->WorldToScreenPoint(p);
        EXPECT_GT(s.z, 0.0f);
        // The z from WorldToScreenPoint is needed here: it tells how far along the pixel's ray the
        // point lies.
        ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f);
        const Ray ray = cam->ScreenPointToRay(s);
        EXPECT_LT(Miss(ray, p), 1e-3f);
        // Measures the depth along forward, not the distance from the eye; a ray near the screen's
        // edge starts farther from the eye than one at the centre.
        EXPECT_NEAR(Vector3::Dot(ray.origin - cam->transform()->position(), cam->transform()->forward()),
                    cam->nearClipPlane(), 1e-4f)
            << "rays start on the near plane";
    }
    // Half of the default 1080 x 1920 screen, where the ray must match the camera's forward.
    const Ray centre = cam->ScreenPointToRay(Vector2{540, 960});
    ExpectNear(centre.direction, cam->transform()->forward());
}

TEST_F(CameraTest, ScreenRayPicksTheColliderUnderThePointer) {
    Camera* cam = MakeCamera({0, 9, -9}, {35, 0, 0});
    auto item = w.Box("Item", {2, 0.5f, 3});
    // Its top is at y = 0, and the ray through the item would go on to meet it near (2.1, 0, 3.7).
    // Hitting the item thus also shows that the nearest collider wins.
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    const Vector3 pointer = cam->WorldToScreenPoint(item->transform()->position());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(pointer), hit, 100.0f));
    EXPECT_EQ(hit.gameObject, item.get());
}

TEST_F(CameraTest, GlMatricesLandPointsOnTheSamePixelsWithDepthInClipRange) {
    Camera* cam = MakeCamera({1, 9, -9}, {35, 10, 0});
    cam->SetNearClipPlane(0.5f);
    cam->SetFarClipPlane(200.0f);
    // Applied right to left: world to camera space first, then the projection.
    const Matrix4 viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
    const Vector3 points[] = {{0, 0, 0}, {3, 0.5f, 4}, {-4, 2, 12}};
    for (const Vector3& p : points) {
        const Vector3 ndc = viewProj.MultiplyPoint(p);
        const Vector3 s = cam->WorldToScreenPoint(p);
        // Maps -1..1 to 0..1 and then to pixels: an ndc.x of 0.5 becomes 0.75 * 1080 = 810.
        EXPECT_NEAR((ndc.x * 0.5f + 0.5f) * 1080.0f, s.x, 0.05f);
        EXPECT_NEAR((ndc.y * 0.5f + 0.5f) * 1920.0f, s.y, 0.05f);
        EXPECT_GT(ndc.z, -1.0f);
        EXPECT_LT(ndc.z, 1.0f);
    }
    const Vector3 eye = cam->transform()->position(), fwd = cam->transform()->forward();
    // Points exactly on the near and far planes must land on the ends of the clip range, -1 and 1.
    EXPECT_NEAR(viewProj.MultiplyPoint(eye + fwd * 0.5f).z, -1.0f, 1e-4f);
    EXPECT_NEAR(viewProj.MultiplyPoint(eye + fwd * 200.0f).z, 1.0f, 1e-3f);
    // The view matrix is the mirrored inverse of the camera's pose.
    const Matrix4 pose = Matrix4::TRS(eye, cam->transform()->rotation(), Vector3::one());
    // The world looks along +z but GL view space looks along -z, so z is negated after the inverse
    // pose.
    const Matrix4 expected = Matrix4::Scale({1, 1, -1}) * pose.Inverse();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->worldToCameraMatrix().m[i], expected.m[i], 1e-5f);
}

namespace {
// One selection scenario; its name also becomes part of the test's name.
struct MainCase {
    const char* name;
    // Cameras in creation order: tag, enabled, active.
    std::vector<std::tuple<const char*, bool, bool>> cameras;
    int expected;  // index into cameras, -1 for none
};
}  // namespace

class CameraMain : public ::testing::TestWithParam<MainCase> {};

TEST_P(CameraMain, PicksTheFirstUsableTaggedCameraElseTheFirstUsable) {
    World w;
    std::vector<Camera*> made;
    for (const auto& [tag, enabled, active] : GetParam().cameras) {
        auto go = w.Object("Cam");
        go->SetTag(tag);
        // One entry per row in the same order, so the expected index can be used on this vector
        // directly.
        made.push_back(go->AddComponent<Camera>());
        made.back()->SetEnabled(enabled);
        // Comes after the component is added, so the camera has to drop out when its object is
        // deactivated.
        go->SetActive(active);
    }
    const int e = GetParam().expected;
    EXPECT_EQ(Camera::main(), e < 0 ? nullptr : made[static_cast<std::size_t>(e)]);
}

// A usable tagged camera beats an earlier untagged one: in DisabledTaggedSkipped index 0 is
// disabled and index 2 wins over index 1. The tag gives nothing to a camera that is disabled or on
// an inactive object. The last argument names the cases, so names must be unique and valid in a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Choices, CameraMain,
    ::testing::Values(
        MainCase{"None", {}, -1},
        MainCase{"TaggedWinsOverEarlier", {{"Untagged", true, true}, {"MainCamera", true, true}}, 1},
        MainCase{"FirstTaggedOfTwo", {{"MainCamera", true, true}, {"MainCamera", true, true}}, 0},
        MainCase{"DisabledTaggedSkipped", {{"MainCamera", false, true}, {"Untagged", true, true}, {"MainCamera", true, true}}, 2},
        MainCase{"InactiveTaggedFallsBack", {{"MainCamera", true, false}, {"Untagged", true, true}}, 1},
        MainCase{"NothingUsable", {{"MainCamera", false, true}, {"Untagged", true, false}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraMainOrder, CreationOrderDecidesNotEnableOrder) {
    World w;
    auto first = w.Object("First");
    auto second = w.Object("Second");
    first->SetTag("MainCamera");
    second->SetTag("MainCamera");
    // The components are added in the reverse order of their objects, so the expected result shows
    // that the object's creation order counts.
    Camera* b = second->AddComponent<Camera>();
    Camera* a = first->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), b);
}
