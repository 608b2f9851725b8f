#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Scripts/IGameAds.h"
#include "engine/Object.h"
#include "engine/UI.h"

class CarLevelManager;
class DockScript;
class GameManager;
class IncomeButton;
class Upgrader;

// The level's controller: the price of the next merge item and the buy buttons, the
// purchase and placing of items on the docks, and saving the docks' items.
class GameplayController : public engine::Component {
public:
    engine::Ref<Upgrader> draggingObj;  // the one item being dragged, if any
    engine::Ref<CarLevelManager> clm;
    std::vector<engine::Ref<DockScript>> docks;  // every dock of the scene, in instance order
    engine::Ref<DockScript> firstDock;           // receives the very first item
    engine::Ref<engine::Button> spawnerButton;         // buy with money
    engine::Ref<engine::Button> spawnerButtonWithAdd;  // buy with a rewarded ad
    std::string upgraderPrefab;                        // template of a merge item
    float spawnCost = 0;
    engine::Ref<engine::Text> spawnCostText;
    engine::Ref<engine::GameObject> tutorial1;
    engine::Ref<engine::GameObject> tutorial2;
    engine::Ref<GameManager> gM;
    engine::Ref<IncomeButton> incomebtn;
    engine::Ref<engine::Text> notenouhgccost;  // price label of the ad button
    int level2OfferAfterSpawns = 0;
    float base_Value = 0;
    float increment = 0;
    float expo_ratio = 0;
    float max_cost_value = 0;
    std::string costsString;
    std::vector<float> costs;  // fixed prices of the first items, then the curve
    engine::Ref<engine::GameObject> platform;
    engine::Ref<engine::GameObject> levelCanvas;
    bool onlySpawnChain = false;
    bool onlySpawnDigger = false;

    void Start() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    // Recomputes the item price and the state of the buy buttons and the income button.
    void CheckSpawnable();
    // Appends the comma-separated numbers of s to costs.
    void ConvertStringToFloatList(const std::string& s);
    void SpawnUpgrader();
    void SpawnUpgraderWithAdd();
    void SpawnUpgraderReward();
    // Stores every item's level and type under its dock's keys and clears the docks
    // that hold nothing, saying each stored type on the console (the save points:
    // level load, finish, map, quit).
    void SaveDocks();
    // An item was placed, moved, merged, dropped on the car or removed: the docks are
    // stored, quietly, at the end of this frame's updates, so the frame that commits a
    // purchase's price or a raised part also commits the items that go with it. An item
    // created this frame is stored once it has started and so has its type.
    void MarkDocksChanged() { docksChanged_ = true; }
    void LateUpdate() override;
    // Wipes every stored preference (the SDK's and the ads' too) and starts over from
    // the first level; the items in the docks are written again by the reload.
    void Restart();
    // The SDK's in-game settings popup: vibration drives the haptics, sound the music.
    void ShowSettings();
    // Items are in the docks: the buy hint, if it shows, gives way to the drag hint.
    void ShowDragHint();
    // A dock an item can be bought into: empty, and not the home of an item that has
    // only left it for a while (dragged, or flying back), which would otherwise lose
    // its place to the purchase and be lost at the next save.
    bool IsDockFree(const DockScript& dock) const;

    void Deserialize(engine::SceneFields& f) override;

private:
    bool AnyDockEmpty() const;
    // The docks that active items belong to.
    std::vector<const DockScript*> HeldDocks() const;
    // Places one bought item; false when no dock is free. A rewarded item never copies
    // a digger or chain item.
    bool PlaceUpgrader(bool rewarded);
    Upgrader* CreateUpgraderIn(DockScript& dock);
    void CheckDockKeys() const;

    void StoreDocks(bool sayTypes);
    bool docksChanged_ = false;

    // The pending rewarded purchase; one at a time, so one shown ad grants one item.
    PendingReward reward_;
    // A rewarded ad that loads after the last price check must still bring the buy-with-ad
    // button: an idle car with no money would otherwise never check again.
    std::shared_ptr<IGameAds> ads_;
    IGameAds::Token rewardedLoadedToken_ = 0;
};
