#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"

class SceneVisualSettings;

// Blends the scene's sky toward the zone under the car: every physics step a ray goes
// straight down from just above `frontRay`, and a new zone starts a blend from the
// sky's current colours toward its own.
class SceneVisuals : public engine::Component {
public:
    engine::Ref<SceneVisualSettings> settings;  // the current zone; the starting one comes from the scene
    engine::LayerMask mask = 0;                 // layers of the zones
    engine::RoutineHandle blendRoutine;
    float colorChangeSpeed = 1;                 // fraction of the way per second
    engine::Ref<engine::GameObject> frontRay;   // where the ray starts; the car itself when unset

    static constexpr float kRayLift = 5;
    static constexpr float kRayLength = 100;

    void FixedUpdate() override;

    void Deserialize(engine::SceneFields& f) override;

private:
    engine::Routine Blend();
};
