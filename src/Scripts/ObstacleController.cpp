#include "Scripts/ObstacleController.h"

#include "Scripts/CarLevelManager.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void ObstacleController::Awake() {
    clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    if (clm) clm->obstacleIds.push_back(id);
}

void ObstacleController::Deserialize(engine::SceneFields& f) {
    f.Read("level", level);
    if (f.Has("obstacleType")) {
        const auto& raw = f.Raw()["obstacleType"];
        if (raw == "digger" || raw == 0) obstacleType = ObstacleType::digger;
        else if (raw == "chain" || raw == 1) obstacleType = ObstacleType::chain;
        else f.Fail("obstacleType", "expected \"digger\" or \"chain\"");
    }
    f.Read("id", id);
    f.Read("obstaclePos", obstaclePos);
    if (!obstaclePos) f.Fail("obstaclePos", "a barrier needs the point where the car stops in front of it");
}
