/*
 * Has the level's controller store the docks before the map scene is requested, while that
 * controller can still be found.
 */
#include "Scripts/MapButton.h"

#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "engine/SceneManager.h"

void MapButton::Start() { gM = engine::SceneManager::Instance().FindObjectOfType<GameManager>(); }

void MapButton::loadMapScene() {
    auto& scenes = engine::SceneManager::Instance();
    if (auto* controller = scenes.FindObjectOfType<GameplayController>()) controller->SaveDocks();
    scenes.LoadScene(GameManager::kMapScene);
}
