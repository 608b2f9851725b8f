#pragma once

#include "engine/Object.h"

class CarPositionerScript;

// The roller's rope effect on the player's car: the roller turns and the rope's
// texture scrolls with the distance the car has gone. The car is found at start.
class FakeRope : public engine::Component {
public:
    engine::Ref<engine::GameObject> roller;
    engine::Ref<engine::GameObject> rope;
    engine::Ref<CarPositionerScript> cps;
    engine::Ref<engine::GameObject> car;  // the car followed
    float rotateSens = 0;   // degrees per unit of track
    float tilingSens = 0;   // texture repeats per unit of track

    void Start() override;
    void Update() override;

    // "roller", "rope", "rotateSens", "tilingSens"
    void Deserialize(engine::SceneFields& f) override;
};
