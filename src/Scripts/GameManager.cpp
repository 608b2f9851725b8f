/*
 * Runs the level cycle on two stored values: "reachedLevel", the build index of the scene to load,
 * and "fakeLevelNumber", which keeps growing when the scenes wrap. LoadReachedLevel starts a
 * level, Success advances both values and opens its menu, and the next load picks them up. Two
 * rewarded-ad offers run beside this, each with its own PendingReward: the tap subscribes, and the
 * callback drops the subscription and pays.
 */
#include "Scripts/GameManager.h"

#include <string>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/IGameAds.h"
#include "Scripts/Money.h"
#include "Scripts/StoredProgress.h"
#include "Scripts/Upgrader.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "platform/Haptics.h"

using engine::PlayerPrefs;
using engine::SceneManager;

namespace {

constexpr float kHapticIntensity = 1.0f;
constexpr float kHapticSharpness = 0.1f;

void Show(const engine::Ref<engine::GameObject>& object, bool visible) {
    if (object) object->SetActive(visible);
}

}  // namespace

void GameManager::Awake() {
    auto& scenes = SceneManager::Instance();
    // The start-up runs once per program; a second manager (its scene loaded again)
    // would send every level event twice.
    for (GameManager* other : scenes.FindObjectsOfType<GameManager>()) {
        // The object is compared as well as the component, since removing a copy destroys its
        // whole object. A second GameManager on this same object is therefore not treated as a
        // copy.
        if (other != this && other->gameObject() != gameObject()) {
            engine::Console::Warning("GameManager: another manager is running; this copy removes itself");
            scenes.Destroy(gameObject());
            return;
        }
    }
    scenes.DontDestroyOnLoad(gameObject());
    platform::Haptics::SetHapticsActive(PlayerPrefs::GetInt(Quorvane::KeyInGameVibrationEnabled, 1) == 1);
    // Replaces the value from the scene fields. It has to be set before LoadReachedLevel, which
    // asks MultiplierPays whether to show the button; the default of 0 keeps the offer off.
    endLevelMultiplier = RemoteConfig::GetInstance().GetFloat("endlevel_multiplier", 0);
    LoadReachedLevel();
    if (endLevelMoneyMultpilierText) endLevelMoneyMultpilierText->text = fmt::format("{}X", endLevelMultiplier);
    StartCoroutine(SendTranstactionEvent());
    Invoke([this] { CloseSplash(); }, kSplashSeconds);
}

// A scene without a GameplayController has no docks to save, and the call does nothing.
void GameManager::SaveDocksOfScene() {
    if (auto* controller = SceneManager::Instance().FindObjectOfType<GameplayController>()) controller->SaveDocks();
}

int GameManager::ReachedLevelScene() const {
    const int stored = PlayerPrefs::GetInt("reachedLevel", kFirstLevelScene);
    const int count = SceneManager::Instance().sceneCountInBuildSettings();
    // With 10 scenes in the build, 3 to 9 are accepted. A stored 12 with loopAfter 4 is replaced
    // by 5, and the replacement is stored too, so Success counts on from a valid index.
    if (stored >= kFirstLevelScene && stored < count) return stored;
    // An edited store or an update with fewer levels must not leave the game on a
    // failed load: go on from the first level of the wrap.
    int fallback = loopAfter + 1;
    if (fallback < kFirstLevelScene || fallback >= count) fallback = kFirstLevelScene;
    engine::Console::Warning(fmt::format("GameManager: stored level scene {} is not a level of this build; loading {}",
                                         stored, fallback));
    PlayerPrefs::SetInt("reachedLevel", fallback);
    return fallback;
}

// The docks are saved before LoadScene, while the items of the old scene can still be found.
void GameManager::LoadReachedLevel() {
    SaveDocksOfScene();
    Show(multiplierButton, MultiplierPays() && GameAds::Get()->IsInterstitialReady());
    platform::Haptics::PlayTransient(kHapticIntensity, kHapticSharpness);
    const int level = ShownLevelNumber();
    Quorvane::LevelStarted(level, std::to_string(level));
    SceneManager::Instance().LoadScene(ReachedLevelScene());
    if (levelNumText) levelNumText->text = "Level " + std::to_string(level);
    Show(successMenu, false);
    Show(failMenu, false);
}

void GameManager::Success() {
    Show(nextButton, false);
    Invoke([this] { ActivateNextButton(); }, kNextButtonDelaySeconds);
    if (AudioManager::Instance != nullptr) AudioManager::Instance->PlayLevelCompleted();
    Show(multiplierButton, MultiplierPays() && GameAds::Get()->IsRewardedVideoAvailable());
    SaveDocksOfScene();
    platform::Haptics::PlayTransient(kHapticIntensity, kHapticSharpness);
    // Read before "fakeLevelNumber" is raised below, so the event carries the level just finished.
    const int level = ShownLevelNumber();
    // The two placeholder entries belong to the event as the backend knows it.
    Params parameters;
    // The score is the whole balance, saturated at the 32-bit range.
    parameters.Set("", 0).Set(".", 0).Set("score", TruncateToInt32(StoredBalance()));
    Quorvane::LevelCompleted(level, std::to_string(level), parameters);
    PlayerPrefs::SetInt("fakeLevelNumber", level + 1);
    const int reached = PlayerPrefs::GetInt("reachedLevel", kFirstLevelScene);
    const int sceneCount = SceneManager::Instance().sceneCountInBuildSettings();
    // With 10 scenes and loopAfter 4, scene 8 leads to 9, and 9 leads back to 5.
    PlayerPrefs::SetInt("reachedLevel", reached + 1 < sceneCount ? reached + 1 : loopAfter + 1);
    Show(successMenu, true);
}

// Neither stored value changes here, so the next LoadReachedLevel repeats the same level.
void GameManager::Fail() {
    platform::Haptics::PlayTransient(kHapticIntensity, kHapticSharpness);
    const int level = ShownLevelNumber();
    Quorvane::LevelFailed(level, std::to_string(level));
    Show(failMenu, true);
}

engine::Routine GameManager::SendTranstactionEvent() {
    for (;;) {
        co_await engine::WaitForSeconds(kStatisticsPeriodSeconds);
        // The step of 2 is kStatisticsPeriodSeconds in minutes, and the two must change together.
        // The total is stored and goes on across runs; a period cut short by leaving the game is
        // not counted.
        const int minute = PlayerPrefs::GetInt("minute", 0) + 2;
        PlayerPrefs::SetInt("minute", minute);
        Params parameters;
        parameters.Set("minute", minute)
            .Set("total_earn", static_cast<double>(PlayerPrefs::GetFloat("total_earn", 0)))
            .Set("total_spend", static_cast<double>(PlayerPrefs::GetFloat("total_spend", 0)))
            .Set("current_money", static_cast<double>(StoredBalance()));
        Quorvane::Event("play_transaction", ShownLevelNumber(), parameters);
    }
}

void GameManager::ActivateNextButton() { Show(nextButton, true); }

void GameManager::CloseSplash() { Show(splashScreen, false); }

void GameManager::OfferLevelMultiplier() { Show(upgradermultiplierOffer, true); }

void GameManager::EndLevlMultiplierAddToShown() {
    std::shared_ptr<IGameAds> ads = GameAds::Get();
    // Asked again at the tap, because the ad may have gone since the button was shown.
    if (!MultiplierPays() || !ads->IsRewardedVideoAvailable()) return;
    ads->ShowRewardedVideo("");
    Show(multiplierButton, false);
    Quorvane::Event("rw_tapped", ShownLevelNumber(), Params::New().Set("source", "endlevel_money_multiplier"));
    // The callback can come after this manager is gone, so it holds a Ref and tests it instead of
    // using a bare this pointer.
    const engine::Ref<GameManager> self(this);
    endLevelReward_.Subscribe(ads, [self] {
        if (self) self->EndLevelMultiplierSuccess();
    });
}

void GameManager::EndLevelMultiplierSuccess() {
    endLevelReward_.Drop();
    Quorvane::Event("rw_successful", ShownLevelNumber(), Params::New().Set("source", "endlevel_money_multiplier"));
    if (auto* car = SceneManager::Instance().FindObjectOfType<CarLevelManager>()) {
        // The player already holds the balance once, so only the rest is added: 100 with a factor
        // of 3 adds 200 and leaves 300. The factor applies to the whole balance, not just to the
        // earnings of this level.
        car->SetMoney(StoredBalance() * (endLevelMultiplier - 1));
    }
    // Success has already stored the next level, so this goes straight on to it without the next
    // button.
    LoadReachedLevel();
}

void GameManager::AddRewardedShownForUpgraderMultiplier() {
    std::shared_ptr<IGameAds> ads = GameAds::Get();
    if (!ads->IsRewardedVideoAvailable()) return;
    Quorvane::Event("rw_tapped", ShownLevelNumber(), Params::New().Set("source", "item_multiplier_offer"));
    const engine::Ref<GameManager> self(this);
    itemLevelReward_.Subscribe(ads, [self] {
        if (self) self->UpgraderMultiplierSuccess();
    });
    ads->ShowRewardedVideo("");
}

void GameManager::UpgraderMultiplierSuccess() {
    itemLevelReward_.Drop();
    Show(upgradermultiplierOffer, false);
    PlayerPrefs::SetInt("upgraderSpawnLevel", 2);
    Quorvane::Event("rw_successful", ShownLevelNumber(), Params::New().Set("source", "item_multiplier_offer"));
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        // Only level 1 items are raised; higher ones keep their level.
        if (item->level == 1) item->Upgrade();
    }
}

// Dropping the subscription means that a reward arriving after the refusal no longer upgrades the
// items.
void GameManager::UpgraderMuliplierOfferDenied() {
    itemLevelReward_.Drop();
    Show(upgradermultiplierOffer, false);
}

void GameManager::OnDestroy() {
    endLevelReward_.Drop();
    itemLevelReward_.Drop();
}

void GameManager::Deserialize(engine::SceneFields& f) {
    f.Read("successMenu", successMenu);
    f.Read("failMenu", failMenu);
    // A build index, not a number of levels: with 4, the wrap restarts at scene 5.
    f.Read("loopAfter", loopAfter);
    f.Read("upgradermultiplierOffer", upgradermultiplierOffer);
    f.Read("levelNumText", levelNumText);
    f.Read("endLevelMoneyMultpilierText", endLevelMoneyMultpilierText);
    f.Read("multiplierButton", multiplierButton);
    f.Read("endLevelMultiplier", endLevelMultiplier);
    f.Read("nextButton", nextButton);
    f.Read("splashScreen", splashScreen);
}
