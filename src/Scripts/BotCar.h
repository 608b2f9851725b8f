#pragma once

#include "Scripts/ModelList.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Routine.h"

class CarLevelManager;

// A car that trails the player's and shows its nitro and roller a little lower. It is
// display only: it carries no collider, and it draws from a generator of its own, so
// having it in a level changes nothing of the game's own draws.
class BotCar : public engine::Component {
public:
    ModelList nitros;   // by nitro level
    ModelList rollers;  // by roller level
    int nitroLevel = 0;
    int rollerLevel = 0;
    engine::Ref<CarLevelManager> clm;             // the player's car
    engine::Ref<engine::GameObject> positioner;  // what the bot drives toward
    float Speed = 1;
    float minZ = 0;
    float maxZ = 0;

    static constexpr double kPositionerSeconds = 3;
    static constexpr double kLevelsSeconds = 5;
    static constexpr int kMaxLevel = 4;

    void Start() override;
    void Update() override;

    // "nitros", "rollers", "nitroLevel", "rollerLevel", "positioner", "Speed", "minZ", "maxZ"
    void Deserialize(engine::SceneFields& f) override;

private:
    engine::Routine MovePositioner();
    engine::Routine FollowLevels();
    void ShowLevels();

    engine::RandomGenerator random_;
    bool nitrosReported_ = false;
    bool rollersReported_ = false;
};
