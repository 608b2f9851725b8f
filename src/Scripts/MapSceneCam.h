#pragma once

#include <vector>

#include "engine/Object.h"

class GameManager;

// The map's camera: glides toward one target per level and leaves the map through
// the game manager, which always returns to the stored level.
class MapSceneCam : public engine::Component {
public:
    int level = 0;     // index of the first target
    int maxlevel = 0;  // number of targets the player may browse
    std::vector<engine::Ref<engine::GameObject>> targets;
    engine::Ref<engine::GameObject> target;
    float goPseed = 10;      // units per second
    float rotateSpeed = 2;   // fraction of the turn per second
    engine::Ref<GameManager> gm;

    void Start() override;
    void Update() override;

    void SetTarget(int i);
    void TargetUp();
    void TargetDown();
    void LoadLevel();

    void Deserialize(engine::SceneFields& f) override;

private:
    // Index of the current target in targets, -1 when it is not one of them.
    int CurrentIndex() const;
};
