#pragma once

#include <string>

#include "engine/Object.h"

class CarLevelManager;

// A digger or chain barrier on the track: it holds the car's run window in front of
// it until the car's digger or chain level reaches its own. Once passed it stays
// passed, across scene loads, until the level is finished.
class ObstacleController : public engine::Component {
public:
    enum class ObstacleType { digger = 0, chain = 1 };

    int level = 0;  // the digger or chain level the car needs
    ObstacleType obstacleType = ObstacleType::digger;
    std::string id;  // unique per barrier; its stored "passed" flag is keyed by it
    engine::Ref<engine::GameObject> obstaclePos;  // where the car stops in front of it
    engine::Ref<CarLevelManager> clm;

    // The stored key that says whether the barrier with this id was passed.
    static std::string PassedKey(const std::string& barrierId) { return barrierId + "passed"; }

    // Runs before any start, so the car knows every barrier id, and no longer counts
    // the passed ones, when the level begins.
    void Awake() override;
    // Passes the barrier: stored as passed, out of the car's list, the window
    // reopened, the barrier hidden. Calling it again changes nothing.
    void Destroy();

    void Deserialize(engine::SceneFields& f) override;

private:
    void LeaveCarList();
};
