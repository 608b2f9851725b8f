#pragma once

#include <string>

#include "engine/Object.h"

class CarLevelManager;

// A digger or chain barrier on the track: it holds the car's run window in front of
// it until the car's digger or chain level reaches its own.
class ObstacleController : public engine::Component {
public:
    enum class ObstacleType { digger = 0, chain = 1 };

    int level = 0;  // the digger or chain level the car needs
    ObstacleType obstacleType = ObstacleType::digger;
    std::string id;  // unique per barrier; its stored "passed" flag is keyed by it
    engine::Ref<engine::GameObject> obstaclePos;  // where the car stops in front of it
    engine::Ref<CarLevelManager> clm;

    // Runs before any start, so the car knows every barrier id when the level begins.
    void Awake() override;

    void Deserialize(engine::SceneFields& f) override;
};
