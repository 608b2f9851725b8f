/*
 * Fills two lookup tables keyed by text: component classes under the type names that scene files
 * use, and methods under "Class.Method" names for controls and animation events. The strings, not
 * the C++ names, are what scene data refers to, so a class or method can be renamed in code as
 * long as its string stays. The effect classes are added through RegisterEffectComponents.
 */
#include "Scripts/GameComponents.h"

#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/CarVisualiser.h"
#include "Scripts/CloseB.h"
#include "Scripts/DockScript.h"
#include "Scripts/EffectComponents.h"
#include "Scripts/AddMng.h"
#include "Scripts/AutoTapButton.h"
#include "Scripts/FacebookSendEvnt.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/IncomeButton.h"
#include "Scripts/MapButton.h"
#include "Scripts/MapSceneCam.h"
#include "Scripts/MoneyMultiplierRewarButton.h"
#include "Scripts/MoneyVisual.h"
#include "Scripts/NitroController.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Question.h"
#include "Scripts/QuestionUpgrader.h"
#include "Scripts/Rotator.h"
#include "Scripts/Sliderui.h"
#include "Scripts/UpgradeVisualizer.h"
#include "Scripts/Upgrader.h"
#include "Scripts/WheelScript.h"
// Track obstacles and pickups.
#include "Scripts/BallWall.h"
#include "Scripts/Bomb.h"
#include "Scripts/Bomber.h"
#include "Scripts/DiggerChainReseter.h"
#include "Scripts/DiggerCollide.h"
#include "Scripts/DustDestroy.h"
#include "Scripts/Firee.h"
#include "Scripts/StonePart.h"
// Rivals.
#include "Scripts/BotCar.h"
#include "Scripts/FakePlayer.h"
#include "Scripts/FakePlayerss.h"
#include "Scripts/FakeRope.h"
#include "Scripts/FakeRopeBot.h"
#include "Scripts/HighScoreLine.h"
#include "engine/UIEvent.h"

// A new component needs its header included above and a Register line here; a method that a
// control calls also needs a UIActions line. The headers cannot be replaced by forward
// declarations, because taking the address of a member function needs the complete class.
void RegisterGameComponents(engine::ComponentRegistry& registry) {
    // The compiler cannot compare the string with the class in the angle brackets, so a slip in
    // either one still builds. Check both when copying a line.
    registry.Register<CarLevelManager>("CarLevelManager");
    registry.Register<CarPositionerScript>("CarPositionerScript");
    registry.Register<CarVisualiser>("CarVisualiser");
    registry.Register<DockScript>("DockScript");
    registry.Register<GameManager>("GameManager");
    registry.Register<AddMng>("AddMng");
    registry.Register<FacebookSendEvnt>("FacebookSendEvnt");
    registry.Register<MapSceneCam>("MapSceneCam");
    registry.Register<MapButton>("MapButton");
    registry.Register<CloseB>("CloseB");
    registry.Register<GameplayController>("GameplayController");
    registry.Register<IncomeButton>("IncomeButton");
    registry.Register<MoneyVisual>("MoneyVisual");
    registry.Register<NitroController>("NitroController");
    registry.Register<ObstacleController>("ObstacleController");
    registry.Register<Question>("Question");
    registry.Register<QuestionUpgrader>("QuestionUpgrader");
    registry.Register<AutoTapButton>("AutoTapButton");
    // The spelling is part of the key. Correcting it here alone would break the match with scenes
    // that use this name.
    registry.Register<MoneyMultiplierRewarButton>("MoneyMultiplierRewarButton");
    registry.Register<Sliderui>("Sliderui");
    registry.Register<Rotator>("Rotator");
    registry.Register<UpgradeVisualizer>("UpgradeVisualizer");
    registry.Register<Upgrader>("Upgrader");
    registry.Register<WheelScript>("WheelScript");
    // Track obstacles and pickups.
    registry.Register<BallWall>("BallWall");
    registry.Register<Bomb>("Bomb");
    registry.Register<Bomber>("Bomber");
    registry.Register<DiggerChainReseter>("DiggerChainReseter");
    registry.Register<DiggerCollide>("DiggerCollide");
    registry.Register<DustDestroy>("DustDestroy");
    registry.Register<Firee>("Firee");
    registry.Register<StonePart>("StonePart");
    // Rivals.
    registry.Register<BotCar>("BotCar");
    registry.Register<FakePlayer>("FakePlayer");
    // This is the switch for the whole group, while FakePlayer above is a single rival. The two
    // keys differ only in their last letters.
    registry.Register<FakePlayerss>("FakePlayerss");
    registry.Register<FakeRope>("FakeRope");
    // Registered apart from its base class because the overrides matter: a bot car entered as
    // FakeRope would look up the player's car in Start instead of keeping the one its scene fields
    // name.
    registry.Register<FakeRopeBot>("FakeRopeBot");
    registry.Register<HighScoreLine>("HighScoreLine");
    RegisterEffectComponents(registry);

    // Methods that controls and animation events of the scene files call.
    using engine::UIActions;
    // Each entry pairs a name with a member function pointer, which carries no object. The entry
    // therefore says what to call, not on which component.
    UIActions::Register<CarPositionerScript>("CarPositionerScript.SetStateToMin", &CarPositionerScript::SetStateToMin);
    UIActions::Register<CarPositionerScript>("CarPositionerScript.AutoClick", &CarPositionerScript::AutoClick);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetNitroLevel", &CarLevelManager::SetNitroLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetWheelLevel", &CarLevelManager::SetWheelLevel);
    // The lower-case "level" here and in SetChainlevel differs from the neighbouring entries, and
    // the keys repeat it exactly.
    UIActions::Register<CarLevelManager>("CarLevelManager.SetDiggerlevel", &CarLevelManager::SetDiggerlevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetChainlevel", &CarLevelManager::SetChainlevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetEngineLevel", &CarLevelManager::SetEngineLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetRollerLevel", &CarLevelManager::SetRollerLevel);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetMinMax", &CarLevelManager::SetMinMax);
    UIActions::Register<CarLevelManager>("CarLevelManager.SetCarPos", &CarLevelManager::SetCarPos);
    UIActions::Register<CarLevelManager>("CarLevelManager.CreateMoneyVisual", &CarLevelManager::CreateMoneyVisual);
    // Code calls this same method with a signed change, such as minus the price of a bought item,
    // and not with a new total. A value bound to it in a scene has the same meaning.
    UIActions::Register<CarLevelManager>("CarLevelManager.SetMoney", &CarLevelManager::SetMoney);
    // Every call moves the stored level on by one, so whatever is bound to it has to fire once per
    // finished level.
    UIActions::Register<GameManager>("GameManager.Success", &GameManager::Success);
    UIActions::Register<GameManager>("GameManager.OfferLevelMultiplier", &GameManager::OfferLevelMultiplier);
    UIActions::Register<GameManager>("GameManager.LoadReachedLevel", &GameManager::LoadReachedLevel);
    UIActions::Register<GameManager>("GameManager.Fail", &GameManager::Fail);
    UIActions::Register<GameManager>("GameManager.EndLevlMultiplierAddToShown", &GameManager::EndLevlMultiplierAddToShown);
    // This entry, OfferLevelMultiplier and UpgraderMuliplierOfferDenied serve one panel: open,
    // watch, decline. UpgraderMultiplierSuccess and EndLevelMultiplierSuccess have no entry
    // because they run from the ad callbacks; a button bound to them would pay without an ad.
    UIActions::Register<GameManager>("GameManager.AddRewardedShownForUpgraderMultiplier",
                                     &GameManager::AddRewardedShownForUpgraderMultiplier);
    UIActions::Register<GameManager>("GameManager.UpgraderMuliplierOfferDenied",
                                     &GameManager::UpgraderMuliplierOfferDenied);
    UIActions::Register<AddMng>("AddMng.ShowRewardedAdd", &AddMng::ShowRewardedAdd);
    // Restart deletes all stored preferences, not just the level, before it loads again.
    UIActions::Register<GameplayController>("GameplayController.Restart", &GameplayController::Restart);
    UIActions::Register<GameplayController>("GameplayController.ShowSettings", &GameplayController::ShowSettings);
    UIActions::Register<MapButton>("MapButton.loadMapScene", &MapButton::loadMapScene);
    UIActions::Register<MapSceneCam>("MapSceneCam.SetTarget", &MapSceneCam::SetTarget);
    UIActions::Register<MapSceneCam>("MapSceneCam.TargetUp", &MapSceneCam::TargetUp);
    UIActions::Register<MapSceneCam>("MapSceneCam.TargetDown", &MapSceneCam::TargetDown);
    UIActions::Register<MapSceneCam>("MapSceneCam.LoadLevel", &MapSceneCam::LoadLevel);
    UIActions::Register<CloseB>("CloseB.Close", &CloseB::Close);
    // SpawnUpgrader charges the balance and places the item at once. SpawnUpgraderWithAdd charges
    // nothing and places the item only when the reward arrives.
    UIActions::Register<GameplayController>("GameplayController.SpawnUpgrader", &GameplayController::SpawnUpgrader);
    UIActions::Register<GameplayController>("GameplayController.SpawnUpgraderWithAdd",
                                            &GameplayController::SpawnUpgraderWithAdd);
    UIActions::Register<GameplayController>("GameplayController.SaveDocks", &GameplayController::SaveDocks);
    UIActions::Register<IncomeButton>("IncomeButton.SetIncome", &IncomeButton::SetIncome);
    UIActions::Register<MoneyVisual>("MoneyVisual.Disable", &MoneyVisual::Disable);
    UIActions::Register<UpgradeVisualizer>("UpgradeVisualizer.GetUp", &UpgradeVisualizer::GetUp);
    UIActions::Register<Question>("Question.OpenCanvas", &Question::OpenCanvas);
    UIActions::Register<Question>("Question.NoThanks", &Question::NoThanks);
    UIActions::Register<QuestionUpgrader>("QuestionUpgrader.AddRewardToRewardedShownEvent",
                                          &QuestionUpgrader::AddRewardToRewardedShownEvent);
    // Two classes have a method of this name. The class prefix in the key is what keeps this entry
    // and the next one apart.
    UIActions::Register<AutoTapButton>("AutoTapButton.AddEventToSuccessReward", &AutoTapButton::AddEventToSuccessReward);
    UIActions::Register<MoneyMultiplierRewarButton>("MoneyMultiplierRewarButton.AddEventToSuccessReward",
                                                    &MoneyMultiplierRewarButton::AddEventToSuccessReward);
}
