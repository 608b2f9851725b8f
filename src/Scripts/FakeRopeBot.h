#pragma once

#include "Scripts/FakeRope.h"

// The same effect on the bot car: it shows its rope from the start and follows the car
// the scene names.
class FakeRopeBot : public FakeRope {
public:
    void Awake() override;
    void Start() override {}

    // + "car"
    void Deserialize(engine::SceneFields& f) override;
};
