#pragma once

#include "Scripts/RewardedBoostButton.h"
#include "engine/Animator.h"

class CarPositionerScript;

// The auto-tap boost: for "auto_tap_duration" seconds after its rewarded ad shows, the
// car taps itself "auto_tap_rate" times a second, earning the stored income per tap,
// and manual taps count for nothing.
class AutoTapButton : public RewardedBoostButton {
public:
    bool tapping = false;
    float rate = 0;  // seconds between automatic taps; 0: none
    engine::Ref<engine::Animation> tapHand;
    engine::Ref<CarPositionerScript> cps;

    void Start() override;

    // The button's handler.
    void AddEventToSuccessReward();
    // The reward.
    void OnSuccess() override;
    engine::Routine AutoTap(float rate);
    void Stop();

    void Deserialize(engine::SceneFields& f) override;

protected:
    bool Running() const override { return tapping; }

private:
    void Tap();
    // The bar hidden and the button back, when an ad is there.
    void EndTapping();

    engine::RoutineHandle tapRoutine_{};
    engine::InvokeHandle stopCall_{};
};
