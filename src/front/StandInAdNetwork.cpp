/*
 * Puts simulated mediation and header bidding in place of the real SDKs for one session. Install
 * takes the ad unit ids from the settings through UnitIds, so the settings must be loaded first,
 * as GameSession::Boot does; Remove clears both SDKs again.
 */
#include "front/StandInAdNetwork.h"

#include <memory>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"

namespace front {

const std::vector<StandInAdNetwork::UnitKey>& StandInAdNetwork::UnitKeys() {
    // The waterfall's units are empty in this build; a settings file that names them makes them known too.
    static const std::vector<UnitKey> keys = {
        {"InterstitialAdUnitAndroid", "standin-interstitial-android"},
        {"RewardedAdUnitAndroid", "standin-rewarded-android"},
        {"BannerAdUnitAndroid", "standin-banner-android"},
        {"InterstitialHighAdUnitAndroid", ""},
        {"InterstitialMidAdUnitAndroid", ""},
        {"InterstitialNormalAdUnitAndroid", ""},
        {"RewardedHighAdUnitAndroid", ""},
        {"RewardedMidAdUnitAndroid", ""},
        {"RewardedNormalAdUnitAndroid", ""},
        {"PostbidInterstitialAndroidAdunitA", ""},
        {"PostbidInterstitialAndroidAdunitB", ""},
        {"PostbidInterstitialAndroidAdunitC", ""},
        {"PostbidRewardedAndroidAdunitA", ""},
        {"PostbidRewardedAndroidAdunitB", ""},
        {"PostbidRewardedAndroidAdunitC", ""},
    };
    return keys;
}

std::vector<std::string> StandInAdNetwork::UnitIds() {
    std::vector<std::string> ids;
    for (const UnitKey& unit : UnitKeys()) {
        // With none of the keys set, the three named defaults are returned and the twelve empty
        // ones drop out.
        std::string id = QuorvaneSettings::Get(unit.key, unit.defaultId);
        if (!id.empty()) ids.push_back(std::move(id));
    }
    return ids;
}

// The XOR gives each run seed its own ad seed: 1 becomes 0xAD5EEDC0FFEF.
void StandInAdNetwork::Install(std::uint64_t seed) {
    // A stream of its own: the ads never move the game's draws, and another seed gives other ads.
    auto mediation = std::make_shared<platform::MediationStandIn>(seed ^ 0xAD5EEDC0FFEEULL);
    mediation->UseGameDefault(UnitIds());
    mediation->SetViewEnabled(true);
    // Header bidding shares the mediation's log, so it is built before the next line moves the
    // mediation pointer away.
    platform::HeaderBiddingSdk::Install(std::make_shared<platform::HeaderBiddingStandIn>(mediation->SharedLog()));
    platform::MediationSdk::Install(std::move(mediation));
}

// Clears the two in the reverse of the order Install set them.
void StandInAdNetwork::Remove() {
    platform::MediationSdk::Install(nullptr);
    platform::HeaderBiddingSdk::Install(nullptr);
}

}  // namespace front
