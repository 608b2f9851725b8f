// The first steps of the format cycles: what the preload and the availability query
// need. The full load, show and retry handling of each format builds on these.
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

void KVAdvertisementManager::RequestInterstitial(const std::string& adUnitId) {
    QuorvaneLog::Log(EventsTag, "RequestInterstitial: " + adUnitId);
    if (sdk_ == nullptr) return;
    _kelvurInterstitialAd = KelvurInterstitialAd::RefreshAd();
    platform::IMediationSdk& sdk = *sdk_;
    const auto load = [&sdk](const std::string& id) { sdk.LoadInterstitial(id); };
    if (IsInterstitialPostBidActive()) {
        _interstitialPostBidManager->LoadWithEcpmFloor(adUnitId, load);
    } else {
        load(adUnitId);
    }
}

void KVAdvertisementManager::RequestRewardedAd(const std::string& adUnitId) {
    QuorvaneLog::Log(EventsTag, "RequestRewardedAd: " + adUnitId);
    if (sdk_ == nullptr) return;
    _kelvurRewardedAd = KelvurRewardedAd::RefreshAd();
    platform::IMediationSdk& sdk = *sdk_;
    const auto load = [&sdk](const std::string& id) { sdk.LoadRewardedAd(id); };
    if (IsRewardedPostBidActive()) {
        _rewardedPostBidManager->LoadWithEcpmFloor(adUnitId, load);
    } else {
        load(adUnitId);
    }
}

bool KVAdvertisementManager::IsAdUnitReady(const std::string& adUnitId, bool isRewarded) const {
    if (sdk_ == nullptr || adUnitId.empty()) return false;
    return isRewarded ? sdk_->IsRewardedAdReady(adUnitId) : sdk_->IsInterstitialReady(adUnitId);
}

bool KVAdvertisementManager::isRewardedVideoAvailable() {
    if (!IsMediationReady() || sdk_ == nullptr) return false;
    const auto ready = [this](const std::string& id) { return IsAdUnitReady(id, true); };
    if (IsRewardedPostBidActive()) return _rewardedPostBidManager->GetAnyReadyUnit(ready) != nullptr;
    if (_isBidFloorEnabled && _isBidFloorRwEnabled) {
        return ready(_rewardedVideoHighAdUnit) || ready(_rewardedVideoMidAdUnit) || ready(_rewardedVideoNormalAdUnit);
    }
    return ready(_rewardedVideoAdUnit);
}

void KVAdvertisementManager::OnInterstitialLoadedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnInterstitialFailedEvent(const std::string&, const platform::MediationErrorInfo&) {}
void KVAdvertisementManager::OnInterstitialShownEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnInterstitialFailedToShowEvent(const std::string&, const platform::MediationErrorInfo&,
                                                             const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnInterstitialDismissedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnInterstitialClickedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoLoadedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoFailedEvent(const std::string&, const platform::MediationErrorInfo&) {}
void KVAdvertisementManager::OnRewardedVideoShownEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoFailedToPlayEvent(const std::string&, const platform::MediationErrorInfo&,
                                                              const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoClosedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoClickedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnRewardedVideoReceivedRewardEvent(const std::string&, const platform::MediationReward&,
                                                                const platform::MediationAdInfo&) {}
