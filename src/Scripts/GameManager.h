#pragma once

#include "Scripts/IGameAds.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"

// The level flow for the whole run: created in a start-up scene and kept across scene
// loads, it loads the stored level scene, sends the level events, counts the shown
// level number, picks the next level with a wrap after the last one, shows the success
// and fail menus, and reports play statistics every 120 s of game time.
class GameManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> successMenu;
    engine::Ref<engine::GameObject> failMenu;
    int loopAfter = 0;  // build index after which the levels start again
    engine::Ref<engine::GameObject> upgradermultiplierOffer;  // the item-level offer panel
    engine::Ref<engine::Text> levelNumText;
    engine::Ref<engine::Text> endLevelMoneyMultpilierText;
    engine::Ref<engine::GameObject> multiplierButton;
    float endLevelMultiplier = 0;
    engine::Ref<engine::GameObject> nextButton;
    engine::Ref<engine::GameObject> splashScreen;

    static constexpr int kFirstLevelScene = 3;
    static constexpr int kMapScene = 2;
    static constexpr double kStatisticsPeriodSeconds = 120;
    static constexpr double kNextButtonDelaySeconds = 3;
    static constexpr double kSplashSeconds = 1.5;

    void Awake() override;

    // Saves the docks of the scene being left and loads the stored level scene.
    void LoadReachedLevel();
    void Success();
    void Fail();
    void ActivateNextButton();
    void CloseSplash();
    // Shows the item-level offer; a starting merge item calls it.
    void OfferLevelMultiplier();
    // The end-level money multiplier: the watch button, and its reward.
    void EndLevlMultiplierAddToShown();
    void EndLevelMultiplierSuccess();
    // The item-level offer: the watch button, its reward, and the decline button.
    void AddRewardedShownForUpgraderMultiplier();
    void UpgraderMultiplierSuccess();
    void UpgraderMuliplierOfferDenied();

    void Deserialize(engine::SceneFields& f) override;
    void OnDestroy() override;

private:
    engine::Routine SendTranstactionEvent();
    // The stored level scene, or the first scene after the wrap when the stored index is
    // not a level scene of this build.
    int ReachedLevelScene() const;
    static void SaveDocksOfScene();
    // A factor of 1 or less would give nothing or take money: no offer then.
    bool MultiplierPays() const { return endLevelMultiplier > 1; }

    PendingReward endLevelReward_;
    PendingReward itemLevelReward_;
};
