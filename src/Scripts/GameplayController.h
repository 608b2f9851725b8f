#pragma once

#include "engine/Object.h"

// The level's controller. For now it holds what the car's run window and finish use:
// the tutorial hints, the objects put away at the finish and the forced item type.
class GameplayController : public engine::Component {
public:
    engine::Ref<engine::GameObject> tutorial1;
    engine::Ref<engine::GameObject> tutorial2;
    engine::Ref<engine::GameObject> platform;
    engine::Ref<engine::GameObject> levelCanvas;
    bool onlySpawnChain = false;
    bool onlySpawnDigger = false;

    void Deserialize(engine::SceneFields& f) override;
};
