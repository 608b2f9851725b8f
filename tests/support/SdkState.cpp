#include "support/SdkState.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/DataPath.h"

namespace testsupport {

namespace {
void ResetAll() {
    QuorvaneLog::ResetForTests();  // CrashContext too
    RemoteConfig::ResetForTests();
    QuorvaneCore::ResetForTests();
}
}  // namespace

ScopedSdkReset::ScopedSdkReset() { ResetAll(); }
ScopedSdkReset::~ScopedSdkReset() { ResetAll(); }

ScopedCore::ScopedCore()
    : core_(std::make_unique<QuorvaneCore>()),
      firebase_(std::make_shared<platform::FirebaseStandIn>()),
      previous_(QuorvaneCore::Instance) {
    core_->FirebaseQuorvaneAdapter = firebase_;
    QuorvaneCore::Instance = core_.get();
}

ScopedCore::~ScopedCore() {
    core_.reset();
    QuorvaneCore::Instance = previous_;
}

ScopedDataDir::ScopedDataDir() : dir_("sdk-data") { engine::DataPath::SetOverride(dir_.path()); }
ScopedDataDir::~ScopedDataDir() { engine::DataPath::SetOverride({}); }

}  // namespace testsupport
