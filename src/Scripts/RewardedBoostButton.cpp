/*
 * Drives a button that trades a rewarded ad for a timed boost. SetUp starts a poll and a loaded
 * handler, which both enable the button only while Running() is false. RequestReward ties the
 * subclass's OnSuccess to the ad, and the subclass calls RewardGranted from there to settle the
 * request. OnDestroy drops whatever is still subscribed.
 */
#include "Scripts/RewardedBoostButton.h"

#include <fmt/format.h>

#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/StoredProgress.h"
#include "engine/SceneManager.h"

void RewardedBoostButton::SetUp() {
    if (!clm) clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    if (durationtext) durationtext->text = "(" + fmt::format("{}", duration) + "sc)";
    HideSlider();
    SetInteractable(false);
    StartCoroutine(CheckRewardedReady(checkTime));
    loadedAds_ = GameAds::Get();
    const engine::Ref<RewardedBoostButton> self(this);
    onRewardedVideoLoaded = loadedAds_->AddHandler(GameAdsEvent::RewardedLoaded, [self] {
        if (self) self->OnRewardReady();
    });
}

// The wait comes before the check, so after SetUp the button stays off for a full period, 2
// seconds by default, unless the loaded event enables it sooner.
engine::Routine RewardedBoostButton::CheckRewardedReady(float f) {
    // A period of no length would poll in a loop inside one frame.
    const double period = f > 0 ? f : 0;
    for (;;) {
        if (period > 0) {
            co_await engine::WaitForSeconds(period);
        } else {
            co_await engine::NextFrame{};
        }
        const bool available = GameAds::Get()->IsRewardedVideoAvailable();
        if (!available) {
            // A missing ad disables the button in either state; an ad that is there while the
            // boost runs leaves it as it is.
            SetInteractable(false);
        } else if (!Running()) {
            SetInteractable(true);
        }
    }
}

void RewardedBoostButton::OnRewardReady() {
    if (!Running()) SetInteractable(true);
}

void RewardedBoostButton::RequestReward(const char* source) {
    Quorvane::Event("rw_tapped", ShownLevelNumber(), Params::New().Set("source", source));
    std::shared_ptr<IGameAds> ads = GameAds::Get();
    const engine::Ref<RewardedBoostButton> self(this);
    // OnSuccess must be waiting before the ad is shown, or a reward raised during that call would
    // be lost.
    reward_.Subscribe(ads, [self] {
        if (self) self->OnSuccess();
    });
    ads->ShowRewardedVideo("");
}

void RewardedBoostButton::RewardGranted(const char* source) {
    reward_.Drop();
    Quorvane::Event("rw_successful", ShownLevelNumber(), Params::New().Set("source", source));
}

void RewardedBoostButton::SetInteractable(bool on) const {
    if (auto* button = GetComponent<engine::Button>()) button->interactable = on;
}

void RewardedBoostButton::HideSlider() const {
    if (slider) slider->SetActive(false);
}

void RewardedBoostButton::OnDestroy() {
    reward_.Drop();
    // Removal goes to the instance SetUp registered with; a zero token means SetUp never
    // registered or the handler is already removed.
    if (loadedAds_ && onRewardedVideoLoaded != 0) loadedAds_->RemoveHandler(GameAdsEvent::RewardedLoaded, onRewardedVideoLoaded);
    onRewardedVideoLoaded = 0;
    loadedAds_.reset();
}
