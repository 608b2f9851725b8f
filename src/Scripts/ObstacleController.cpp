#include "Scripts/ObstacleController.h"

#include <algorithm>

#include "Scripts/CarLevelManager.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using engine::PlayerPrefs;

void ObstacleController::Awake() {
    clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    if (clm) {
        auto& ids = clm->obstacleIds;
        // Two barriers under one id would share one stored flag: passing either hides both.
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            engine::Console::Error(name() + ": the barrier id '" + id + "' is used by another barrier too");
        }
        ids.push_back(id);
    }
    if (PlayerPrefs::GetString(PassedKey(id), "false") == "true") {
        LeaveCarList();
        gameObject()->SetActive(false);
        return;
    }
    // The stop point may sit under the barrier; it must stay where it is when the
    // barrier is hidden, because the car's window still reads it until then.
    if (obstaclePos) obstaclePos->transform()->SetParent(transform()->parent(), true);
}

void ObstacleController::Destroy() {
    PlayerPrefs::SetString(PassedKey(id), "true");
    LeaveCarList();
    if (clm) clm->SetMinMax();
    gameObject()->SetActive(false);
}

void ObstacleController::LeaveCarList() {
    if (!clm) return;
    auto& list = clm->obstacles;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& b) { return b.get() == this; }),
               list.end());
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
    if (id.empty()) f.Fail("id", "a barrier needs an id to store that it was passed");
    f.Read("obstaclePos", obstaclePos);
    if (!obstaclePos) f.Fail("obstaclePos", "a barrier needs the point where the car stops in front of it");
}
