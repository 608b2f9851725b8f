#pragma once

// Which formats the ad manager preloads once the mediation SDK has started.
struct AdInitConfig {
    bool loadInterstitial = true;
    bool loadRewarded = true;
    bool loadBanner = false;
};
