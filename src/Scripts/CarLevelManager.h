#pragma once

#include <string>
#include <vector>

#include "Scripts/ModelList.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"

class CarPositionerScript;
class GameManager;
class GameplayController;
class MoneyVisual;
class ObstacleController;
class UpgradeVisualizer;
class WheelScript;

// The player's car: its part levels, stored under the car's own name, the models that
// show them, and the run window that their sum places on the track; and the money
// balance, earned by taps and by a one-second tick once the car has been set off.
class CarLevelManager : public engine::Component {
public:
    engine::Ref<GameManager> gM;
    ModelList nitros;  // by nitro level; each may carry a NitroController
    std::vector<engine::Ref<WheelScript>> wheels;
    ModelList rollers;        // by roller level
    ModelList engineVisuals;  // by engine level
    engine::Ref<CarPositionerScript> carPositionerScript;
    engine::Ref<GameplayController> controller;
    engine::Ref<engine::Text> wheelLevelText;
    engine::Ref<engine::Text> nitroLevelText;
    engine::Ref<engine::Text> engineLevelText;
    engine::Ref<engine::Text> rollerLevelText;
    engine::Ref<engine::GameObject> minPos;  // near end of the run window
    engine::Ref<engine::GameObject> maxPos;  // far end of the run window
    engine::Vector3 minPosfirstPos;          // minPos's local position at start
    int carLevel = 0;
    int nitroLevel = 0;
    int wheelLevel = 0;
    int engineLevel = 0;
    int rollerLevel = 0;
    int diggerLevel = 0;
    int chainLevel = 0;
    engine::Ref<engine::GameObject> fakeRope;  // shown once the roller level is above 0
    engine::Ref<UpgradeVisualizer> visualiser;
    float positionerZMultiplier = 0;  // window step scale; 0 means 1
    bool engineVisualize = false;     // whether engine models are switched
    ModelList diggers2;               // by digger level
    std::vector<engine::Ref<ObstacleController>> obstacles;  // barriers in track order
    std::vector<std::string> obstacleIds;                    // every barrier of the level

    // Money side.
    engine::Ref<engine::Text> moneyText;           // the balance
    engine::Ref<engine::GameObject> moneyUI;       // its animation replays on every change
    engine::LayerMask clickerArea = 0;             // taps landing here earn nothing
    std::string moneyvisual;                       // template of the floating text
    engine::Ref<engine::GameObject> moneyVisualparent;  // parent of the pool
    std::vector<engine::Ref<engine::GameObject>> moneySpawnPoints;
    std::vector<engine::Ref<MoneyVisual>> deactiveMoneyVisuals;  // free floating texts
    float moneyMulitplier = 1;  // the income-multiplier boost
    bool autoTap = false;       // while the auto-tap boost runs, manual taps earn nothing

    static constexpr int kMoneyVisualPoolSize = 50;

    void Start() override;
    void Update() override;

    // Changes the balance by f (a positive amount after the multiplier) and refreshes
    // every price and button.
    void SetMoney(float f);
    void CreateMoneyVisual();
    // The income tick, every second for the life of the level.
    void GetMoneyTimer();

    void SetNitroLevel(int l);
    void SetWheelLevel(int l);
    void SetDiggerlevel(int l);
    void SetChainlevel(int l);
    void SetEngineLevel(int l);
    void SetRollerLevel(int l);
    // Recomputes the run window and the item type the barriers force.
    void SetMinMax();
    void SetCarPos();

    void OnTriggerEnter(engine::Collider* other) override;

    void Deserialize(engine::SceneFields& f) override;

private:
    std::string Key(const char* suffix) const;
    void CreateMoneyVisualPool();
    bool TapEarns() const;
    void SetLabel(const engine::Ref<engine::Text>& label, int l) const;
    void Finish();

    // Out-of-range levels are reported once per list.
    bool nitrosReported_ = false;
    bool rollersReported_ = false;
    bool engineVisualsReported_ = false;
    bool diggersReported_ = false;
    // The finish completes the level once, however often the car re-enters it.
    bool finishHandled_ = false;
};
