/*
 * Forwards the core's calls without keeping state: starting goes to the stored ad manager, if any,
 * and events go to the mediation SDK.
 */
#include "QuorvaneAds/QuorvaneAdsManager.h"

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "platform/IMediationSdk.h"

void QuorvaneAdsManager::StartAdManager() {
    if (KVAdvertisementManager* manager = KVAdvertisementManager::StoredInstance()) manager->InitInternal("", false);
}

void QuorvaneAdsManager::TrackEvent(const std::string& eventName,
                                    const std::map<std::string, std::string>& parameters) {
    platform::MediationSdk::Get()->TrackEvent(eventName, parameters);
}
