#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

// Spins its object; the car's motion script sets the speed of the wheel rotators.
class Rotator : public engine::Component {
public:
    engine::Vector3 speed;  // degrees per second about the local axes

    void Update() override;
    void Deserialize(engine::SceneFields& f) override;
};
