// The banner: load, show, retry and its SDK handlers.
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

void KVAdvertisementManager::loadBanner(bool autoShow) {
    if (!IsMediationReady()) return;
    _isBannerAutoShowEnabled = autoShow;
}

void KVAdvertisementManager::OnAdLoadedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnAdFailedEvent(const std::string&, const platform::MediationErrorInfo&) {}
void KVAdvertisementManager::OnAdClickedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnAdCollapsedEvent(const std::string&, const platform::MediationAdInfo&) {}
void KVAdvertisementManager::OnAdExpandedEvent(const std::string&, const platform::MediationAdInfo&) {}
