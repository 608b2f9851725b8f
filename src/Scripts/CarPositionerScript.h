#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ParticleSystem.h"
#include "engine/UI.h"

class NitroController;
class Rotator;

// Drives the car inside its run window: a tap pushes it toward the far end, and once
// the cooldown runs out it drifts back to the near end.
class CarPositionerScript : public engine::Component {
public:
    enum class CarMoveState : int { idle = 0, goMin = 1, stop = 2, goMax = 3 };

    engine::Ref<engine::GameObject> minTarget;
    engine::Ref<engine::GameObject> maxTarget;
    float goBackSpeed = 0;     // units per second
    float goForwardSpeed = 0;  // units per second
    float cooldTime = 0;       // seconds left before the car falls back
    float cooldTimeRef = 0;    // cooldown after a tap
    std::vector<engine::Ref<Rotator>> rotators;
    engine::Vector3 wheelsTurnSpeedSlow;  // degrees per second
    engine::Vector3 wheelsTurnSpeedFast;
    engine::Ref<engine::GameObject> body;
    engine::Ref<engine::GameObject> bodyRotRef;
    float rotSpeedUp = 0;
    float rotSpeedDown = 0;
    engine::Ref<NitroController> nitro;
    engine::LayerMask clickerArea = 0;  // taps landing here do not drive the car
    std::vector<engine::Ref<engine::ParticleSystem>> wheelParticles;
    bool wheelparticlesMinimized = false;
    engine::Ref<engine::Text> distanceText;
    engine::Ref<engine::GameObject> finish;
    bool autoClickEnabled = false;
    CarMoveState carMoveState = CarMoveState::idle;

    void Start() override;
    void Update() override;

    // One automatic tap's look; the caller decides the state and the cooldown.
    void AutoClick();
    void SetStateToMin();
    void SetWheelParticlesMin();
    void SetWheelParticlesMax();

    void Deserialize(engine::SceneFields& f) override;

private:
    bool TapCounts() const;
    void SetRotatorSpeed(const engine::Vector3& speed);
    void TurnBody(float rate, float dt);
};
