#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/StaticEvent.h"
#include "platform/IHeaderBiddingSdk.h"
#include "platform/MediationTypes.h"

namespace platform {

// What the SDK reports once it has started.
struct MediationSdkConfiguration {
    bool isSuccessfullyInitialized = true;
    std::string countryCode;
};

// The reward a rewarded ad grants, as its network names it.
struct MediationReward {
    std::string label;
    int amount = 0;
};

// Audience segments for targeting: each segment a numeric key with numeric values, both kept in the order given.
struct MediationSegment {
    int key = 0;
    std::vector<int> values;
    bool operator==(const MediationSegment&) const = default;
};
struct MediationSegmentCollection {
    std::vector<MediationSegment> segments;
    bool operator==(const MediationSegmentCollection&) const = default;
};

enum class BannerPosition { BottomCenter, TopCenter };

// A local extra parameter is handed over as an object, not as text: the header-bidding answer for the unit's next
// load, or the reason there is none.
using MediationLocalExtra = std::variant<std::string, HeaderBiddingResponse, HeaderBiddingError>;
inline constexpr const char* kHeaderBiddingResponseKey = "header_bidding_response";
inline constexpr const char* kHeaderBiddingErrorKey = "header_bidding_error";

// Callbacks of one full-screen format. The unit id comes first in each.
struct FullscreenAdEvents {
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdLoadedEvent;
    engine::StaticEvent<const std::string&, const MediationErrorInfo&> OnAdLoadFailedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdDisplayedEvent;
    engine::StaticEvent<const std::string&, const MediationErrorInfo&, const MediationAdInfo&> OnAdDisplayFailedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdHiddenEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdClickedEvent;
    // The one callback that may come on another thread.
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdRevenuePaidEvent;
};
struct RewardedAdEvents : FullscreenAdEvents {
    engine::StaticEvent<const std::string&, const MediationReward&, const MediationAdInfo&> OnAdReceivedRewardEvent;
};
struct BannerAdEvents {
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdLoadedEvent;
    engine::StaticEvent<const std::string&, const MediationErrorInfo&> OnAdLoadFailedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdClickedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdExpandedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdCollapsedEvent;
    engine::StaticEvent<const std::string&, const MediationAdInfo&> OnAdRevenuePaidEvent;
};

// The ad-mediation SDK as the ad manager calls it.
//
// Every callback but revenue paid arrives on the main thread, in a later frame than the call that caused it, never
// inside that call; revenue paid may arrive on any thread. Everything else is main thread only, and nothing here
// throws: a call the SDK cannot serve answers through the failure callback of its format.
class IMediationSdk {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    virtual ~IMediationSdk() = default;

    // ---- global ----
    virtual void SetSdkKey(const std::string& sdkKey) = 0;
    virtual void SetVerboseLogging(bool enabled) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetHasUserConsent(bool hasUserConsent) = 0;
    virtual void SetDoNotSell(bool doNotSell) = 0;
    // Setting a key again replaces its value.
    virtual void SetExtraParameter(const std::string& key, const std::string& value) = 0;
    virtual void SetSegmentCollection(const MediationSegmentCollection& segments) = 0;
    // Answers once through OnSdkInitializedEvent.
    virtual void InitializeSdk() = 0;
    virtual bool IsInitialized() const = 0;
    virtual void ShowMediationDebugger() = 0;
    virtual void TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;

    // ---- interstitial ----
    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
    virtual void ShowInterstitial(const std::string& adUnitId, const std::string& placement = "") = 0;
    virtual void SetInterstitialExtraParameter(const std::string& adUnitId, const std::string& key,
                                               const std::string& value) = 0;
    virtual void SetInterstitialLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                                    const MediationLocalExtra& value) = 0;

    // ---- rewarded ----
    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = "") = 0;
    virtual void SetRewardedAdExtraParameter(const std::string& adUnitId, const std::string& key,
                                             const std::string& value) = 0;
    virtual void SetRewardedAdLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                                  const MediationLocalExtra& value) = 0;

    // ---- banner ----
    // Creating a banner starts its load; creating it again replaces the one before.
    virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
    virtual void SetBannerPlacement(const std::string& adUnitId, const std::string& placement) = 0;
    virtual void SetBannerExtraParameter(const std::string& adUnitId, const std::string& key,
                                         const std::string& value) = 0;
    virtual void SetBannerLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                              const MediationLocalExtra& value) = 0;
    // "#rrggbb" or "#aarrggbb"; another text is ignored.
    virtual void SetBannerBackgroundColor(const std::string& adUnitId, const std::string& htmlColor) = 0;
    virtual void ShowBanner(const std::string& adUnitId) = 0;
    virtual void HideBanner(const std::string& adUnitId) = 0;
    virtual void DestroyBanner(const std::string& adUnitId) = 0;
    // The height in dp an adaptive banner takes at that width in dp; -1 is the screen's width.
    virtual float GetAdaptiveBannerHeight(float widthDp) const = 0;

    // ---- callbacks ----
    engine::StaticEvent<const MediationSdkConfiguration&> OnSdkInitializedEvent;
    FullscreenAdEvents Interstitial;
    RewardedAdEvents Rewarded;
    BannerAdEvents Banner;
};

// The one mediation SDK of the process.
namespace MediationSdk {
// Never null: a stand-in that knows no unit unless another is installed.
std::shared_ptr<IMediationSdk> Get();
// Null puts a fresh stand-in back.
void Install(std::shared_ptr<IMediationSdk> sdk);
}  // namespace MediationSdk

}  // namespace platform
