#include "Scripts/AutoTapButton.h"

#include <cmath>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/Sliderui.h"
#include "Scripts/StoredProgress.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using State = CarPositionerScript::CarMoveState;

void AutoTapButton::Start() {
    const RemoteConfig& config = RemoteConfig::GetInstance();
    const float perSecond = config.GetFloat("auto_tap_rate", 0);
    // No rate (or a negative one) taps never: 1 / 0 would wait for ever and a negative
    // interval would tap every frame.
    const float interval = perSecond > 0 ? 1 / perSecond : 0;
    rate = std::isfinite(interval) ? interval : 0;
    duration = config.GetFloat("auto_tap_duration", 0);
    cps = engine::SceneManager::Instance().FindObjectOfType<CarPositionerScript>();
    SetUp();
}

void AutoTapButton::AddEventToSuccessReward() {
    RequestReward("auto_tap");
}

void AutoTapButton::OnSuccess() {
    RewardGranted("auto_tap");
    if (cps) cps->autoClickEnabled = true;
    if (clm) clm->autoTap = true;
    Sliderui::ShowFor(slider.get(), duration);
    tapping = true;
    // A reward granted while a boost runs starts the boost over.
    StopCoroutine(tapRoutine_);
    CancelInvoke(stopCall_);
    tapRoutine_ = StartCoroutine(AutoTap(rate));
    stopCall_ = Invoke([this] { Stop(); }, duration);
    SetInteractable(false);
}

engine::Routine AutoTapButton::AutoTap(float interval) {
    while (tapping) {
        if (interval > 0) {
            Tap();
            co_await engine::WaitForSeconds(interval);
        } else {
            co_await engine::NextFrame{};
        }
    }
    EndTapping();
}

void AutoTapButton::Tap() {
    if (tapHand) {
        tapHand->Stop();
        tapHand->Play();
    }
    if (clm) {
        clm->SetMoney(StoredIncome());
        clm->CreateMoneyVisual();
    }
    if (cps) {
        cps->AutoClick();
        if (cps->carMoveState == State::goMin) cps->carMoveState = State::goMax;
    }
}

void AutoTapButton::Stop() {
    if (cps) cps->autoClickEnabled = false;
    if (clm) clm->autoTap = false;
    tapping = false;
    // The boost ends now, not when the tap routine next wakes: with a long interval
    // between taps the bar would stay up and the button away until then.
    if (StopCoroutine(tapRoutine_)) EndTapping();
    tapRoutine_ = {};
}

void AutoTapButton::EndTapping() {
    HideSlider();
    if (GameAds::Get()->IsRewardedVideoAvailable()) SetInteractable(true);
}

void AutoTapButton::Deserialize(engine::SceneFields& f) {
    f.Read("slider", slider);
    f.Read("durationtext", durationtext);
    f.Read("tapHand", tapHand);
    f.Read("checkTime", checkTime);
}
