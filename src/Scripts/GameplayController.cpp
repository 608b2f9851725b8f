/*
 * Sells and places the items of a level and keeps the docks stored. Start reads the price settings
 * and finds the docks, CheckSpawnable turns "SpawnNumber" into the next price and sets the
 * buttons, and both the paid and the ad purchase go through PlaceUpgrader. That raises the count
 * and marks the docks changed, and LateUpdate stores them once the items have started. A dock is
 * free only if it reads empty and no item names it as its target. CheckSpawnable has to follow
 * changes of count, balance or docks, because spawnCost and the buttons are only as fresh as its
 * last run.
 */
#include "Scripts/GameplayController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/IncomeButton.h"
#include "Scripts/Money.h"
#include "Scripts/Upgrader.h"
#include "Scripts/StoredProgress.h"
#include "engine/Console.h"
#include "engine/Parse.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "platform/Haptics.h"

using engine::PlayerPrefs;
using engine::SceneManager;

namespace {

constexpr float kDefaultMaxCost = 1.0e14f;
constexpr float kDefaultBaseValue = 1;
constexpr float kDefaultIncrement = 215;
constexpr float kDefaultExpoRatio = 10;


// Zero stands for "not set", so remote configuration cannot turn a value off with it: an increment
// of 0 becomes 215.
float OrDefault(float value, float fallback) { return value == 0 ? fallback : value; }

// When a rewarded spawn looks for an item to copy, an item of these two types does not replace the
// candidate already found.
bool IsBarrierPart(Upgrader::UpgraderType type) {
    return type == Upgrader::UpgraderType::digger || type == Upgrader::UpgraderType::chain;
}

}  // namespace

void GameplayController::Start() {
    auto& remote = RemoteConfig::GetInstance();
    max_cost_value = OrDefault(remote.GetFloat("max_cost_value", 0), kDefaultMaxCost);
    costsString = remote.Get("costs", "0");
    // The default "0" becomes a list of one price, so without remote costs the first item is free
    // and the later ones follow the formula in CheckSpawnable.
    ConvertStringToFloatList(costsString);
    base_Value = OrDefault(remote.GetFloat("base_value", 0), kDefaultBaseValue);
    increment = OrDefault(remote.GetFloat("increment", 0), kDefaultIncrement);
    expo_ratio = OrDefault(remote.GetFloat("expo_ratio", 0), kDefaultExpoRatio);
    level2OfferAfterSpawns = remote.GetInt("level_2_offer_after_spawns", 0);
    auto& scenes = SceneManager::Instance();
    gM = scenes.FindObjectOfType<GameManager>();
    clm = scenes.FindObjectOfType<CarLevelManager>();
    docks.clear();
    for (DockScript* dock : scenes.FindObjectsOfType<DockScript>()) docks.emplace_back(dock);
    CheckDockKeys();
    ads_ = GameAds::Get();
    const engine::Ref<GameplayController> self(this);
    // Which spawn button is shown depends on an ad being available, so the buttons are worked out
    // again when one loads. The token is kept for OnDestroy to remove the handler.
    rewardedLoadedToken_ = ads_->AddHandler(GameAdsEvent::RewardedLoaded, [self] {
        if (self) self->CheckSpawnable();
    });
    // Comes after the prices and docks are filled in: with an empty dock list it would show
    // "FULL".
    CheckSpawnable();
    engine::Console::Log("Game_Started");
}

void GameplayController::CheckDockKeys() const {
    // Two docks sharing a key would overwrite each other's saved item.
    std::set<std::string> seen;
    for (const auto& dock : docks) {
        if (!dock) continue;
        // Both keys of a dock go into the same set as those of the other docks, so a dock whose
        // own two keys are equal is reported as well. The check only logs; the level still starts.
        for (const std::string* key : {&dock->dockNumber, &dock->dockNumber2}) {
            if (!seen.insert(*key).second) {
                engine::Console::Error(fmt::format("{}: the dock key '{}' of '{}' is used twice", name(), *key,
                                                   dock->name()));
            }
        }
    }
}

void GameplayController::OnDestroy() {
    reward_.Drop();
    // A token of 0 means that no handler is registered. Removal goes through the stored ads_
    // pointer, so it reaches the same service that Start subscribed to.
    if (ads_ && rewardedLoadedToken_ != 0) ads_->RemoveHandler(GameAdsEvent::RewardedLoaded, rewardedLoadedToken_);
    rewardedLoadedToken_ = 0;
    ads_.reset();
}

void GameplayController::OnApplicationQuit() { SaveDocks(); }

// The order matters for what survives: LoadReachedLevel saves the docks of the current scene after
// the wipe, so the items stay while "SpawnNumber" and the level go back to their defaults.
void GameplayController::Restart() {
    PlayerPrefs::DeleteAll();
    if (gM) gM->LoadReachedLevel();
}

void GameplayController::ShowSettings() {
    Quorvane::ShowInGameSettingsPopup([](bool isOn) { platform::Haptics::SetHapticsActive(isOn); },
                                      [](bool /*isOn*/) {
                                          // The popup stored the flag; the music follows it.
                                          if (AudioManager::Instance != nullptr) {
                                              AudioManager::Instance->ApplySoundSetting();
                                          }
                                      });
}

void GameplayController::ConvertStringToFloatList(const std::string& s) {
    // Remote values are written with "." as the decimal point whatever the device's
    // language; a piece that is not a price (not a number, not finite, below 0) counts
    // as a free item rather than stopping the level from starting: NaN would make the
    // item unbuyable and a negative price would pay the player.
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = s.find(',', begin);
        // After the last comma the rest of the text is one piece, so a string without commas gives
        // a single price.
        const std::string piece = s.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        std::optional<float> value = engine::ParseFloat(piece);
        if (value && !(std::isfinite(*value) && *value >= 0)) value.reset();
        if (!value) {
            engine::Console::Error(fmt::format("{}: the cost '{}' in \"costs\" is not a number; it counts as 0", name(),
                                               piece));
        }
        // A bad piece still takes its place, because the list is indexed by spawn count:
        // "10,abc,30" gives 10, 0, 30. Skipping it would move the later prices one item forward.
        costs.push_back(value.value_or(0.0f));
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
}

// A dock can read empty while an item being dragged still belongs to it, so ownership is taken
// from the items themselves. The list is a snapshot of pointers it does not own; build it again
// after items have been added or moved.
std::vector<const DockScript*> GameplayController::HeldDocks() const {
    std::vector<const DockScript*> held;
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        if (item->targetDock) held.push_back(item->targetDock.get());
    }
    return held;
}

bool GameplayController::IsDockFree(const DockScript& dock) const {
    if (!dock.isEmpty) return false;
    const std::vector<const DockScript*> held = HeldDocks();
    return std::find(held.begin(), held.end(), &dock) == held.end();
}

// The list of held docks is built once for the whole loop. Calling IsDockFree for each dock would
// search the scene for items every time.
bool GameplayController::AnyDockEmpty() const {
    const std::vector<const DockScript*> held = HeldDocks();
    for (const auto& dock : docks) {
        if (dock && dock->isEmpty && std::find(held.begin(), held.end(), dock.get()) == held.end()) return true;
    }
    return false;
}

// Moves the tutorial on one step. Later calls do nothing, since the first hint is inactive by
// then.
void GameplayController::ShowDragHint() {
    if (tutorial1 && tutorial1->activeSelf()) {
        tutorial1->SetActive(false);
        if (tutorial2) tutorial2->SetActive(true);
    }
}

// Starts from the paid button and swaps in the ad button only if there is a free dock, too little
// money and an available ad. Beyond the display it sets spawnCost, which SpawnUpgrader charges.
void GameplayController::CheckSpawnable() {
    if (spawnerButton) spawnerButton->gameObject()->SetActive(true);
    if (spawnerButtonWithAdd) spawnerButtonWithAdd->gameObject()->SetActive(false);

    const int n = PlayerPrefs::GetInt("SpawnNumber", 0);
    float price = 0;
    // The count of items spawned so far is the index of the next price, so the first item uses
    // entry 0. A negative count or one past the end of the list takes the formula.
    if (n >= 0 && static_cast<std::size_t>(n) < costs.size()) {
        price = costs[static_cast<std::size_t>(n)];
    } else {
        // Taken wide: squaring a large count must not overflow.
        const std::int64_t wide = n;
        const std::int64_t triangle = (wide + wide * wide) / 2;
        // With the default values and 4 items spawned, the triangle is (4 + 16) / 2 = 10 and the
        // price 1 + 215 * 4 + 10 * 10 = 961.
        price = base_Value + increment * static_cast<float>(n) + expo_ratio * static_cast<float>(triangle);
    }
    // The cap holds for listed prices as well as computed ones.
    if (price > max_cost_value) price = max_cost_value;
    spawnCost = price;

    if (price != 0) {
        if (spawnCostText) spawnCostText->text = FormatMoney(price);
    } else {
        if (spawnCostText) spawnCostText->text = "Free";
        if (spawnerButton) spawnerButton->interactable = true;
    }

    // Runs after the price text is set because full docks have the last word: even a free item
    // then shows "FULL" and cannot be bought.
    if (AnyDockEmpty()) {
        if (price <= StoredBalance()) {
            if (spawnerButton) spawnerButton->interactable = true;
        } else {
            if (spawnerButton) spawnerButton->interactable = false;
            // With no ad to offer, the paid button stays visible but disabled, still showing the
            // price.
            if (GameAds::Get()->IsRewardedVideoAvailable()) {
                if (spawnerButton) spawnerButton->gameObject()->SetActive(false);
                if (spawnerButtonWithAdd) spawnerButtonWithAdd->gameObject()->SetActive(true);
            }
            if (notenouhgccost) notenouhgccost->text = FormatMoney(price);
        }
    } else {
        if (spawnerButton) spawnerButton->interactable = false;
        if (spawnCostText) spawnCostText->text = "FULL";
    }

    if (incomebtn) incomebtn->CheckUpgradable();
}

void GameplayController::SpawnUpgrader() {
    if (AudioManager::Instance != nullptr) AudioManager::Instance->PlayButtonClicked();
    // A purchase that cannot place an item, or cannot be paid, must not charge.
    if (!clm || !AnyDockEmpty() || spawnCost > StoredBalance()) {
        CheckSpawnable();
        return;
    }
    const float price = spawnCost;
    // SetMoney takes a change, so the price goes in negative. The charge comes before the
    // placement, which is why the guard above has already made sure of a free dock.
    clm->SetMoney(-price);
    PlayerPrefs::SetFloat("total_spend",
                          static_cast<float>(static_cast<double>(PlayerPrefs::GetFloat("total_spend", 0)) + price));
    // The amount is reported as negative, and the balance is read after the charge.
    Quorvane::Transaction("money", ShownLevelNumber(), TruncateToInt64(-price), TruncateToInt64(StoredBalance()), "get_new_item");
    PlaceUpgrader(false);
    CheckSpawnable();
}

void GameplayController::SpawnUpgraderWithAdd() {
    std::shared_ptr<IGameAds> ads = GameAds::Get();
    ads->ShowRewardedVideo("");
    // Tapped again before the ad showed: the reward is already waiting for it, and a
    // second subscription would grant two items for one ad.
    const engine::Ref<GameplayController> self(this);
    reward_.Subscribe(ads, [self] {
        if (self) self->SpawnUpgraderReward();
    });
    Quorvane::Event("rw_tapped", ShownLevelNumber(), Params::New().Set("source", "get_item"));
}

// The ad has paid for the item, so neither the balance nor "total_spend" changes, but the spawn
// still counts and raises the next price.
void GameplayController::SpawnUpgraderReward() {
    Quorvane::Event("rw_successful", ShownLevelNumber(), Params::New().Set("source", "get_item"));
    PlaceUpgrader(true);
    CheckSpawnable();
    reward_.Drop();
}

// Returns null on failure with the dock untouched, so it stays free and the caller does not count
// a spawn. On success the item is a child of the dock, placed at its position.
Upgrader* GameplayController::CreateUpgraderIn(DockScript& dock) {
    engine::Transform* dockT = dock.transform();
    engine::GameObject* go = SceneManager::Instance().Instantiate(upgraderPrefab, dockT);
    if (go == nullptr) return nullptr;  // the template is missing or refused, and that was logged
    go->transform()->SetPosition(dockT->position());
    auto* item = go->GetComponent<Upgrader>();
    if (item == nullptr) {
        engine::Console::Error(name() + ": the template '" + upgraderPrefab + "' has no Upgrader");
        SceneManager::Instance().Destroy(go);
        return nullptr;
    }
    // Set together with targetDock below, so both tests for a free dock see it as taken from now
    // on.
    dock.isEmpty = false;
    go->transform()->SetLocalEulerAngles({25, 0, 0});
    item->targetDock = &dock;
    return item;
}

// Three cases: the last free dock gets a copy, the very first item prefers firstDock, and any
// other goes to a random free dock. The result is false, with count and docks unchanged, if there
// was no room or the item could not be created.
bool GameplayController::PlaceUpgrader(bool rewarded) {
    ShowDragHint();
    std::vector<DockScript*> empty;
    const std::vector<const DockScript*> held = HeldDocks();
    for (const auto& dock : docks) {
        if (dock && dock->isEmpty && std::find(held.begin(), held.end(), dock.get()) == held.end()) {
            empty.push_back(dock.get());
        }
    }
    if (empty.empty()) {
        if (spawnerButton) spawnerButton->interactable = false;
        return false;
    }

    Upgrader* placed = nullptr;
    if (empty.size() == 1) {
        // The last free dock gets a copy of the lowest item, the latest one among equals.
        Upgrader* candidate = nullptr;
        // The "<=" lets a later item replace an equal one: among levels 2, 1, 1 on a paid spawn,
        // the third is copied.
        for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
            if (candidate == nullptr) {
                candidate = item;
            } else if (item->level <= candidate->level && !(rewarded && IsBarrierPart(item->upgraderType))) {
                candidate = item;
            }
        }
        if (candidate != nullptr) {
            const int copiedLevel = candidate->level;
            const Upgrader::UpgraderType copiedType = candidate->upgraderType;
            placed = CreateUpgraderIn(*empty.front());
            if (placed != nullptr) {
                placed->level = copiedLevel;
                placed->SetType(copiedType);
            }
            if (placed != nullptr) {
                PlayerPrefs::SetInt("SpawnNumber", PlayerPrefs::GetInt("SpawnNumber", 0) + 1);
                MarkDocksChanged();
            }
            return placed != nullptr;
        }
        // Nothing to copy: the dock takes a new item like any other.
    }

    if (PlayerPrefs::GetInt("SpawnNumber", 0) <= 0) {
        // The very first item goes to the first dock, unless that dock is taken (after a
        // restart the count is 0 while the docks keep their items).
        DockScript* dock = firstDock && IsDockFree(*firstDock)
                               ? firstDock.get()
                               : empty[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(empty.size())))];
        placed = CreateUpgraderIn(*dock);
    } else {
        DockScript* dock = empty[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(empty.size())))];
        placed = CreateUpgraderIn(*dock);
        if (placed != nullptr) {
            // If both flags are set, chain wins because it is applied last. Neither flag affects a
            // copied item or the very first one.
            if (onlySpawnDigger) placed->SetType(Upgrader::UpgraderType::digger);
            if (onlySpawnChain) placed->SetType(Upgrader::UpgraderType::chain);
        }
    }
    // Counted before the item starts, so only the very first item is forced to nitro.
    if (placed != nullptr) {
        PlayerPrefs::SetInt("SpawnNumber", PlayerPrefs::GetInt("SpawnNumber", 0) + 1);
        MarkDocksChanged();
    }
    return placed != nullptr;
}

// Stores at once, without waiting for items to start, since its callers are about to quit or leave
// the scene. Clearing the flag spares LateUpdate a second save.
void GameplayController::SaveDocks() {
    StoreDocks(true);
    docksChanged_ = false;
}

void GameplayController::LateUpdate() {
    if (!docksChanged_) return;
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        // Leaving with docksChanged_ still set is what brings the check back next frame; one item
        // that has not started holds up the save of all docks.
        if (!item->started()) return;  // its type is drawn when it starts: next frame
    }
    docksChanged_ = false;
    StoreDocks(false);
}

// Works in two passes: first each item is saved to the dock it names, then the docks that read
// empty and belong to no item are stored as empty. Reversing them would lose the list of held
// docks that the second pass needs.
void GameplayController::StoreDocks(bool sayTypes) {
    std::vector<DockScript*> held;
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        if (!item->targetDock) continue;
        item->targetDock->SaveUpgrader(*item, sayTypes);
        held.push_back(item->targetDock.get());
    }
    // A dragged or returning item has left its dock's trigger, so the dock reads
    // empty; it still belongs to the item and keeps what was just saved for it.
    for (const auto& dock : docks) {
        // A dock that reads occupied although no item names it keeps its stored contents.
        if (!dock || !dock->isEmpty) continue;
        if (std::find(held.begin(), held.end(), dock.get()) != held.end()) continue;
        dock->SaveEmpty();
    }
}

void GameplayController::Deserialize(engine::SceneFields& f) {
    f.Read("firstDock", firstDock);
    f.Read("spawnerButton", spawnerButton);
    f.Read("spawnerButtonWithAdd", spawnerButtonWithAdd);
    // The template's name, which CreateUpgraderIn hands to Instantiate for each new item. Prices
    // are not scene fields; Start takes them from remote configuration.
    f.Read("upgraderPrefab", upgraderPrefab);
    f.Read("spawnCostText", spawnCostText);
    f.Read("tutorial1", tutorial1);
    f.Read("tutorial2", tutorial2);
    f.Read("incomebtn", incomebtn);
    f.Read("notenouhgccost", notenouhgccost);
    f.Read("platform", platform);
    f.Read("levelCanvas", levelCanvas);
    f.Read("onlySpawnChain", onlySpawnChain);
    f.Read("onlySpawnDigger", onlySpawnDigger);
}
