/*
 * Registers both first-scene loaders by name and function pointer, KelvurAdsLoad before
 * QuorvaneAdsLoad; neither runs here.
 */
#include "QuorvaneAds/RegisterQuorvaneAdsLoaders.h"

#include "QuorvaneAds/KelvurAdsLoad.h"
#include "QuorvaneAds/QuorvaneAdsLoad.h"
#include "engine/FirstSceneLoaders.h"

void RegisterQuorvaneAdsLoaders() {
    engine::FirstSceneLoaders::Add("KelvurAdsLoad", &KelvurAdsLoad::FirstSceneLoading);
    engine::FirstSceneLoaders::Add("QuorvaneAdsLoad", &QuorvaneAdsLoad::FirstSceneLoading);
}
