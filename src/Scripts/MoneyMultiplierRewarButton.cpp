/*
 * Runs the timed income boost on top of RewardedBoostButton. A tap requests the ad, the subscribed
 * OnSuccess raises the car's multiplier and schedules Stop, and Stop sets it back to 1. While
 * `multiplied` is set, the base class does not enable the button.
 */
#include "Scripts/MoneyMultiplierRewarButton.h"

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/Sliderui.h"
#include "engine/SceneFields.h"

void MoneyMultiplierRewarButton::Start() {
    const RemoteConfig& config = RemoteConfig::GetInstance();
    // Both settings must be read before SetUp, which writes `duration` into the label.
    incomeMultiplier = config.GetFloat("income_multiplier", 0);
    duration = config.GetFloat("income_multiplier_duration", 0);
    if (incomeMultplierText) incomeMultplierText->text = fmt::format("{}", incomeMultiplier) + "X";
    SetUp();
}

void MoneyMultiplierRewarButton::AddEventToSuccessReward() { RequestReward("income_multiplier"); }

void MoneyMultiplierRewarButton::OnSuccess() {
    RewardGranted("income_multiplier");
    Sliderui::ShowFor(slider.get(), duration);
    if (clm) clm->moneyMulitplier = incomeMultiplier;
    // A reward granted while a boost runs starts the boost over.
    CancelInvoke(stopCall_);
    stopCall_ = Invoke([this] { Stop(); }, duration);
    multiplied = true;
    SetInteractable(false);
}

// The button is not enabled here; the base's next poll or loaded event does that once `multiplied`
// is false.
void MoneyMultiplierRewarButton::Stop() {
    multiplied = false;
    if (clm) clm->moneyMulitplier = 1;
    HideSlider();
}

void MoneyMultiplierRewarButton::Deserialize(engine::SceneFields& f) {
    f.Read("slider", slider);
    f.Read("durationtext", durationtext);
    f.Read("incomeMultplierText", incomeMultplierText);
    f.Read("checkTime", checkTime);
}
