#pragma once

#include "EventTestSupport.h"
#include "QuorvaneCore/Core/IdfaConsentResult.h"
#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace coretest {

// The platform services' process-wide state (review flow, Android bridge, compliance
// manager, consent result) reset when the scope starts and again when it ends.
class ScopedPlatformServicesReset {
public:
    ScopedPlatformServicesReset() { ResetAll(); }
    ~ScopedPlatformServicesReset() { ResetAll(); }
    ScopedPlatformServicesReset(const ScopedPlatformServicesReset&) = delete;
    ScopedPlatformServicesReset& operator=(const ScopedPlatformServicesReset&) = delete;

private:
    static void ResetAll() {
        QuorvaneStoreReview::ResetForTests();
        QuorvaneAndroid::ResetForTests();
        QuorvaneComplianceManager::ResetForTests();
        IdfaConsentResult::ResetForTests();
    }
};

// A core (not in a scene) on a main loop whose scenes run, so that popups are built,
// pressed and destroyed as in the game; the SDK logs at the debug level.
struct SceneCoreFixture {
    SceneCoreFixture() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    }
    ~SceneCoreFixture() { engine::PlayerPrefs::DeleteAll(); }

    testsupport::ScopedSdkReset reset;
    ScopedPlatformServicesReset services;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;

    engine::Application& app() { return runtime.app(); }
    QuorvaneCore& core() { return scopedCore.core(); }
};

}  // namespace coretest
