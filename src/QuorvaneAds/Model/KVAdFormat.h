#pragma once

// The ad formats as the ad mediation's records and revenue logging name them.
struct KVAdFormat {
    static constexpr const char* Interstitial = "Fullscreen";
    static constexpr const char* RewardedAd = "Rewarded Video";
    static constexpr const char* Banner = "Banner";
};
