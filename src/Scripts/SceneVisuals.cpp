/*
 * Finds the zone below with a ray in each physics step and moves the sky's two colours toward that
 * zone's at the end of each frame. `settings` links the two halves: FixedUpdate sets it and Blend
 * reads it as its target.
 */
#include "Scripts/SceneVisuals.h"

#include "Scripts/SceneVisualSettings.h"
#include "engine/Physics.h"
#include "engine/SceneFields.h"
#include "engine/Skybox.h"
#include "engine/Time.h"

using engine::Color;

namespace {

// Compared with a squared distance, so a colour counts as reached within 1e-5 over its four
// channels together.
constexpr float kDoneSqr = 1e-10f;

float SqrDifference(const Color& a, const Color& b) {
    const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
    return r * r + g * g + bl * bl + al * al;
}

}  // namespace

void SceneVisuals::FixedUpdate() {
    engine::Transform* from = frontRay ? frontRay->transform() : transform();
    const engine::Vector3 origin = from->position() + engine::Vector3::up() * kRayLift;
    engine::RaycastHit hit;
    // A miss keeps the current zone and lets a running blend go on. The ray starts 5 units up and
    // is 100 long, so it reaches 95 below its start object.
    if (!engine::Physics::Raycast(origin, -engine::Vector3::up(), hit, kRayLength, mask)) return;
    // The zone's collider may sit on a child of the object that holds its colours.
    SceneVisualSettings* zone = hit.gameObject != nullptr ? hit.gameObject->GetComponentInParent<SceneVisualSettings>()
                                                          : nullptr;
    if (zone == nullptr || settings == zone) return;
    settings = zone;
    // Two blends at once would both step the same sky and double its speed.
    if (blendRoutine) StopCoroutine(blendRoutine);
    blendRoutine = StartCoroutine(Blend());
}

engine::Routine SceneVisuals::Blend() {
    if (engine::Skybox::SceneMaterial() == nullptr) co_return;
    while (true) {
        co_await engine::EndOfFrame{};
        engine::SkyMaterial* sky = engine::Skybox::SceneMaterial();
        // Read every frame: a zone crossed meanwhile is the one blended to.
        if (sky == nullptr || !settings) co_return;
        // The step is a share of the remaining gap: at speed 1 a 0.02 s frame covers 2% of it, so
        // the change slows as it nears the target. The clamp keeps a long frame from overshooting.
        const float t = engine::math::Clamp01(colorChangeSpeed * static_cast<float>(engine::Time::deltaTime()));
        const Color c1 = Color::Lerp(sky->GetColor("_Color1"), settings->skyboxColor1, t);
        const Color c2 = Color::Lerp(sky->GetColor("_Color2"), settings->skyboxColor2, t);
        sky->SetColor("_Color1", c1);
        sky->SetColor("_Color2", c2);
        if (SqrDifference(c1, settings->skyboxColor1) < kDoneSqr && SqrDifference(c2, settings->skyboxColor2) < kDoneSqr) {
            co_return;
        }
    }
}

void SceneVisuals::Deserialize(engine::SceneFields& f) {
    f.Read("settings", settings);
    f.ReadMask("mask", mask);
    f.Read("colorChangeSpeed", colorChangeSpeed);
    f.Read("frontRay", frontRay);
}
