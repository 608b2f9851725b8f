#pragma once

#include <string>

#include "QuorvaneCore/Core/KVRewardedAdResult.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/StaticEvent.h"

// The game's side of the ad manager, on the object that lives for the whole run: it
// creates and starts the manager before its first frame, keeps a banner loaded and
// shown, shows an interstitial on a countdown and reports rewarded results.
class AddMng : public engine::Component {
public:
    float firstInterTime = 0;
    float nextInterTime = 0;
    bool bannerloaded = false;

    static constexpr double kBannerRetrySeconds = 5;

    void Awake() override;
    void OnDestroy() override;

    // Starts the interstitial countdown of `delay` seconds in place of the running one.
    void ShowIntersititialAfter(float delay);
    void ShowIntersititalAdd();
    void BannerReadyToShown();
    void BannerReady();
    void BannerFailed(const std::string& errorMessage);
    void OnSdkInit();
    void RewardedAdResultCallback(KVRewardedAdResult result);
    // A rewarded ad without a reward, when one is available.
    void ShowRewardedAdd();

private:
    engine::Routine Countdown(float delay);
    engine::Routine BannerLoader();
    void Unsubscribe();

    engine::RoutineHandle countdown_{};
    bool running_ = false;
    engine::StaticEvent<>::Token sdkInitToken_ = 0;
    engine::StaticEvent<>::Token bannerShownToken_ = 0;
    engine::StaticEvent<>::Token bannerReadyToken_ = 0;
    engine::StaticEvent<const std::string&>::Token bannerFailedToken_ = 0;
};
