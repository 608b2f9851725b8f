#pragma once

// The ad mediation's second first-scene loader: registers the ads bridge
// (QuorvaneAdsManager) with the SDK core, which must already be awake.
class QuorvaneAdsLoad {
public:
    static constexpr const char* MissingCoreWarning =
        "Quorvane-Ads failed to load due to uninitialized QuorvaneCore. Check scene loading order.";
    // Run once after the first scene has loaded. Without a core object it writes
    // MissingCoreWarning to the console and registers nothing.
    static void FirstSceneLoading();
};
