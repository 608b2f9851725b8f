#include "Scripts/GameComponents.h"

#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/CarVisualiser.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/NitroController.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Question.h"
#include "Scripts/Rotator.h"
#include "Scripts/UpgradeVisualizer.h"
#include "Scripts/Upgrader.h"
#include "Scripts/WheelScript.h"
#include "engine/UIEvent.h"

void RegisterGameComponents(engine::ComponentRegistry& registry) {
    registry.Register<CarLevelManager>("CarLevelManager");
    registry.Register<CarPositionerScript>("CarPositionerScript");
    registry.Register<CarVisualiser>("CarVisualiser");
    registry.Register<GameManager>("GameManager");
    registry.Register<GameplayController>("GameplayController");
    registry.Register<NitroController>("NitroController");
    registry.Register<ObstacleController>("ObstacleController");
    registry.Register<Question>("Question");
    registry.Register<Rotator>("Rotator");
    registry.Register<UpgradeVisualizer>("UpgradeVisualizer");
    registry.Register<Upgrader>("Upgrader");
    registry.Register<WheelScript>("WheelScript");

    // Methods that controls and animation events of the scene files call.
    using engine::UIActions;
    UIActions::Register<CarPositionerScript>("CarPositionerScript.SetStateToMin", &CarPositionerScript::SetStateToMin);
    UIActions::Register<CarPositionerScript>("CarPositionerScript.AutoClick", &CarPositionerScript::AutoClick);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetNitroLevel", &CarLevelManager::SetNitroLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetWheelLevel", &CarLevelManager::SetWheelLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetDiggerlevel", &CarLevelManager::SetDiggerlevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetChainlevel", &CarLevelManager::SetChainlevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetEngineLevel", &CarLevelManager::SetEngineLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetRollerLevel", &CarLevelManager::SetRollerLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetMinMax", &CarLevelManager::SetMinMax);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetCarPos", &CarLevelManager::SetCarPos);
    UIActions::Register<GameManager>("GameManager.Success", &GameManager::Success);
    UIActions::Register<Question>("Question.OpenCanvas", &Question::OpenCanvas);
}
