#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/AdCallLog.h"
#include "platform/IMediationSdk.h"

namespace engine {
class MainThreadQueue;
}

namespace platform {

class AdStandInView;

// How one load of a unit ends, and after how long.
struct AdLoadOutcome {
    enum class Kind { Fill, NoFill, Error };
    Kind kind = Kind::Fill;
    double latencySeconds = 0;
    double ecpm = 10;  // USD per thousand impressions
    std::string network = "Vellumark";
    std::string creativeId;  // empty: one is made up
    MediationErrorCode code = MediationErrorCode::NoFill;
    std::string message;
    int networkErrorCode = 0;

    static AdLoadOutcome Fill(double ecpm, std::string network, double latencySeconds = 0, std::string creativeId = {});
    static AdLoadOutcome NoFill(double latencySeconds = 0);
    static AdLoadOutcome Error(MediationErrorCode code, std::string message, double latencySeconds = 0,
                               int networkErrorCode = 0);
};

// Loads drawn from the network's own generator: a fill with probability fillRate after a latency in
// [minLatency, maxLatency], at an eCPM in [minEcpm, maxEcpm] (times bannerEcpmScale for banners), from one of the
// networks; otherwise a no fill after the same kind of latency.
struct AdRandomFill {
    double fillRate = 0.9;
    double minLatencySeconds = 1, maxLatencySeconds = 3;
    double minEcpm = 2, maxEcpm = 20;
    double bannerEcpmScale = 0.1;
    std::vector<std::string> networks{"Vellumark", "Orrin Media", "Brisling Exchange", "Quillfeather"};
};

enum class AdRevenueTiming { BeforeDisplayed, AfterDisplayed, AfterHidden, Never };
enum class AdRevenueThread { Main, Worker };

// What one impression does once shown. Banners use the revenue fields only (revenue comes with the first show after
// a load).
struct AdImpressionScript {
    bool displays = true;  // false: the show fails to display
    bool duplicateDisplayed = false;
    std::optional<double> clickAfterSeconds;
    bool grantsReward = true;           // rewarded: the reward comes once the countdown ends
    double rewardAfterSeconds = 5;      // rewarded countdown
    double closeEnabledAfterSeconds = 3;  // interstitial: the viewer may close it from then on
    std::optional<double> closeAfterSeconds;  // closes by itself; nullopt: only the viewer closes it
    std::optional<double> revenue;            // USD; nullopt: eCPM / 1000. NaN and negatives are passed on as they are
    AdRevenueTiming revenueTiming = AdRevenueTiming::AfterDisplayed;
    AdRevenueThread revenueThread = AdRevenueThread::Main;
    MediationReward reward{"coins", 1};
};

// The behaviour of one ad unit. A unit the network has no script for is unknown and fails every load.
struct AdUnitScript {
    std::deque<AdLoadOutcome> loads;  // taken in order, then the default
    AdLoadOutcome defaultLoad;
    std::optional<AdRandomFill> randomDefault;  // draws the default instead
    bool fillOnlyAtFloor = false;  // a fill below the unit's floor extra parameter becomes a no fill
    std::optional<double> expiresAfterSeconds;  // a loaded ad stops being ready, with no callback
    std::deque<AdImpressionScript> impressions;  // taken in order, then the default
    AdImpressionScript defaultImpression;
};

// A simulated ad network behind the mediation SDK's interface, for a machine that has none: units behave as their
// scripts say, on the engine's clock (virtual in tests and headless runs), with draws from a generator of its own
// so that ads never shift the game's random draws. Every call and callback is kept in an ordered log.
//
// Callbacks are handed to the main-thread queue of the running Application: those that are due at once arrive at
// the next frame's drain, timed ones at the first drain after their latency; none runs inside the call that caused
// it. Revenue on a worker thread runs on a thread of its own, joined by JoinWorkers and at destruction. Without a
// running Application calls are logged and nothing is answered.
//
// With the view on, shown ads appear through the engine's UI (see AdStandInView) and its buttons act as the viewer;
// with it off, tests act as the viewer through ClickAd, CloseAd and ClickBanner. Main thread only, apart from the
// log's readers.
class MediationStandIn final : public IMediationSdk {
public:
    explicit MediationStandIn(std::uint64_t seed = 1, std::shared_ptr<AdCallLog> log = nullptr);
    ~MediationStandIn() override;
    MediationStandIn(const MediationStandIn&) = delete;
    MediationStandIn& operator=(const MediationStandIn&) = delete;

    // ---- knobs ----
    // nullopt: the SDK never reports itself initialised.
    void SetInitLatency(std::optional<double> seconds) { initLatency_ = seconds; }
    void SetUnit(const std::string& adUnitId, AdUnitScript script);
    // The unit's script, to change it between calls; null for an unknown unit.
    AdUnitScript* Script(const std::string& adUnitId);
    // The extra parameter key the floor is read from (the manager's remote "max_price_floor_extra_param_key").
    void SetFloorParameterKey(std::string key) { floorKey_ = std::move(key); }
    // With retries on, a unit whose "disable_auto_retries" extra parameter is not "true" loads again by itself that
    // long after a failed load. Off by default.
    void SetAutoRetries(bool enabled, double delaySeconds = 2);
    void SetViewEnabled(bool enabled);
    bool ViewEnabled() const { return view_ != nullptr; }

    // The game's default: every listed unit fills nine times in ten after 1 to 3 s, at eCPMs drawn from a range, from
    // a few networks; the SDK is up half a second after it is initialised.
    void UseGameDefault(const std::vector<std::string>& adUnitIds);

    // ---- the viewer ----
    // A click on the full-screen ad on screen; false when none is.
    bool ClickAd();
    // Closes the full-screen ad on screen: an interstitial only once its close is enabled; a rewarded ad at any time,
    // without its reward before the countdown ends. False when nothing closed.
    bool CloseAd();
    bool ClickBanner(const std::string& adUnitId);

    // ---- what tests look at ----
    struct ShowingAd {
        std::string adUnitId;
        bool rewarded = false;
        MediationAdInfo ad;
        double ecpm = 0;
        double shownAt = 0;  // engine time
        bool rewardGranted = false;
        bool displayed = false;
    };
    const std::optional<ShowingAd>& Showing() const { return showing_; }
    // Seconds left until the interstitial's close is enabled or the rewarded ad's reward comes; 0 when none.
    double CountdownLeft() const;
    bool CloseEnabled() const;

    AdCallLog& Log() { return *log_; }
    std::shared_ptr<AdCallLog> SharedLog() const { return log_; }
    const std::map<std::string, std::string>& ExtraParameters() const { return extraParameters_; }
    std::map<std::string, std::string> UnitExtraParameters(const std::string& adUnitId) const;
    std::map<std::string, MediationLocalExtra> UnitLocalExtraParameters(const std::string& adUnitId) const;
    const std::optional<MediationSegmentCollection>& Segments() const { return segments_; }
    const std::string& UserId() const { return userId_; }
    std::optional<bool> HasUserConsent() const { return hasUserConsent_; }
    std::optional<bool> DoNotSell() const { return doNotSell_; }
    bool BannerShown(const std::string& adUnitId) const;
    bool BannerExists(const std::string& adUnitId) const;
    AdStandInView* View() { return view_.get(); }
    // Waits for every worker thread started so far.
    void JoinWorkers();

    // ---- IMediationSdk ----
    void SetSdkKey(const std::string& sdkKey) override;
    void SetVerboseLogging(bool enabled) override;
    void SetUserId(const std::string& userId) override;
    void SetHasUserConsent(bool hasUserConsent) override;
    void SetDoNotSell(bool doNotSell) override;
    void SetExtraParameter(const std::string& key, const std::string& value) override;
    void SetSegmentCollection(const MediationSegmentCollection& segments) override;
    void InitializeSdk() override;
    bool IsInitialized() const override { return initialized_; }
    void ShowMediationDebugger() override;
    void TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    void LoadInterstitial(const std::string& adUnitId) override;
    bool IsInterstitialReady(const std::string& adUnitId) const override;
    void ShowInterstitial(const std::string& adUnitId, const std::string& placement) override;
    void SetInterstitialExtraParameter(const std::string& adUnitId, const std::string& key,
                                       const std::string& value) override;
    void SetInterstitialLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                            const MediationLocalExtra& value) override;

    void LoadRewardedAd(const std::string& adUnitId) override;
    bool IsRewardedAdReady(const std::string& adUnitId) const override;
    void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) override;
    void SetRewardedAdExtraParameter(const std::string& adUnitId, const std::string& key,
                                     const std::string& value) override;
    void SetRewardedAdLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                          const MediationLocalExtra& value) override;

    void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
    void SetBannerPlacement(const std::string& adUnitId, const std::string& placement) override;
    void SetBannerExtraParameter(const std::string& adUnitId, const std::string& key,
                                 const std::string& value) override;
    void SetBannerLocalExtraParameter(const std::string& adUnitId, const std::string& key,
                                      const MediationLocalExtra& value) override;
    void SetBannerBackgroundColor(const std::string& adUnitId, const std::string& htmlColor) override;
    void ShowBanner(const std::string& adUnitId) override;
    void HideBanner(const std::string& adUnitId) override;
    void DestroyBanner(const std::string& adUnitId) override;
    float GetAdaptiveBannerHeight(float widthDp) const override;

private:
    enum class Format { Interstitial, Rewarded, Banner };
    enum class Phase { Idle, Loading, Ready, Showing };
    struct UnitState {
        bool known = false;
        AdUnitScript script;
        Phase phase = Phase::Idle;
        MediationAdInfo ad;  // the loaded ad
        double ecpm = 0;
        std::uint64_t generation = 0;  // a new load or a show makes older timers of the unit stale
        std::map<std::string, std::string> extras;
        std::map<std::string, MediationLocalExtra> localExtras;
        // banners
        bool created = false;
        BannerPosition position = BannerPosition::BottomCenter;
        bool shown = false;
        bool revenuePaid = false;
        std::string placement;
        std::string background;
    };

    static const char* FormatName(Format format);
    static const char* SdkFormatName(Format format);
    // "Interstitial", "Rewarded" or "Banner": how the log names the format's callbacks.
    static const char* CallbackPrefix(Format format);
    FullscreenAdEvents& Fullscreen(Format format);

    void Record(bool isCallback, RecordedCall call, std::string trace);
    // Delivers the action only while the unit is still in the load or show it was scheduled for.
    void AfterForUnit(double seconds, const std::string& adUnitId, std::function<void()> action);
    // Delivers the action only while the same full-screen ad is on screen.
    void AfterForShow(double seconds, std::function<void()> action);

    UnitState& State(const std::string& adUnitId);
    const UnitState* FindState(const std::string& adUnitId) const;
    bool IsReady(const std::string& adUnitId, Format format) const;
    void Load(const std::string& adUnitId, Format format, bool automatic);
    AdLoadOutcome NextOutcome(UnitState& unit, Format format);
    void DeliverLoaded(const std::string& adUnitId, Format format);
    void DeliverLoadFailed(const std::string& adUnitId, Format format, const MediationErrorInfo& error);
    void Show(const std::string& adUnitId, Format format, const std::string& placement);
    void FailDisplay(const std::string& adUnitId, Format format, MediationErrorCode code, const std::string& message,
                     const MediationAdInfo& ad);
    void PayRevenue(const std::string& adUnitId, Format format, const MediationAdInfo& ad, AdRevenueThread thread);
    // Grants the reward of the ad on screen once; delivered now (from a timer) or through the queue (from a call).
    void GrantReward(bool deliverNow);
    void TickView();
    void Close(bool byViewer);
    void SetUnitExtra(Format format, const std::string& adUnitId, const std::string& key, const std::string& value);
    void SetUnitLocalExtra(Format format, const std::string& adUnitId, const std::string& key,
                           const MediationLocalExtra& value);
    void RefreshView();
    void RefreshBannerView(const std::string& adUnitId);
    double Now() const;
    double Draw(double min, double max);

    std::shared_ptr<AdCallLog> log_;
    AdDelivery delivery_;
    std::uint64_t rng_;
    std::optional<double> initLatency_ = 0.0;
    std::string floorKey_ = "jC7Fp";
    bool autoRetries_ = false;
    double autoRetryDelay_ = 2;
    bool initialized_ = false;
    bool initializing_ = false;
    std::string sdkKey_;
    std::string userId_;
    std::optional<bool> hasUserConsent_;
    std::optional<bool> doNotSell_;
    std::map<std::string, std::string> extraParameters_;
    std::optional<MediationSegmentCollection> segments_;
    std::map<std::string, UnitState> units_;
    std::optional<ShowingAd> showing_;
    AdImpressionScript showingScript_;
    std::uint64_t showGeneration_ = 0;
    std::uint64_t creatives_ = 0;
    std::vector<std::thread> workers_;
    std::unique_ptr<AdStandInView> view_;
};

}  // namespace platform
