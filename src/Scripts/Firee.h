#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"

class CarPositionerScript;

// A fire on the track that the car's extinguisher puts out: it shrinks away once
// touched by it, and goes out when the car is on top of it.
class Firee : public engine::Component {
public:
    float scale = 0;  // the uniform scale it shrinks from
    engine::Ref<CarPositionerScript> cps;

    // Units of uniform scale lost per second while it goes out.
    static constexpr float kShrinkPerSecond = 1.0f;

    void Awake() override;
    void OnTriggerEnter(engine::Collider* other) override;

private:
    engine::Routine Shrink();
    engine::Routine HideWhenBehindCar();

    bool shrinking_ = false;
};
