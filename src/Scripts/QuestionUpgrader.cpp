/*
 * Fills the popup from the car's current part level each time it is enabled, and offers either the
 * next level or none. The watch button subscribes GetReward and shows the ad. The reward raises
 * the part, and both the reward and the ad's closing hide `parent`. Disabling the popup drops the
 * waiting reward and the closed handler, so each opening subscribes anew.
 */
#include "Scripts/QuestionUpgrader.h"

#include <algorithm>

#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/StoredProgress.h"
#include "engine/Console.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

void QuestionUpgrader::OnEnable() {
    clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    const int level = PartLevel();
    // With a top level of 4, levels 0 to 3 can be offered (3 offers 4); level 4 and the -1 of
    // PartLevel show the other panel. Only -1 is logged, as a part at the top is a normal case.
    if (level < 0 || level > kTopLevel - 1) {
        if (level < 0) engine::Console::Error(name() + ": no car part '" + upgraderType + "' to offer");
        Show(whenNotUpgradable, true);
        Show(whenUpgradable, false);
    } else {
        offeredLevel_ = level + 1;
        if (previousLevel) previousLevel->text = "lv." + std::to_string(level);
        if (nextLevel) nextLevel->text = "lv." + std::to_string(offeredLevel_);
        Show(whenNotUpgradable, false);
        Show(whenUpgradable, true);
        StartCoroutine(CheckAd());
    }
    // The instance is kept so that OnDisable removes the handler from the same object that took
    // it.
    closedAds_ = GameAds::Get();
    const engine::Ref<QuestionUpgrader> self(this);
    closedToken_ = closedAds_->AddHandler(GameAdsEvent::RewardedClosed, [self] {
        if (self) self->AdClosed();
    });
}

void QuestionUpgrader::OnDisable() {
    reward_.Drop();
    if (closedAds_ && closedToken_ != 0) closedAds_->RemoveHandler(GameAdsEvent::RewardedClosed, closedToken_);
    // Zero marks that no handler is registered, so another call removes nothing.
    closedToken_ = 0;
    closedAds_.reset();
}

// Checks at once, then every half second, and ends at the first available ad. OnEnable starts it
// only when there is a level to offer.
engine::Routine QuestionUpgrader::CheckAd() {
    for (;;) {
        const bool available = GameAds::Get()->IsRewardedVideoAvailable();
        Show(loadingAdUI, !available);
        if (uBtton) uBtton->interactable = available;
        if (available) co_return;
        co_await engine::WaitForSeconds(kAdCheckSeconds);
    }
}

void QuestionUpgrader::AddRewardToRewardedShownEvent() {
    std::shared_ptr<IGameAds> ads = GameAds::Get();
    const engine::Ref<QuestionUpgrader> self(this);
    // Subscribed before the ad is shown, so a reward raised during the show call is not missed.
    reward_.Subscribe(ads, [self] {
        if (self) self->GetReward();
    });
    ads->ShowRewardedVideo("");
    Quorvane::Event("rw_tapped", ShownLevelNumber(), Params::New().Set("source", Source()));
}

void QuestionUpgrader::GetReward() {
    // The offer was one level above the level read when the popup opened; a part raised
    // while it was open keeps its higher level.
    const int current = PartLevel();
    const int target = std::max(current, std::min(offeredLevel_, kTopLevel));
    // Offered 3, a part still at 2 goes to 3, while one raised to 4 meanwhile gives target 4 and
    // is left alone. The test for a negative level also keeps SetPartLevel from running without a
    // car.
    if (current >= 0 && target > current) SetPartLevel(target);
    Quorvane::Event("rw_successful", ShownLevelNumber(), Params::New().Set("source", Source()));
    reward_.Drop();
    Show(parent, false);
}

void QuestionUpgrader::AdClosed() { Show(parent, false); }

int QuestionUpgrader::PartLevel() const {
    if (!clm) return -1;
    if (upgraderType == "nitro") return clm->nitroLevel;
    if (upgraderType == "wheel") return clm->wheelLevel;
    if (upgraderType == "roller") return clm->rollerLevel;
    if (upgraderType == "engine") return clm->engineLevel;
    return -1;
}

// Needs `clm` to be set, which the caller checks through PartLevel.
void QuestionUpgrader::SetPartLevel(int level) const {
    if (upgraderType == "nitro") clm->SetNitroLevel(level);
    if (upgraderType == "wheel") clm->SetWheelLevel(level);
    if (upgraderType == "roller") clm->SetRollerLevel(level);
    if (upgraderType == "engine") clm->SetEngineLevel(level);
}

void QuestionUpgrader::Show(const engine::Ref<engine::GameObject>& object, bool visible) const {
    if (object) object->SetActive(visible);
}

void QuestionUpgrader::Deserialize(engine::SceneFields& f) {
    f.Read("whenUpgradable", whenUpgradable);
    f.Read("whenNotUpgradable", whenNotUpgradable);
    f.Read("upgraderType", upgraderType);
    f.Read("loadingAdUI", loadingAdUI);
    f.Read("uBtton", uBtton);
    f.Read("previousLevel", previousLevel);
    f.Read("nextLevel", nextLevel);
    f.Read("parent", parent);
}
