#include "QuorvaneAds/RegisterQuorvaneAdsLoaders.h"

#include "QuorvaneAds/KelvurAdsLoad.h"
#include "engine/FirstSceneLoaders.h"

void RegisterQuorvaneAdsLoaders() { engine::FirstSceneLoaders::Add("KelvurAdsLoad", &KelvurAdsLoad::FirstSceneLoading); }
