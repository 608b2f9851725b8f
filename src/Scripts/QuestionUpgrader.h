#pragma once

#include <memory>
#include <string>

#include "Scripts/IGameAds.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"

class CarLevelManager;

// The upgrade offer of a question-mark pickup, on its popup: one level more of a car
// part for a rewarded ad, or word that the part is at its top level. Closing it in any
// way hides the pickup, which sends the car on.
class QuestionUpgrader : public engine::Component {
public:
    engine::Ref<engine::GameObject> whenUpgradable;
    engine::Ref<engine::GameObject> whenNotUpgradable;
    std::string upgraderType;  // "nitro", "wheel", "roller" or "engine"
    engine::Ref<engine::GameObject> loadingAdUI;
    engine::Ref<engine::Button> uBtton;  // the watch button
    engine::Ref<CarLevelManager> clm;
    engine::Ref<engine::Text> previousLevel;
    engine::Ref<engine::Text> nextLevel;
    engine::Ref<engine::GameObject> parent;  // the pickup, whose hiding sends the car on

    static constexpr int kTopLevel = 4;
    static constexpr double kAdCheckSeconds = 0.5;

    // The popup opens each time the object is shown.
    void OnEnable() override;
    void OnDisable() override;

    engine::Routine CheckAd();
    // The watch button.
    void AddRewardToRewardedShownEvent();
    void GetReward();
    void AdClosed();

    void Deserialize(engine::SceneFields& f) override;

private:
    // The car's level of `upgraderType`; -1 without a car or for an unknown part.
    int PartLevel() const;
    void SetPartLevel(int level) const;
    std::string Source() const { return upgraderType + "_upgrade_popup"; }
    void Show(const engine::Ref<engine::GameObject>& object, bool visible) const;

    int offeredLevel_ = 0;
    std::shared_ptr<IGameAds> closedAds_;
    IGameAds::Token closedToken_ = 0;
    PendingReward reward_;
};
