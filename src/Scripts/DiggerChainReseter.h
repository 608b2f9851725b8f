#pragma once

#include "engine/Object.h"

class ObstacleController;

// A trigger on the track where the car's digger and chain are used up: crossing it
// passes its barrier and takes every digger and chain the player holds.
class DiggerChainReseter : public engine::Component {
public:
    engine::Ref<ObstacleController> obs;  // the barrier it clears

    void OnTriggerEnter(engine::Collider* other) override;

    void Deserialize(engine::SceneFields& f) override;
};
