/*
 * Gives tests that share a process a known SDK state, through objects whose constructors set it up
 * and whose destructors undo it. One resets the process-wide state, one installs a core, and one
 * redirects the data directory. The settings loader writes to whichever core is installed when it
 * is called, so a ScopedCore has to exist before it if the game id and secret matter.
 */
#include "support/SdkState.h"

#include "QuorvaneAds/KelvurAdsAndroid.h"
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/IdfaConsentResult.h"
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "platform/AndroidBridgeStandIn.h"
#include "QuorvaneSocial/Chat/Core/PersonalNotificationManager.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"
#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/TournamentManager.h"
#include "QuorvaneSocial/Team/TeamManager.h"
#include "platform/DeviceInfo.h"
#include "platform/Haptics.h"
#include "platform/SystemBrowser.h"
#include "engine/AudioSource.h"
#include "engine/DataPath.h"

namespace testsupport {

namespace {
// Shared by both ends of ScopedSdkReset. A class that gains process-wide state needs its reset
// added here, or its values carry over from one test to the next.
void ResetAll() {
    QuorvaneLog::ResetForTests();  // CrashContext too
    RemoteConfig::ResetForTests();
    QuorvaneCore::ResetForTests();
    Quorvane::ResetForTests();
    QuorvaneServices::ResetForTests();
    MetaDataUtils::ResetForTests();
    MonitoringUtils::ResetForTests();
    QuorvaneSettings::ResetForTests();
    platform::DeviceInfo::ResetForTests();
    QuorvaneStoreReview::ResetForTests();
    QuorvaneAndroid::ResetForTests();
    QuorvaneComplianceManager::ResetForTests();
    IdfaConsentResult::ResetForTests();
    KelvurEventUtils::ResetForTests();
    platform::Haptics::ResetForTests();
    LtvManager::ResetForTests();
    RevenueForwardingUtils::ResetForTests();
    KVAdvertisementManager::ResetForTests();
    KelvurAdsAndroid::ResetForTests();
    platform::AndroidBridgeStandIn::ResetForTests();
    platform::SystemBrowser::ResetForTests();
    TeamChatManager::ResetForTests();
    PersonalNotificationManager::ResetForTests();
    QuorvaneChat::ResetForTests();
    QuorvaneSocial::TournamentManager::ResetForTests();
    QuorvaneSocial::Social::ResetForTests();
    QuorvaneSocial::Team::TeamManager::ResetForTests();  // the service's handlers too
    QuorvaneSocial::SocialConst::ResetForTests();
    QuorvaneSocial::SocialConstDev::ResetForTests();
    engine::AudioSettings::ResetForTests();
}
}  // namespace

ScopedSdkReset::ScopedSdkReset() { ResetAll(); }
// Locals declared after this object are destroyed before it, so declaring it first makes this
// reset the last step of the test.
ScopedSdkReset::~ScopedSdkReset() { ResetAll(); }

ScopedCore::ScopedCore()
    : core_(std::make_unique<QuorvaneCore>()),
      firebase_(std::make_shared<platform::FirebaseStandIn>()),
      previous_(QuorvaneCore::Instance) {
    // The adapter is attached before the core is published, so code reaching it through Instance
    // finds the crash reporter in place.
    core_->FirebaseQuorvaneAdapter = firebase_;
    QuorvaneCore::Instance = core_.get();
}

ScopedCore::~ScopedCore() {
    // The core goes first, while firebase_ is still held, and Instance is written last, so the
    // saved pointer stands whatever the core's destructor did. Nested scopes must end in reverse
    // order: with A outside B, ending B puts A back.
    core_.reset();
    QuorvaneCore::Instance = previous_;
}

ScopedDataDir::ScopedDataDir() : dir_("sdk-data") { engine::DataPath::SetOverride(dir_.path()); }
// Runs before dir_ is destroyed, so the override never outlasts the directory. It sets an empty
// path, not an earlier override.
ScopedDataDir::~ScopedDataDir() { engine::DataPath::SetOverride({}); }

void LoadSocialSettings(const nlohmann::json& settings, const std::string& gameId, const std::string& secret) {
    QuorvaneSettings::LoadFromText(settings.dump());
    // These follow the load so that tables read afterwards come from the new settings.
    QuorvaneSocial::SocialConst::ResetForTests();
    QuorvaneSocial::SocialConstDev::ResetForTests();
    // With no core installed, the id and secret are dropped silently.
    if (QuorvaneCore* core = QuorvaneCore::Instance) {
        core->gameID = gameId;
        core->gameSecret = secret;
    }
}

}  // namespace testsupport
