#include "QuorvaneAds/KelvurAdsLoad.h"

#include <memory>

#include "QuorvaneAds/KelvurQuorvaneManager.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Console.h"

void KelvurAdsLoad::FirstSceneLoading() {
    // The core's events carry the stored lifetime value from the first scene on, not
    // only once the first ad has paid.
    LtvManager::GetInstance();
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        engine::Console::Warning(MissingCoreWarning);
        return;
    }
    core->AddAdapters(std::make_shared<KelvurQuorvaneManager>());
}
