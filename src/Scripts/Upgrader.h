#pragma once

#include <string>

#include "Scripts/ModelList.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"

class CarLevelManager;
class DockScript;
class GameplayController;

// A merge item: a car part of one type and level that sits in a dock, is dragged
// between docks, merges with an equal item into the next level, and raises the car's
// part when dropped on the car.
class Upgrader : public engine::Component {
public:
    enum class UpgraderType : int { none = 0, wheel = 1, nitro = 2, engine = 3, roller = 4, digger = 5, chain = 6, gun = 7 };
    enum class MoveState : int { idle = 0, dragging = 1, goingPos = 2 };

    engine::Ref<GameplayController> controller;
    float getPosSpeed = 0;            // units per second of the fly-back
    engine::Vector3 mouseOffset;      // pointer minus the item's screen point at pick-up
    engine::LayerMask mask = 0;       // the surface the item slides on
    engine::LayerMask maskForCar = 0;
    engine::Vector3 offsetToHit;      // added to the surface hit point
    UpgraderType upgraderType = UpgraderType::none;
    engine::Ref<DockScript> targetDock;     // the dock the item belongs to
    engine::Ref<Upgrader> UpgraderToUpgrade;  // merge partner under the dragged item
    int level = 1;
    engine::Ref<engine::GameObject> sphere;  // hidden at start
    engine::Ref<engine::Text> levelText;
    ModelList wheels, nitros, engines, rollers, diggers, chains, guns;  // by level
    engine::Ref<engine::GameObject> looker;   // aims the drag ray
    engine::Ref<engine::GameObject> looker2;  // aims the drop ray
    engine::Ref<CarLevelManager> carLevelManager;
    std::string typeString;     // "wheel", "nitro", "engine" or "roller"; empty otherwise
    int upgradertypeCount = 4;  // how many of the main types a drawn item may take
    MoveState moveState = MoveState::idle;

    // The enumeration name, e.g. "wheel" or "digger".
    static const char* TypeName(UpgraderType type);
    // The highest level of a type: 2 for digger and chain, 4 for the others.
    static int MaxLevel(UpgraderType type);
    // The highest level at which two items of the type still merge.
    static int MergeLimit(UpgraderType type) { return MaxLevel(type) - 1; }

    void Start() override;

    // Draws a main type for an item that has none, away from maxed car parts.
    void ChooseLevel();
    void SetLevel(int l);
    void Upgrade();
    // Sets the type and the name saved with the item.
    void SetType(UpgraderType type);
    // The fly-back to the dock; the position is not used.
    engine::Routine GetPos(engine::Vector3 pos);
    bool IsFlyingBack() const;

    void OnPointerDown(const engine::PointerEventData& data) override;
    void OnDrag(const engine::PointerEventData& data) override;
    void OnPointerUp(const engine::PointerEventData& data) override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    void Deserialize(engine::SceneFields& f) override;

private:
    const ModelList* ModelsOf(UpgraderType type) const;
    // Drops the item on the car when the ray through it meets the car and the car's
    // part is below the item's level; true when the car took it.
    bool TryDropOnCar();

    engine::RoutineHandle getPosRoutine_;
    bool modelsReported_ = false;
};
