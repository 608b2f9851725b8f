/*
 * Moves the camera part of the way to the target plus an offset in each frame, optionally
 * measuring that offset once in Awake.
 */
#include "Scripts/CamFollow.h"

#include "engine/SceneFields.h"
#include "engine/Time.h"

void CamFollow::Awake() {
    if (referenceFirstOffset && target) offset = transform()->position() - target->transform()->position();
}

void CamFollow::Update() {
    if (!target) return;
    // At speed 5 a 0.3 s frame gives 1.5, cut to 1 so the camera doesn't overshoot.
    const float t = engine::math::Clamp01(speed * static_cast<float>(engine::Time::deltaTime()));
    engine::Transform* self = transform();
    self->SetPosition(engine::Vector3::Lerp(self->position(), target->transform()->position() + offset, t));
}

void CamFollow::Deserialize(engine::SceneFields& f) {
    f.Read("target", target);
    f.Read("offset", offset);
    f.Read("referenceFirstOffset", referenceFirstOffset);
    f.Read("speed", speed);
}
