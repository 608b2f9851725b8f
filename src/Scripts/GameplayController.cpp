#include "Scripts/GameplayController.h"

#include "engine/SceneFields.h"

void GameplayController::Deserialize(engine::SceneFields& f) {
    f.Read("tutorial1", tutorial1);
    f.Read("tutorial2", tutorial2);
    f.Read("platform", platform);
    f.Read("levelCanvas", levelCanvas);
    f.Read("onlySpawnChain", onlySpawnChain);
    f.Read("onlySpawnDigger", onlySpawnDigger);
}
