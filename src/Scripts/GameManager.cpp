#include "Scripts/GameManager.h"

#include "Scripts/GameplayController.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using engine::PlayerPrefs;

void GameManager::Success() {
    if (auto* controller = engine::SceneManager::Instance().FindObjectOfType<GameplayController>()) {
        controller->SaveDocks();
    }
    SendLevelCompletedEvent();
    PlayerPrefs::SetInt("fakeLevelNumber", PlayerPrefs::GetInt("fakeLevelNumber", 1) + 1);
    const int reached = PlayerPrefs::GetInt("reachedLevel", 3);
    const int sceneCount = engine::SceneManager::Instance().sceneCountInBuildSettings();
    PlayerPrefs::SetInt("reachedLevel", reached < sceneCount - 1 ? reached + 1 : loopAfter + 1);
    if (successMenu) successMenu->SetActive(true);
}

void GameManager::OfferLevelMultiplier() {
    if (upgradermultiplierOffer) upgradermultiplierOffer->SetActive(true);
}

void GameManager::Deserialize(engine::SceneFields& f) {
    f.Read("successMenu", successMenu);
    f.Read("loopAfter", loopAfter);
    f.Read("upgradermultiplierOffer", upgradermultiplierOffer);
}
