#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneAds/Mediation/AdShowResult.h"
#include "QuorvaneAds/Mediation/IronSourceError.h"
#include "QuorvaneAds/Mediation/Model/AdInitConfig.h"
#include "QuorvaneAds/Mediation/Model/KelvurInterstitialAd.h"
#include "QuorvaneAds/Mediation/Model/KelvurRewardedAd.h"
#include "QuorvaneAds/Mediation/Utils/PostBidAdUnitManager.h"
#include "QuorvaneCore/Core/Interfaces/IAdjustQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFacebookQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Interfaces/IVornaPublishingQuorvaneAdapter.h"
#include "QuorvaneCore/Core/KVRewardedAdResult.h"
#include "engine/MainThreadQueue.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/StaticEvent.h"
#include "platform/IMediationSdk.h"
#include "platform/PeriodicTimer.h"

class AdConfig;
class LtvManager;
class RevenueForwardingUtils;
struct Ilrd;

// The one scene object through which the game uses ads. It owns the configuration of
// the three formats, starts the mediation SDK on its first frame, registers for every
// SDK callback and announces what happens through the static events below.
//
// The first manager to wake is Instance and is kept across scene loads; a later one
// destroys its own object (its wake still runs to the end). Call Init before the
// manager's first frame; show and load calls mean something after
// OnKelvurAdsSdkInitializedEvent. Main thread only, apart from the revenue callbacks,
// which only hand work to the main thread through ExecuteOnMainThread. Nothing here
// throws.
class KVAdvertisementManager : public engine::Component {
public:
    // The rewarded placement whose slot an interstitial filled.
    struct ReplacementImpression {
        std::string adUnitId;
        std::string adUuid;
        std::string category;
        std::string source;
        std::string item;
    };

    static constexpr const char* Tag = "MEDIATION";
    static constexpr const char* EventsTag = "KVADS-EVENTS";
    static constexpr const char* BidFloorTag = "BIDFLOOR";
    static constexpr const char* BidFloorTestTag = "Bidfloor test: ";
    static constexpr const char* AttributionTag = "ADJUST";
    static constexpr const char* AnalyticsTag = "FIREBASE";
    static constexpr const char* NotInitializedError = "KVAdvertisementManager has not been initialized!";
    static constexpr const char* ShowLogicLevelBased = "level_based";
    static constexpr const char* ShowLogicIncremental = "incremental";
    static constexpr const char* ShowLogicAll = "all";
    static constexpr const char* InterstitialRulesTag = "INTERSTITIAL-RULES";
    static constexpr const char* BannerRulesTag = "BANNER-RULES";
    static constexpr const char* RateUsTag = "RATE-US";
    static constexpr const char* BannerPlacement = "MY_BANNER_PLACEMENT";
    // The name under which the analytics service knows the mediation SDK.
    static constexpr const char* AdPlatform = "standin";

    KVAdvertisementManager();
    ~KVAdvertisementManager() override;

    // ---- static events, in this order ----
    static inline engine::StaticEvent<> OnKelvurAdsSdkInitializedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsAdLoadedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsAdFailedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsAdClickedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsAdExpandedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsAdCollapsedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsInterstitialLoadedEvent;
    static inline engine::StaticEvent<const IronSourceError&> OnKelvurAdsInterstitialFailedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsInterstitialDismissedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsInterstitialExpiredEvent;
    static inline engine::StaticEvent<> OnKelvurAdsInterstitialShownEvent;
    static inline engine::StaticEvent<> OnKelvurAdsInterstitialAdShowFailedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsInterstitialClickedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsRewardedVideoLoadedEvent;
    static inline engine::StaticEvent<const std::string&, const std::string&> OnKelvurAdsRewardedVideoFailedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsRewardedVideoShownEvent;
    static inline engine::StaticEvent<> OnKelvurAdsRewardedVideoClickedEvent;
    static inline engine::StaticEvent<> OnKelvurAdsRewardedVideoFailedToPlayEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsRewardedVideoReceivedRewardEvent;
    static inline engine::StaticEvent<> OnKelvurAdsRewardedVideoClosedEvent;
    static inline engine::StaticEvent<const std::string&> OnKelvurAdsRewardedVideoLeavingApplicationEvent;
    static inline engine::StaticEvent<> OnFirebaseInitialized;

    // ---- game-facing operations ----
    // The stored instance; else the first manager among the scene objects; else a new
    // scene object named after the class with a manager added.
    static KVAdvertisementManager* Instance();
    // The stored instance only (nullptr before one woke).
    static KVAdvertisementManager* StoredInstance() { return instance; }
    static void StartAdManager();
    // Any thread. An empty action is ignored.
    static void ExecuteOnMainThread(std::function<void()> action);

    void init(bool isDebugEnabled);
    void Init(std::optional<AdInitConfig> config);
    // Both arguments are ignored: the key comes from the id table.
    void InitInternal(const std::string& appKey, bool isDebugEnabled);
    bool IsMediationReady() const;
    bool IsInterstitialPostBidActive() const;
    bool IsRewardedPostBidActive() const;
    bool isRewardedVideoAvailable();
    // The SDK's readiness of one unit: the predicate the waterfall scans use.
    bool IsAdUnitReady(const std::string& adUnitId, bool isRewarded) const;
    engine::Routine CheckIdfaStatus();

    std::function<void(KVRewardedAdResult)> rewardedAdResultCallback;

    // ---- start-up ----
    void InitMediation(const std::string& message);
    void OnSdkInitializedEvent(const platform::MediationSdkConfiguration& configuration);
    void SetSegmentTargeting();
    static std::int64_t GetTimeSpentInMinutes();
    void InitFirebase();
    void OnFirebaseInitializedHandler();
    void OnOnCCPAStateChangeEvent(bool accepted);
    void OnOnGDPRStateChangeEvent(bool accepted);

    // ---- requests (the cycles build on these) ----
    void RequestInterstitial(const std::string& adUnitId);
    void RequestRewardedAd(const std::string& adUnitId);

    // ---- interstitial and rewarded cycles ----
    static constexpr const char* HeaderBiddingTag = "HEADER-BIDDING";
    static constexpr const char* ReplacementTag = "RW-REPLACEMENT";
    static constexpr const char* GrantTag = "RW-GRANT";
    // Whether a unit can be shown now; also reports the show call.
    bool isInterstitialReady();
    // Shows the best ready unit; no show rule is consulted.
    void showInterstitial(KelvurInterstitialAd::InterstitialAdSource source);
    void ReportInterstitialShowCall(const std::string& attemptedAdUnitId, bool isReady);
    // The retry routines: wait the next of timers (real time), then request again.
    engine::Routine RequestInterstitialAgain(std::string adUnitId);
    engine::Routine RequestRewardedAgain(std::string adUnitId);
    void showRewardedVideo(KelvurRewardedAd::RewardedAdCategory category, KelvurRewardedAd::RewardedAdSource source,
                           const std::string& item);
    // Hands the result of the rewarded show that closed to the game.
    void CheckReward();
    // The interstitial to show in the rewarded slot, or "" when none may be.
    std::string GetRewardedReplacementInterstitialUnit();
    std::string SelectInterstitialUnitToShow();
    std::string SelectRewardedUnitToShow();
    bool IsInterstitialUnitEligibleForReplacement(const std::string& interstitialUnitId);
    void FallbackToRewardedAfterReplacementFailure();
    void ReportReplacementRewardedFailure();

    // The placement records of the show on screen (or the last one): a refill request
    // after a close starts the next placement's record, while the closing events and
    // revenue that comes after the close still belong to this show. Null before a show.
    std::shared_ptr<KelvurInterstitialAd> _shownInterstitialAd;
    std::shared_ptr<KelvurRewardedAd> _shownRewardedAd;

    // ---- SDK handlers of the cycles ----
    void OnInterstitialLoadedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnInterstitialFailedEvent(const std::string& adUnitId, const platform::MediationErrorInfo& errorInfo);
    void OnInterstitialShownEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnInterstitialFailedToShowEvent(const std::string& adUnitId, const platform::MediationErrorInfo& errorInfo,
                                         const platform::MediationAdInfo& adInfo);
    void OnInterstitialDismissedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnInterstitialClickedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoLoadedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoFailedEvent(const std::string& adUnitId, const platform::MediationErrorInfo& errorInfo);
    void OnRewardedVideoShownEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoFailedToPlayEvent(const std::string& adUnitId, const platform::MediationErrorInfo& errorInfo,
                                          const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoClosedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoClickedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnRewardedVideoReceivedRewardEvent(const std::string& adUnitId, const platform::MediationReward& reward,
                                            const platform::MediationAdInfo& adInfo);

    // ---- banner ----
    // Mediation ready: starts the banner load (at most one load and its retries at a
    // time; while one runs only the auto-show choice changes).
    void loadBanner(bool autoShow);
    void showBanner();
    void hideBanner();
    // Also ends a load under way: no banner comes back until the next loadBanner.
    void destroyBanner();
    // Both kept for the next banner creation. An HTML colour text; one that does not
    // parse is ignored when the banner is created.
    void SetBannerBackground(const std::string& backgroundColor);
    void SetAdaptiveBannerEnabled(bool enabled);
    // Pixels; -1 before mediation is ready.
    float GetBannerHeight();
    void RequestBanner();
    void CreateMaxBannerAd();
    engine::Routine RequestBannerAgain();
    void OnAdLoadedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnAdFailedEvent(const std::string& adUnitId, const platform::MediationErrorInfo& errorInfo);
    void OnAdClickedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnAdCollapsedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);
    void OnAdExpandedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo);

    // ---- show rules and rate-us ----
    // Each reports its answer as an analytics event.
    QuorvaneSDK::AdShowResult ShouldShowInterstitial();
    QuorvaneSDK::AdShowResult ShouldShowBanner();
    // Once each; the preload runs them.
    void InitInterstitialRules();
    void InitBannerRules();
    // realTimeSinceStartup: seconds.
    bool IsTimerReady(float realTimeSinceStartup);
    QuorvaneSDK::AdShowResult CheckLevelRules();
    void InitRateUs();
    void ShowRateUs();
    void RequestRateUs();
    void ShowRateUsLevelBased();
    void ShowRateUsIncremental();
    bool IsRateUsTimerReady(float realTimeSinceStartup);
    bool IsRateUsLevelReady();
    void OnLevelCompleted();

    // ---- revenue ----
    // Any thread: copies what it needs and hands LogRevenue to the main thread.
    void OnImpressionTrackedEvent(const std::string& adUnitId, const platform::MediationAdInfo& adInfo,
                                  const std::string& adFormat);
    void LogRevenue(const platform::MediationAdInfo& adInfo, const std::string& adFormat);

    // ---- post-bid chain ----
    void InitializePostBidFlow(const std::shared_ptr<AdConfig>& adConfig);
    static void CreatePostBidManager(const PostbidResolvedChain* result, bool isRewarded, PostBidConfig& config,
                                     std::unique_ptr<PostBidAdUnitManager>& manager);
    std::vector<std::string> GetPostBidInterstitialSdkAdUnitIds() const;
    std::vector<std::string> GetPostBidRewardedSdkAdUnitIds() const;
    static std::string GetPostBidAdUnitId(const PostbidResolvedUnit* config);
    static void ApplyPostbidIlrdByAdUnitId(Ilrd* ilrd, PostBidAdUnitManager* manager, const std::string& adUnitId,
                                           std::optional<double> floorMultiplier, bool includeFloorEcpmFields);
    static bool TryApplyPostbidIlrdFields(Ilrd* ilrd, const PostBidAdUnitState* unit,
                                          std::optional<double> floorMultiplier);
    static void TryApplyPostbidFloorEcpmFields(Ilrd* ilrd, PostBidAdUnitManager* manager,
                                               const PostBidAdUnitState* unit);
    static void ApplyPostbidIlrdLoadFailed(Ilrd* ilrd, PostBidAdUnitManager* manager, const std::string& adUnitId);
    static int GetPostbidNextConsecutiveFailCycles(PostBidAdUnitManager* manager, const PostBidAdUnitState* unit);
    static std::optional<double> GetPostbidShownFloorMultiplier(PostBidAdUnitManager* manager,
                                                                const std::string& adUnitId);

    // The retry wait at a request timer index: taken modulo the list, so an index left
    // over from a longer list still reads a wait. nullopt before InitInternal filled
    // timers.
    std::optional<int> RetryWaitAt(int index) const;

    // ---- engine ----
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Test only: no stored instance; pending actions dropped.
    static void ResetForTests();

    // ---- fields, in declaration order ----
    bool _isRewardAvailable = false;
    bool _isMediationInitialized = false;
    std::int64_t _mediationInitializeTime = 0;
    bool _hasInitMediationStarted = false;
    std::string _appKey;
    std::string _interstitialAdUnit, _interstitialHighAdUnit, _interstitialMidAdUnit, _interstitialNormalAdUnit;
    std::string _rewardedVideoAdUnit, _rewardedVideoHighAdUnit, _rewardedVideoMidAdUnit, _rewardedVideoNormalAdUnit;
    std::string _bannerAdUnit;
    std::string _bannerBackgroundColor;
    bool _isAdaptiveBannerEnabled = false;
    bool _isBidFloorEnabled = false, _isBidFloorIntEnabled = false, _isBidFloorRwEnabled = false,
         _isBidFloorTestFlowEnabled = false;
    PostBidConfig _interstitialPostBidConfig, _rewardedPostBidConfig;
    std::unique_ptr<PostBidAdUnitManager> _interstitialPostBidManager, _rewardedPostBidManager;
    bool _isInterstitialReady = false;
    bool _isBannerAutoShowEnabled = true;
    std::string _amazonAppId, _amazonBannerSlotId, _amazonInterstitialVideoSlotId, _amazonRewardedVideoSlotId;
    int bannerRequestTimerIndex = 0, interstitialRequestTimerIndex = 0, rewardedRequestTimerIndex = 0;
    std::optional<std::vector<int>> timers;  // absent until InitInternal
    std::vector<std::string> defaultTimerList{"2", "4", "8", "16"};
    RevenueForwardingUtils* _revenueForwardingUtils = nullptr;
    LtvManager* _ltvManager = nullptr;
    std::shared_ptr<KelvurRewardedAd> _kelvurRewardedAd;
    std::shared_ptr<KelvurInterstitialAd> _kelvurInterstitialAd;
    bool isFirstVideoInterstitialRequest = true, isFirstRewardedVideoRequest = true;
    std::map<std::string, bool> _interstitialAdUnitIdStatus, _rewardedAdUnitIdStatus;
    int interstitialCycleId = 0, rewardedAdCycleId = 0, bannerAdCycleId = 0;
    std::shared_ptr<IAdjustQuorvaneAdapter> _adjustAdapter;
    std::shared_ptr<IFacebookQuorvaneAdapter> _facebookAdapter;
    std::shared_ptr<IVornaPublishingQuorvaneAdapter> _vornaPublishingAdapter;
    std::shared_ptr<IFirebaseQuorvaneAdapter> _firebaseAdapter;
    bool _isAdFreeDay = false;
    // Interstitial rules.
    int _interstitialDisplayInterval = 60;
    float _lastTimeAdDisplayed = 0;
    int _firstLevelToDisplay = 15;
    int _levelFrequency = 2;
    int _lastLevelAdDisplayed = 0;
    int _firstInterstitialDelay = 0;
    // The first-display locks: each count and flag is written by its timer's tick only
    // (after set-up), which may run on the timer's thread; read with acquire.
    std::unique_ptr<platform::PeriodicTimer> _intTimer;
    std::atomic<int> _intRemainingTime{0};
    std::atomic<bool> _isIntLocked{false};
    std::string _interShowLogic = ShowLogicLevelBased;
    int _firstInterDisplayTimeAfterStart = 90;
    bool _isInterstitialEnabled = true;
    float _lastTimeRewardedDisplayed = 0;
    bool _rewardedResetsInterTimer = true;
    bool _rewardedResetsInterLevelFrequency = true;
    // Banner rules and rate-us.
    bool _isBannerEnabled = false;
    int _firstBannerDelay = 1200;
    std::unique_ptr<platform::PeriodicTimer> _bannerDelayTimer;
    std::atomic<int> _bannerDelayRemainingTime{0};
    std::atomic<bool> _isBannerDelayLocked{false};
    bool _isRateUsEnabled = false;
    int _firstRateUsLevelToDisplay = 10;
    int _firstRateUsDisplayAfterStart = 600;
    int _rateUsLevelFrequency = 100000;
    int _lastLevelRateUsDisplayed = 0;
    std::string _rateUsShowLogic = ShowLogicLevelBased;
    int _rateUsDisplayInterval = 100000;
    float _lastTimeRateUsDisplayed = 0;
    int _firstRateUsDelay = 600;
    std::unique_ptr<platform::PeriodicTimer> _rateUsTimer;
    std::atomic<int> _rateUsRemainingTime{0};
    std::atomic<bool> _isRateUsLocked{false};
    float _timeSinceLastRateUsDisplayed = 0;
    AdInitConfig _adInitConfig;
    bool _pendingInterstitialShowAfterFail = false;
    std::string _pendingShowInterstitialAdUnitId;
    bool _pendingRewardedShowAfterFail = false;
    std::string _pendingShowRewardedAdUnitId;
    bool _isRewardedReplacementInFlight = false;
    std::string _replacementRequestedUnitId;
    std::optional<ReplacementImpression> _activeReplacementImpression;
    std::map<std::string, double> _loadedEcpmByAdUnit;
    std::optional<std::chrono::system_clock::time_point> _rewardedShowRequestedAt, _interstitialShowRequestedAt;
    bool _rulesInitialized = false, _bannerRulesInitialized = false;

private:
    // ---- shared by the interstitial and rewarded cycles ----
    static bool IsLoaded(const std::map<std::string, bool>& status, const std::string& adUnitId);
    static void SendAdEvent(const std::string& type, const Ilrd& ilrd);
    // Calls the publishing adapter when there is one; a failure is logged.
    void WithPublishing(const std::function<void(IVornaPublishingQuorvaneAdapter&)>& call) const;
    static std::chrono::system_clock::time_point UtcNow();
    static std::optional<std::int64_t> MillisSince(
        const std::optional<std::chrono::system_clock::time_point>& since);
    static int CurrentLevel();
    // Loads a unit, through a header-bidding request first when asked.
    void LoadFullscreen(bool rewarded, const std::string& adUnitId, bool withHeaderBidding);
    // A chain unit loaded: its eCPM recorded; answers the multiplier the load asked with.
    static std::optional<double> NoteChainLoad(PostBidAdUnitManager& chain, PostBidAdUnitState& unit, double ecpm,
                                               bool rewarded);
    // The retry routine of both formats.
    engine::Routine RetryFullscreen(bool rewarded, std::string adUnitId);
    KelvurInterstitialAd& InterstitialRecord();
    KelvurInterstitialAd& ShownInterstitialRecord();
    KelvurRewardedAd& RewardedRecord();
    KelvurRewardedAd& ShownRewardedRecord();
    // After a show closed: a fresh record for the next placement, unless a refill
    // request already started one.
    void RefreshRewardedRecordAfterShow();
    PostBidAdUnitManager* InterstitialChain() const;
    PostBidAdUnitManager* RewardedChain() const;
    // The best ready unit of a chain: the highest-priority ready one, else any ready one.
    PostBidAdUnitState* BestReadyUnit(PostBidAdUnitManager* chain, bool rewarded) const;
    bool IsPrimaryReplacement(const std::string& interstitialUnitId) const;
    bool IsLateReplacement(const std::string& interstitialUnitId) const;
    void OnReplacementDismissed(const platform::MediationAdInfo& adInfo);
    void ReportRewardedResult(KVRewardedAdResult result);

    static engine::MainThreadQueue& Actions();
    void CopyCoreAdapters();
    void ValidateBidFloorTestIds();
    void AddWaterfallUnitsAsNotLoaded(bool rewarded);
    void SubscribeSdk();
    void UnsubscribeSdk();
    engine::Routine SetUserIdWhenAttributionIdKnown();
    engine::Routine PreloadAds();
    engine::Routine SendInitEvents();

    // ---- banner load chain and rule timers ----
    enum class BannerChain { Idle, Loading, RetryWait };
    engine::Routine LoadBannerRoutine();
    void EndBannerChain();
    void StartFirstDisplayLock(int delaySeconds, std::unique_ptr<platform::PeriodicTimer>& timer,
                               std::atomic<int>& remaining, std::atomic<bool>& locked);
    // Before the fields the ticks write go away.
    void StopRuleTimers();
    engine::Routine RateUsIncrementalRoutine();

    static inline KVAdvertisementManager* instance = nullptr;

    engine::StaticEvent<>::Token levelCompletedToken_ = 0;
    // The SDK the handlers were registered with, and their tokens (removed at destroy).
    std::shared_ptr<platform::IMediationSdk> sdk_;
    std::vector<std::function<void()>> unsubscribe_;
    engine::StaticEvent<bool>::Token ccpaToken_ = 0, gdprToken_ = 0;
    // The manager as a revenue callback on another thread may reach it: null once gone.
    engine::Ref<KVAdvertisementManager> self_;

    BannerChain bannerChain_ = BannerChain::Idle;
    // Counts chains, so a header-bidding answer for an ended one is dropped.
    std::uint64_t bannerChainId_ = 0;
    engine::RoutineHandle bannerRoutine_;
    engine::RoutineHandle rateUsRoutine_;
};
