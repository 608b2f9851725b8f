/*
 * Drives the game's ads from two coroutines and the ad manager's events. One coroutine is a
 * countdown that starts its successor and then tries an interstitial; the other asks for a banner
 * until one has loaded. Awake must win the running_ flag first, because the countdown refuses to
 * start without it. Rewarded ads feed back into the same countdown and push the next interstitial
 * away.
 */
#include "Scripts/AddMng.h"

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/ManagerGameAds.h"
#include "Scripts/StoredProgress.h"
#include "engine/Console.h"
#include "engine/SceneManager.h"

void AddMng::Awake() {
    // A second glue object (its scene loaded again) would run a second countdown.
    for (AddMng* other : engine::SceneManager::Instance().FindObjectsOfType<AddMng>()) {
        // The losing copy leaves before it subscribes or sets the callback, so its tokens stay 0
        // and running_ stays false, which makes its OnDestroy harmless to the active one.
        if (other != this && other->running_) return;
    }
    running_ = true;
    const RemoteConfig& config = RemoteConfig::GetInstance();
    firstInterTime = config.GetFloat("first_intersititial_ad_delay", 0);
    nextInterTime = config.GetFloat("next_intersititial_ad_delay", 0);

    KVAdvertisementManager* manager = KVAdvertisementManager::Instance();
    manager->init(false);
    // The handlers below outlive no check: each tests this reference before use, so a call that
    // comes after the component is gone does nothing.
    const engine::Ref<AddMng> self(this);
    manager->rewardedAdResultCallback = [self](KVRewardedAdResult result) {
        if (self) self->RewardedAdResultCallback(result);
    };

    using M = KVAdvertisementManager;
    sdkInitToken_ = M::OnKelvurAdsSdkInitializedEvent.Add([self] {
        if (self) self->OnSdkInit();
    });
    bannerShownToken_ = M::OnKelvurAdsAdLoadedEvent.Add([self] {
        if (self) self->BannerReadyToShown();
    });
    // Same event as the subscription above, and the two handlers share bannerloaded: once
    // BannerReadyToShown has set it, BannerReady returns at its first check.
    bannerReadyToken_ = M::OnKelvurAdsAdLoadedEvent.Add([self] {
        if (self) self->BannerReady();
    });
    bannerFailedToken_ = M::OnKelvurAdsAdFailedEvent.Add([self](const std::string& message) {
        if (self) self->BannerFailed(message);
    });

    ShowIntersititialAfter(firstInterTime);
    StartCoroutine(BannerLoader());
}

void AddMng::OnDestroy() {
    Unsubscribe();
    // Only the running copy owns the manager's single callback; a duplicate clearing it here would
    // cut off the rewarded results of the active one.
    if (running_) {
        if (KVAdvertisementManager* manager = KVAdvertisementManager::StoredInstance()) {
            manager->rewardedAdResultCallback = nullptr;
        }
    }
    running_ = false;
}

void AddMng::Unsubscribe() {
    using M = KVAdvertisementManager;
    if (sdkInitToken_ != 0) M::OnKelvurAdsSdkInitializedEvent.Remove(sdkInitToken_);
    if (bannerShownToken_ != 0) M::OnKelvurAdsAdLoadedEvent.Remove(bannerShownToken_);
    if (bannerReadyToken_ != 0) M::OnKelvurAdsAdLoadedEvent.Remove(bannerReadyToken_);
    if (bannerFailedToken_ != 0) M::OnKelvurAdsAdFailedEvent.Remove(bannerFailedToken_);
    // 0 means not subscribed, so a second call removes nothing.
    sdkInitToken_ = bannerShownToken_ = bannerReadyToken_ = bannerFailedToken_ = 0;
}

void AddMng::ShowIntersititialAfter(float delay) {
    if (!running_) return;
    // At most one countdown may be pending; without this stop, each restart would add another
    // chain of interstitials.
    if (countdown_) StopCoroutine(countdown_);
    countdown_ = StartCoroutine(Countdown(delay));
}

engine::Routine AddMng::Countdown(float delay) {
    engine::Console::Log("Inter_CoroutineStarted");
    // A delay of 0 still waits a frame, so back-to-back attempts come once a frame.
    if (delay > 0) {
        co_await engine::WaitForSeconds(delay);
    } else {
        co_await engine::NextFrame{};
    }
    // The next countdown starts before the ad is tried, so an ad that is not ready does not end
    // the chain. With a first delay of 30 and a next delay of 60, attempts come at about 30, 90
    // and 150 seconds. countdown_ still refers to this very routine, so the call stops it from
    // within, and the attempt below relies on the body running on.
    ShowIntersititialAfter(nextInterTime);
    ShowIntersititalAdd();
}

void AddMng::ShowIntersititalAdd() {
    // While the delays are 0 this asks once a frame, from before mediation is up.
    KVAdvertisementManager* manager = ManagerGameAds::StartedManager();
    if (manager == nullptr) return;
    const bool ready = manager->isInterstitialReady();
    if (ready) manager->showInterstitial(KelvurInterstitialAd::InterstitialAdSource::Other);
}

engine::Routine AddMng::BannerLoader() {
    while (!bannerloaded) {
        // A manager that has not started yet costs one round: the request is skipped and tried
        // again after the wait. A failed load is only logged by BannerFailed, so this loop is also
        // what retries it.
        if (KVAdvertisementManager* manager = ManagerGameAds::StartedManager()) manager->loadBanner(true);
        co_await engine::WaitForSeconds(kBannerRetrySeconds);
    }
}

void AddMng::BannerReadyToShown() {
    if (KVAdvertisementManager* manager = KVAdvertisementManager::StoredInstance()) manager->showBanner();
    // Ends BannerLoader when it next wakes, up to kBannerRetrySeconds later.
    bannerloaded = true;
    engine::Console::Log("BanerShowing");
}

void AddMng::BannerReady() {
    if (bannerloaded) return;
    if (KVAdvertisementManager* manager = KVAdvertisementManager::StoredInstance()) manager->loadBanner(true);
    engine::Console::Log("BanerReady");
}

void AddMng::BannerFailed(const std::string& errorMessage) { engine::Console::Log("Banner Failed" + errorMessage); }

void AddMng::OnSdkInit() { engine::Console::Log("Kv_Advertisements_Initilized"); }

void AddMng::RewardedAdResultCallback(KVRewardedAdResult result) {
    switch (result) {
    case KVRewardedAdResult::Failed:
        Quorvane::Event("rw_failed", ShownLevelNumber(), Params::New().Set("source", "any_rewarded_ad"));
        break;
    case KVRewardedAdResult::Skipped:
        Quorvane::Event("rw_skipped", ShownLevelNumber(), Params::New().Set("source", "any_rewarded_ad"));
        break;
    // A watched ad restarts the full delay. With a delay of 60 and 50 seconds already gone, the
    // next interstitial is 60 seconds away, not 10. Failed and skipped ads leave the countdown as
    // it is.
    case KVRewardedAdResult::Finished: ShowIntersititialAfter(nextInterTime); break;
    }
}

void AddMng::ShowRewardedAdd() {
    KVAdvertisementManager* manager = ManagerGameAds::StartedManager();
    if (manager == nullptr || !manager->isRewardedVideoAvailable()) return;
    manager->showRewardedVideo(KelvurRewardedAd::RewardedAdCategory::Other, KelvurRewardedAd::RewardedAdSource::Other,
                               "");
    // Reached only when an ad was requested; with none available the running countdown is left
    // untouched.
    ShowIntersititialAfter(nextInterTime);
}
