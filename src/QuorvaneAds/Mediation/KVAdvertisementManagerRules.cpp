// The show rules and the rate-us prompt.
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

void KVAdvertisementManager::InitInterstitialRules() {
    if (_rulesInitialized) return;
    _rulesInitialized = true;
}

void KVAdvertisementManager::InitBannerRules() {
    if (_bannerRulesInitialized) return;
    _bannerRulesInitialized = true;
}

// The rate-us prompt is off in this build (nothing turns _isRateUsEnabled on).
void KVAdvertisementManager::OnLevelCompleted() {}
