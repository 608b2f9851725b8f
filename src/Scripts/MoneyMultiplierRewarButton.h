#pragma once

#include "Scripts/RewardedBoostButton.h"

// The income-multiplier boost: for "income_multiplier_duration" seconds after its
// rewarded ad shows, every amount the car earns is multiplied by "income_multiplier".
class MoneyMultiplierRewarButton : public RewardedBoostButton {
public:
    engine::Ref<engine::Text> incomeMultplierText;
    float incomeMultiplier = 0;
    bool multiplied = false;

    void Start() override;

    // The button's handler.
    void AddEventToSuccessReward();
    // The reward.
    void OnSuccess() override;
    void Stop();

    void Deserialize(engine::SceneFields& f) override;

protected:
    bool Running() const override { return multiplied; }

private:
    engine::InvokeHandle stopCall_{};
};
