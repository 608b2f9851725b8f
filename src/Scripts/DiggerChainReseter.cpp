/*
 * When the player enters the trigger, sets the car's digger and chain levels to zero, calls
 * Destroy on the linked obstacle, then removes the digger and chain items from the scene and marks
 * their docks empty.
 */
#include "Scripts/DiggerChainReseter.h"

#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameplayController.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Upgrader.h"
#include "engine/Collider.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void DiggerChainReseter::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr || !other->gameObject()->CompareTag("Player")) return;
    // Tested before the collider is switched off, so a trigger without an obstacle changes nothing
    // and stays armed.
    if (!obs) return;
    // It fires once.
    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
    // The tagged collider may sit on a child of the car, hence the search through its parents.
    if (auto* car = other->gameObject()->GetComponentInParent<CarLevelManager>()) {
        car->SetDiggerlevel(0);
        car->SetChainlevel(0);
    }
    obs->Destroy();
    auto& scenes = engine::SceneManager::Instance();
    for (Upgrader* item : scenes.FindObjectsOfType<Upgrader>()) {
        if (item->upgraderType != Upgrader::UpgraderType::digger && item->upgraderType != Upgrader::UpgraderType::chain) {
            continue;
        }
        if (item->targetDock) item->targetDock->isEmpty = true;
        scenes.Destroy(item->gameObject());
        if (item->controller) item->controller->MarkDocksChanged();
    }
}

void DiggerChainReseter::Deserialize(engine::SceneFields& f) { f.Read("obs", obs); }
