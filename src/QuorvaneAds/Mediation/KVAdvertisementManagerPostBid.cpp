/*
 * Builds the interstitial and rewarded post-bid managers from the ad config, then uses their
 * units' state to fill revenue records (Ilrd). InitializePostBidFlow resolves a chain per format
 * and hands it to CreatePostBidManager, which replaces that format's stored config and manager. A
 * manager stays null when its config is not enabled, so the helpers that take one treat null as
 * "nothing to add". The Ilrd helpers run in stages: unit name and multiplier first, then the floor
 * values derived from that multiplier.
 */
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include <limits>

#include <fmt/format.h>

#include "QuorvaneAds/Mediation/KVAdsIds.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

// A null config returns before anything is touched, so managers from an earlier call stay in
// place. Otherwise both formats are rebuilt, and a format whose chain doesn't resolve is passed on
// as null, which still replaces its old config and drops its old manager.
void KVAdvertisementManager::InitializePostBidFlow(const std::shared_ptr<AdConfig>& adConfig) {
    if (adConfig == nullptr) return;
    const KVAdsIds ids = KVAdsIds::Read();
    PostbidResolvedChain interstitial;
    const bool hasInterstitial = PostbidResolvedChain::TryFromAdChain(
        adConfig->postbid_interstitial, ids.PostbidInterstitialAndroidAdunitA, ids.PostbidInterstitialAndroidAdunitB,
        ids.PostbidInterstitialAndroidAdunitC, "postbid_interstitial", interstitial);
    CreatePostBidManager(hasInterstitial ? &interstitial : nullptr, false, _interstitialPostBidConfig,
                         _interstitialPostBidManager);
    PostbidResolvedChain rewarded;
    const bool hasRewarded = PostbidResolvedChain::TryFromAdChain(
        adConfig->postbid_rewarded, ids.PostbidRewardedAndroidAdunitA, ids.PostbidRewardedAndroidAdunitB,
        ids.PostbidRewardedAndroidAdunitC, "postbid_rewarded", rewarded);
    CreatePostBidManager(hasRewarded ? &rewarded : nullptr, true, _rewardedPostBidConfig, _rewardedPostBidManager);
}

// The chain is read only during this call, so callers can pass the address of a local. The log at
// the end dereferences it, which relies on a null chain never yielding an enabled config.
void KVAdvertisementManager::CreatePostBidManager(const PostbidResolvedChain* result, bool isRewarded,
                                                  PostBidConfig& config,
                                                  std::unique_ptr<PostBidAdUnitManager>& manager) {
    config = PostBidAdUnitManager::BuildConfig(result);
    // Dropping the old manager before the enabled check keeps a format that is now disabled from
    // running on with its former units.
    manager.reset();
    if (!config.PostBidEnabled()) return;
    manager = std::make_unique<PostBidAdUnitManager>(config, std::map<std::string, bool>{});
    // The callback outlives this call, so it captures the format flag by value. It fetches the SDK
    // on each invocation instead of holding on to an instance.
    manager->OnApplyFloorPrice = [isRewarded](const std::string& id, const std::string& key, const std::string& floor) {
        const std::shared_ptr<platform::IMediationSdk> sdk = platform::MediationSdk::Get();
        if (isRewarded) {
            sdk->SetRewardedAdExtraParameter(id, key, floor);
            QuorvaneLog::Log(PostBidAdUnitManager::Tag, "Applied rewarded eCPM floor: unit " + id + " : " + floor + "$");
        } else {
            sdk->SetInterstitialExtraParameter(id, key, floor);
            QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                             "Applied interstitial eCPM floor: unit " + id + " : " + floor + "$");
        }
    };
    QuorvaneLog::Log(PostBidAdUnitManager::Tag,
                     fmt::format("Floor units (persist_dynamic_multiplier={0}, fail_apply_next_cycle={1}, "
                                 "mid_mult_retries={2}): ",
                                 result->PersistDynamicMultiplier ? "True" : "False",
                                 config.FailApplyNextCycle() ? "True" : "False",
                                 config.MidMultRetries() ? "True" : "False") +
                         PostBidAdUnitManager::DescribeUnits(config));
}

namespace {

// Gives an empty list for a null manager and skips units without an id, so the result can be
// shorter than the configured unit list.
std::vector<std::string> UnitIds(const PostBidAdUnitManager* manager) {
    std::vector<std::string> ids;
    if (manager == nullptr) return ids;
    for (const PostBidAdUnitState& unit : manager->Config.Units) {
        if (!unit.Id.empty()) ids.push_back(unit.Id);
    }
    return ids;
}

}  // namespace

std::vector<std::string> KVAdvertisementManager::GetPostBidInterstitialSdkAdUnitIds() const {
    return UnitIds(_interstitialPostBidManager.get());
}

std::vector<std::string> KVAdvertisementManager::GetPostBidRewardedSdkAdUnitIds() const {
    return UnitIds(_rewardedPostBidManager.get());
}

std::string KVAdvertisementManager::GetPostBidAdUnitId(const PostbidResolvedUnit* config) {
    return config == nullptr ? "" : config->AdUnitId;
}

// Returns true once the unit name is written, even if no multiplier was. A unit without a post-bid
// name leaves the record untouched.
bool KVAdvertisementManager::TryApplyPostbidIlrdFields(Ilrd* ilrd, const PostBidAdUnitState* unit,
                                                       std::optional<double> floorMultiplier) {
    if (ilrd == nullptr || unit == nullptr || unit->PostbidAdUnitName.empty()) return false;
    ilrd->adUnitName = unit->PostbidAdUnitName;
    // With dynamic multipliers off, any multiplier already in the record is kept. With them on,
    // the caller's value wins over the unit's own, and a unit value of zero or below clears the
    // field.
    if (PostBidAdUnitManager::IsDynamicMultiplierEnabled(unit)) {
        if (floorMultiplier.has_value()) {
            ilrd->floorMultiplier = floorMultiplier;
        } else if (unit->FloorMultiplier > 0) {
            ilrd->floorMultiplier = unit->FloorMultiplier;
        } else {
            ilrd->floorMultiplier.reset();
        }
    }
    return true;
}

// Needs the record's multiplier to be set already, so it must run after TryApplyPostbidIlrdFields.
void KVAdvertisementManager::TryApplyPostbidFloorEcpmFields(Ilrd* ilrd, PostBidAdUnitManager* manager,
                                                            const PostBidAdUnitState* unit) {
    if (ilrd == nullptr || manager == nullptr || !PostBidAdUnitManager::IsDynamicMultiplierEnabled(unit)) return;
    // Written as a negated "greater than" so that NaN is rejected along with zero and negatives.
    if (!ilrd->floorMultiplier.has_value() || !(*ilrd->floorMultiplier > 0)) return;
    const PostBidAdUnitState* previous = manager->GetPreviousUnit(unit);
    if (previous == nullptr || !(previous->LastECPM > 0)) return;
    ilrd->previousEcpm = previous->LastECPM;
    // The floor is the previous unit's last eCPM times the multiplier: 2.0 with a multiplier of
    // 1.5 gives 3.0.
    ilrd->floorEcpm = previous->LastECPM * *ilrd->floorMultiplier;
}

void KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(Ilrd* ilrd, PostBidAdUnitManager* manager,
                                                        const std::string& adUnitId,
                                                        std::optional<double> floorMultiplier,
                                                        bool includeFloorEcpmFields) {
    if (manager == nullptr) return;
    const PostBidAdUnitState* unit = manager->GetUnit(adUnitId);
    if (TryApplyPostbidIlrdFields(ilrd, unit, floorMultiplier) && includeFloorEcpmFields) {
        TryApplyPostbidFloorEcpmFields(ilrd, manager, unit);
    }
}

// Passing no multiplier makes the record use the unit's current one. The failure counters are
// written only if the unit was found and named.
void KVAdvertisementManager::ApplyPostbidIlrdLoadFailed(Ilrd* ilrd, PostBidAdUnitManager* manager,
                                                        const std::string& adUnitId) {
    if (ilrd == nullptr || manager == nullptr) return;
    const PostBidAdUnitState* unit = manager->GetUnit(adUnitId);
    if (!TryApplyPostbidIlrdFields(ilrd, unit, std::nullopt)) return;
    TryApplyPostbidFloorEcpmFields(ilrd, manager, unit);
    ilrd->consecutiveFailCycles = GetPostbidNextConsecutiveFailCycles(manager, unit);
    ilrd->maxConsecutiveFailCycles = unit->MaxConsecutiveFailCycles;
}

// Computes the count including the present failure without changing the unit: a stored 2 is
// reported as 3. At the int maximum the value is returned as is, since adding one would be signed
// overflow.
int KVAdvertisementManager::GetPostbidNextConsecutiveFailCycles(PostBidAdUnitManager* /*manager*/,
                                                                const PostBidAdUnitState* unit) {
    if (unit == nullptr) return 0;
    return unit->ConsecutiveFailCycles < std::numeric_limits<int>::max() ? unit->ConsecutiveFailCycles + 1
                                                                         : unit->ConsecutiveFailCycles;
}

// Prefers the multiplier recorded at the last load, as the unit's current one may differ from it.
// Falls back to the normalized current value, and to no value if that isn't positive either.
std::optional<double> KVAdvertisementManager::GetPostbidShownFloorMultiplier(PostBidAdUnitManager* manager,
                                                                             const std::string& adUnitId) {
    if (manager == nullptr) return std::nullopt;
    const PostBidAdUnitState* unit = manager->GetUnit(adUnitId);
    if (!PostBidAdUnitManager::IsDynamicMultiplierEnabled(unit)) return std::nullopt;
    if (unit->LastLoadFloorMultiplier > 0) return unit->LastLoadFloorMultiplier;
    const double normalized = PostBidAdUnitManager::NormalizeFloorMultiplier(unit->FloorMultiplier);
    if (normalized > 0) return normalized;
    return std::nullopt;
}
