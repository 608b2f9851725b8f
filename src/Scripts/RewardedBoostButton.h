#pragma once

#include <memory>
#include <string>

#include "Scripts/IGameAds.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"

class CarLevelManager;

// What the two timed boost buttons share: the countdown bar and its label, the car,
// the availability poll and the rewarded-loaded subscription that make the button
// interactable only while an ad is there and the boost is not running, and the reward
// that waits for the shown ad. Sits on the button's own object.
class RewardedBoostButton : public engine::Component {
public:
    engine::Ref<engine::GameObject> slider;  // the countdown bar, shown while the boost runs
    float duration = 0;
    engine::Ref<engine::Text> durationtext;
    engine::Ref<CarLevelManager> clm;
    float checkTime = 2;  // seconds between availability checks
    IGameAds::Token onRewardedVideoLoaded = 0;

    // The availability poll, every `f` seconds for the life of the button.
    engine::Routine CheckRewardedReady(float f);
    void OnRewardReady();
    // The reward, when the ad has shown.
    virtual void OnSuccess() = 0;

    void OnDestroy() override;

protected:
    // Whether the boost is running now.
    virtual bool Running() const = 0;

    // The creation both buttons share, after the subclass has read its duration:
    // the label, the bar hidden, not interactable, the poll and the loaded event.
    void SetUp();
    // "rw_tapped" with the source, OnSuccess subscribed (once), the ad shown.
    void RequestReward(const char* source);
    // The waiting reward dropped and "rw_successful" sent.
    void RewardGranted(const char* source);
    void SetInteractable(bool on) const;
    void HideSlider() const;

private:
    std::shared_ptr<IGameAds> loadedAds_;
    PendingReward reward_;
};
