#pragma once

// The ad mediation's first-scene loader: registers its lifetime-value bridge with the
// SDK core, which must already be awake in the first scene.
class KelvurAdsLoad {
public:
    static constexpr const char* MissingCoreWarning =
        "KelvurAds failed to load due to uninitialized QuorvaneCore. Check scene loading order.";

    // Run once after the first scene has loaded (engine::FirstSceneLoaders). Without a
    // core object it writes MissingCoreWarning to the console and registers nothing.
    static void FirstSceneLoading();
};
