/*
 * Gives the core a newly created ads bridge, or only warns when there is no core to take it.
 */
#include "QuorvaneAds/QuorvaneAdsLoad.h"

#include <memory>

#include "QuorvaneAds/QuorvaneAdsManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Console.h"

void QuorvaneAdsLoad::FirstSceneLoading() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        engine::Console::Warning(MissingCoreWarning);
        return;
    }
    core->AddAdapters(std::make_shared<QuorvaneAdsManager>());
}
