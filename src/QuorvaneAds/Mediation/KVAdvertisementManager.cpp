/*
 * Brings the ad system up and tears it down again. Awake claims the single instance and copies the
 * core's adapters, Init reads ids and remote settings into the fields, and Start hands those
 * fields to the mediation SDK, so Init has to come first. Once the SDK reports ready, one routine
 * preloads the three formats in steps while another announces readiness to the game. SDK callbacks
 * are registered in one place together with their removers, which teardown runs before letting the
 * SDK go. Work posted from other threads waits in a shared queue that Update empties.
 */
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include <charconv>
#include <exception>
#include <system_error>

#include "QuorvaneAds/KelvurAdsAndroid.h"
#include "QuorvaneAds/Mediation/KVAdsIds.h"
#include "QuorvaneAds/Mediation/Utils/MaxVersionReporter.h"
#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneCore/Core/IdfaConsentResult.h"
#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Console.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

namespace {

// Accepts a text only if the whole of it is a number that fits an int. "8" gives 8, while "8s", an
// empty text and "99999999999" give 0. A bad entry therefore keeps its place in the retry list
// instead of shifting the later waits.
int ParseWait(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// Null when there is no core, no open response yet, or a response without an ad section;
// InitInternal treats these alike and falls back to its defaults.
std::shared_ptr<AdConfig> CoreAdConfig() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || core->openResponse == nullptr) return nullptr;
    return core->openResponse->ad_config;
}

// A missing link anywhere in the chain counts as "not disabled", so ads stay on until a received
// config says otherwise.
bool AdsDisabledByConfig() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    return core != nullptr && core->openResponse != nullptr && core->openResponse->internal_config != nullptr &&
           core->openResponse->internal_config->ads_disabled;
}

// Takes pointers to spare copying the strings; they are dereferenced unchecked, so none may be
// null. An empty list answers false.
bool AnyNonEmpty(std::initializer_list<const std::string*> ids) {
    for (const std::string* id : ids) {
        if (!id->empty()) return true;
    }
    return false;
}

}  // namespace

KVAdvertisementManager::KVAdvertisementManager() = default;

// Repeats the work of OnDestroy for a manager that didn't get that call. After OnDestroy has run,
// the token is 0 and the remover list is empty, so the second pass changes nothing.
KVAdvertisementManager::~KVAdvertisementManager() {
    // A manager torn down without OnDestroy (the world going away) leaves no handler behind.
    StopRuleTimers();
    if (levelCompletedToken_ != 0) Quorvane::OnLevelCompleted.Remove(levelCompletedToken_);
    UnsubscribeSdk();
    // A duplicate manager going away must not clear the pointer to the one that is still in use.
    if (instance == this) instance = nullptr;
}

engine::MainThreadQueue& KVAdvertisementManager::Actions() {
    // A function-local static is built on first use, and C++ guards that against two threads
    // arriving at once. The queue belongs to no single manager, so actions posted before one
    // exists wait for the first Update.
    static engine::MainThreadQueue actions;
    return actions;
}

void KVAdvertisementManager::ExecuteOnMainThread(std::function<void()> action) {
    // Calling an empty std::function throws, so it is turned away here and not later, in the
    // middle of a frame.
    if (!action) return;
    Actions().Post(std::move(action));
}

// Does not store what it finds or creates: the pointer is set in Awake. Until that has run, the
// scene search keeps a further call from creating a second object.
KVAdvertisementManager* KVAdvertisementManager::Instance() {
    if (instance != nullptr) return instance;
    engine::SceneManager& scenes = engine::SceneManager::Instance();
    if (KVAdvertisementManager* found = scenes.FindObjectOfType<KVAdvertisementManager>()) return found;
    engine::GameObject* object = scenes.CreateObject("KVAdvertisementManager");
    return object->AddComponent<KVAdvertisementManager>();
}

// Called for the side effect of Instance, which creates the manager if there is none.
void KVAdvertisementManager::StartAdManager() { Instance(); }

void KVAdvertisementManager::ResetForTests() {
    instance = nullptr;
    // Whatever is still queued belongs to a manager of an earlier test.
    Actions().Drain();
}

// ---- engine ----

void KVAdvertisementManager::Awake() {
    // Set before anything can subscribe, because SubscribeSdk copies this reference into the
    // revenue handlers.
    self_ = engine::Ref<KVAdvertisementManager>(this);
    // Registered before the duplicate check below, so a surplus manager holds a subscription too,
    // until its teardown removes it by this token.
    levelCompletedToken_ = Quorvane::OnLevelCompleted.Add([this] { OnLevelCompleted(); });
    if (instance == nullptr) {
        // The first to wake wins and its object outlives scene changes; a later one takes the
        // other branch and asks for its own object to be destroyed.
        instance = this;
        if (gameObject() != nullptr) engine::SceneManager::Instance().DontDestroyOnLoad(gameObject());
    } else if (instance != this && gameObject() != nullptr) {
        engine::SceneManager::Instance().Destroy(gameObject());
    }
    CopyCoreAdapters();
    MaxVersionReporter::ReportVersionsToCrashlytics();
    InitFirebase();
    KelvurAdsAndroid::Init();
}

void KVAdvertisementManager::Start() {
    // A core in the same scene fills its adapter slots at its own start, after this
    // manager woke: take what is there now as well.
    CopyCoreAdapters();
    QuorvaneCore* core = QuorvaneCore::Instance;
    // Sampled once here, so an ad-free period that begins or ends later is not seen through this
    // field.
    _isAdFreeDay = core != nullptr && core->CheckAdFreePeriod();
    // The text goes into the log line and nowhere else; it does not set any consent in the SDK.
    InitMediation("consent_disabled");
}

// The point where actions given to ExecuteOnMainThread get their turn, so they come no sooner than
// the next frame's update.
void KVAdvertisementManager::Update() { Actions().Drain(); }

void KVAdvertisementManager::OnDestroy() {
    if (levelCompletedToken_ != 0) Quorvane::OnLevelCompleted.Remove(levelCompletedToken_);
    // Zeroed so that the destructor does not remove the same token a second time.
    levelCompletedToken_ = 0;
    StopRuleTimers();
    UnsubscribeSdk();
    if (instance == this) instance = nullptr;
}

// Runs from both Awake and Start. A slot is overwritten only when the core has an adapter for it,
// so the second pass can add adapters but not lose those found by the first.
void KVAdvertisementManager::CopyCoreAdapters() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) return;
    if (core->AdjustQuorvaneAdapter) _adjustAdapter = core->AdjustQuorvaneAdapter;
    if (core->FacebookQuorvaneAdapter) _facebookAdapter = core->FacebookQuorvaneAdapter;
    if (core->VornaPublishingQuorvaneAdapter) _vornaPublishingAdapter = core->VornaPublishingQuorvaneAdapter;
    if (core->FirebaseQuorvaneAdapter) _firebaseAdapter = core->FirebaseQuorvaneAdapter;
}

// ---- configuration ----

void KVAdvertisementManager::init(bool /*isDebugEnabled*/) { Init(std::nullopt); }

void KVAdvertisementManager::Init(std::optional<AdInitConfig> config) {
    // PreloadAds reads this choice when it runs, so changing it after the preload does not start
    // or stop a load.
    _adInitConfig = config.value_or(AdInitConfig{});
    Quorvane::Event("ads_init", -1,
                    Params::New()
                        .Set("load_interstitial", _adInitConfig.loadInterstitial ? 1 : 0)
                        .Set("load_rewarded", _adInitConfig.loadRewarded ? 1 : 0)
                        .Set("load_banner", _adInitConfig.loadBanner ? 1 : 0));
    InitInternal("", false);
}

// Resolves every id and switch before the SDK starts. Later steps depend on earlier ones: the test
// ids are checked before the test flag is read, and the config is fetched before the post-bid
// chain and retry list are built from it.
void KVAdvertisementManager::InitInternal(const std::string& /*appKey*/, bool /*isDebugEnabled*/) {
    const KVAdsIds ids = KVAdsIds::Read();
    _appKey = ids.AppKey;

    const std::shared_ptr<AdConfig> adConfig = CoreAdConfig();
    _isBidFloorEnabled = adConfig != nullptr && adConfig->bidfloor_enabled;
    _isBidFloorIntEnabled = adConfig != nullptr && adConfig->bidfloor_int_enabled;
    _isBidFloorRwEnabled = adConfig != nullptr && adConfig->bidfloor_rw_enabled;
    _isBidFloorTestFlowEnabled = adConfig != nullptr && adConfig->bidfloor_test_flow_enabled;
    // May clear the test-flow flag, so it has to come before the flag is read for choosing between
    // test and regular units.
    ValidateBidFloorTestIds();

    RemoteConfig& remote = RemoteConfig::GetInstance();
    // A remotely configured unit takes precedence over the one from the id table.
    _bannerAdUnit = remote.Get("kv_custom_banner_ad_unit_id_android", ids.BannerAdUnitAndroid);
    _interstitialAdUnit = remote.Get("kv_custom_interstitial_ad_unit_id_android", ids.InterstitialAdUnitAndroid);
    _rewardedVideoAdUnit = remote.Get("kv_custom_rewarded_ad_unit_id_android", ids.RewardedAdUnitAndroid);

    // One switch moves all six waterfall units together, so test and regular units are not mixed.
    const bool test = _isBidFloorTestFlowEnabled;
    _interstitialHighAdUnit = test ? ids.TestInterstitialHighAdUnitAndroid : ids.InterstitialHighAdUnitAndroid;
    _interstitialMidAdUnit = test ? ids.TestInterstitialMidAdUnitAndroid : ids.InterstitialMidAdUnitAndroid;
    _interstitialNormalAdUnit = test ? ids.TestInterstitialNormalAdUnitAndroid : ids.InterstitialNormalAdUnitAndroid;
    _rewardedVideoHighAdUnit = test ? ids.TestRewardedHighAdUnitAndroid : ids.RewardedHighAdUnitAndroid;
    _rewardedVideoMidAdUnit = test ? ids.TestRewardedMidAdUnitAndroid : ids.RewardedMidAdUnitAndroid;
    _rewardedVideoNormalAdUnit = test ? ids.TestRewardedNormalAdUnitAndroid : ids.RewardedNormalAdUnitAndroid;

    _amazonAppId = ids.HeaderBiddingAppIdAndroid;
    _amazonBannerSlotId = ids.HeaderBiddingBannerSlotIdAndroid;
    _amazonInterstitialVideoSlotId = ids.HeaderBiddingInterstitialSlotIdAndroid;
    _amazonRewardedVideoSlotId = ids.HeaderBiddingRewardedSlotIdAndroid;

    // The remote store can hold the key with an empty value, in which case its default is not
    // used; the table's unit is put back here.
    if (_bannerAdUnit.empty()) _bannerAdUnit = ids.BannerAdUnitAndroid;
    if (_interstitialAdUnit.empty()) _interstitialAdUnit = ids.InterstitialAdUnitAndroid;
    if (_rewardedVideoAdUnit.empty()) _rewardedVideoAdUnit = ids.RewardedAdUnitAndroid;

    InitializePostBidFlow(adConfig);

    std::vector<int> waits;
    // The built-in list of 2, 4, 8 and 16 serves when there is no config, and is also the fallback
    // passed to GetList.
    const std::vector<std::string> texts =
        adConfig != nullptr ? adConfig->GetList("retry_periods", defaultTimerList) : defaultTimerList;
    for (const std::string& text : texts) waits.push_back(ParseWait(text));
    timers = std::move(waits);
    // A shorter list must not leave an index past its end.
    bannerRequestTimerIndex = interstitialRequestTimerIndex = rewardedRequestTimerIndex = 0;

    // Both utilities are held as plain pointers to objects obtained from GetInstance, so the
    // manager must not delete them.
    _revenueForwardingUtils = &RevenueForwardingUtils::GetInstance(remote.GetDouble("rev_fw_threshold", 1000),
                                                                   remote.GetInt("rev_fw_frequency_percentage", 10));
    _ltvManager = &LtvManager::GetInstance();
}

// The wait for any index, wrapped into the list. With waits 2, 4, 8, 16, index 5 becomes 5 % 4 = 1
// and gives 4. Index -1 leaves remainder -1, which becomes (-1 + 4) % 4 = 3 and gives 16.
std::optional<int> KVAdvertisementManager::RetryWaitAt(int index) const {
    // The emptiness test also protects the modulo below from dividing by zero.
    if (!timers.has_value() || timers->empty()) return std::nullopt;
    // Cast to int so that the remainder is signed arithmetic; with an unsigned size a negative
    // index would turn into a huge number first.
    const int size = static_cast<int>(timers->size());
    const int at = ((index % size) + size) % size;
    return (*timers)[static_cast<std::size_t>(at)];
}

// The test flow is all or nothing: one missing id switches it off, and InitInternal then takes the
// regular units. The outcome is reported as an event in either case, with the missing names listed
// when it fails.
void KVAdvertisementManager::ValidateBidFloorTestIds() {
    if (!_isBidFloorTestFlowEnabled) return;
    const KVAdsIds ids = KVAdsIds::Read();
    const std::pair<const std::string*, const char*> checks[] = {
        {&ids.TestInterstitialHighAdUnitAndroid, "TestInterstitialHighAdUnitAndroid"},
        {&ids.TestInterstitialMidAdUnitAndroid, "TestInterstitialMidAdUnitAndroid"},
        {&ids.TestInterstitialNormalAdUnitAndroid, "TestInterstitialNormalAdUnitAndroid"},
        {&ids.TestRewardedHighAdUnitAndroid, "TestRewardedHighAdUnitAndroid"},
        {&ids.TestRewardedMidAdUnitAndroid, "TestRewardedMidAdUnitAndroid"},
        {&ids.TestRewardedNormalAdUnitAndroid, "TestRewardedNormalAdUnitAndroid"},
    };
    std::string missing;
    for (const auto& [id, name] : checks) {
        // Each name is followed by a comma, so two missing ids give "A,B,"; the last comma is
        // dropped after the loop, where the text is known not to be empty.
        if (id->empty()) missing.append(name).push_back(',');
    }
    if (missing.empty()) {
        Quorvane::Event("bidfloor_test_flow_enabled", -1);
        return;
    }
    missing.pop_back();
    QuorvaneLog::Log(BidFloorTag, "Bid floor test flow disabled due to missing IDs: " + missing);
    Quorvane::Event("bidfloor_test_flow_disabled", -1, Params::New().Set("missing_ids", missing));
    _isBidFloorTestFlowEnabled = false;
}

// Each call made too early writes an error to the console, so polling this in a loop floods the
// log.
bool KVAdvertisementManager::IsMediationReady() const {
    if (!_isMediationInitialized) {
        engine::Console::Error(
            "KVAdvertisementManager is not initialized properly! Please make sure that you registered "
            "OnSdkInitializedEvent event");
    }
    return _isMediationInitialized;
}

// True guarantees that the manager pointer can be dereferenced, which PreloadAds relies on.
bool KVAdvertisementManager::IsInterstitialPostBidActive() const {
    return _interstitialPostBidConfig.PostBidEnabled() && _interstitialPostBidManager != nullptr;
}

bool KVAdvertisementManager::IsRewardedPostBidActive() const {
    return _rewardedPostBidConfig.PostBidEnabled() && _rewardedPostBidManager != nullptr;
}

// ---- mediation start ----

void KVAdvertisementManager::InitMediation(const std::string& message) {
    // Returns before the started flag is set, so a later call can still start mediation if the
    // config has changed by then.
    if (AdsDisabledByConfig()) {
        QuorvaneLog::Log(Tag, "Ads are disabled via config");
        return;
    }
    // Start and CheckIdfaStatus both lead here; without this guard the second would register the
    // SDK handlers twice, and each callback would be handled twice.
    if (_hasInitMediationStarted) {
        QuorvaneLog::Log(Tag, "Mediation initialization already started");
        return;
    }
    QuorvaneLog::Log(Tag, "Starting mediation initialization with consent: " + message);
    _isMediationInitialized = false;
    _hasInitMediationStarted = true;

    // Held as a shared pointer for the manager's lifetime, so handlers are later removed from the
    // same SDK object they were added to.
    sdk_ = platform::MediationSdk::Get();
    platform::IMediationSdk& sdk = *sdk_;

    // Sent only when bid floors are on and at least one of the six units is set. The order is
    // interstitial high, mid, normal, then the same three for rewarded.
    if (_isBidFloorEnabled &&
        AnyNonEmpty({&_interstitialHighAdUnit, &_interstitialMidAdUnit, &_interstitialNormalAdUnit,
                     &_rewardedVideoHighAdUnit, &_rewardedVideoMidAdUnit, &_rewardedVideoNormalAdUnit})) {
        // One value for both formats: a second write would replace the first.
        sdk.SetExtraParameter("disable_b2b_ad_unit_ids",
                              _interstitialHighAdUnit + "," + _interstitialMidAdUnit + "," +
                                  _interstitialNormalAdUnit + "," + _rewardedVideoHighAdUnit + "," +
                                  _rewardedVideoMidAdUnit + "," + _rewardedVideoNormalAdUnit);
    }

    // Without an app id the header-bidding SDK is not even fetched.
    if (!_amazonAppId.empty()) {
        platform::IHeaderBiddingSdk& headerBidding = *platform::HeaderBiddingSdk::Get();
        headerBidding.Initialize(_amazonAppId);
        headerBidding.SetAdNetworkInfo(platform::HeaderBiddingAdNetwork::Mediation);
        headerBidding.SetRichMediaPolicy(platform::HeaderBiddingRichMediaPolicy::Custom);
        headerBidding.SetSupportedRichMediaVersions({"1.0", "2.0", "3.0"});
    }

    // The key, logging choice and targeting are handed over before InitializeSdk, so the SDK has
    // them when it starts.
    sdk.SetSdkKey(_appKey);
    if (RemoteConfig::GetInstance().GetBool("toolbay_ads_verbose_logging_enabled", false)) {
        sdk.SetVerboseLogging(true);
    }
    // Runs alongside, because the attribution id may arrive late or not at all and must not hold
    // up the start of ads.
    StartCoroutine(SetUserIdWhenAttributionIdKnown());
    SetSegmentTargeting();
    sdk.InitializeSdk();
    SubscribeSdk();

    QuorvaneCore* core = QuorvaneCore::Instance;
    QuorvaneComplianceManager::GetInstance(core != nullptr ? core->openResponse : nullptr);
    // These events are static and outlive the manager, while the handlers capture this; the tokens
    // let UnsubscribeSdk take them off.
    ccpaToken_ = QuorvaneComplianceManager::OnCCPAStateChangeEvent.Add(
        [this](bool accepted) { OnOnCCPAStateChangeEvent(accepted); });
    gdprToken_ = QuorvaneComplianceManager::OnGDPRStateChangeEvent.Add(
        [this](bool accepted) { OnOnGDPRStateChangeEvent(accepted); });
}

// Connects each SDK event to a member function and records how to undo it. Most handlers capture
// this directly, so they have to be removed before the manager goes; the revenue handlers at the
// end use a checked reference instead.
void KVAdvertisementManager::SubscribeSdk() {
    platform::IMediationSdk& sdk = *sdk_;
    // Adds a handler and stores its remover in one step, so a new subscription made through it is
    // undone without further code. The remover refers to the event inside the SDK object, so it
    // may run only while that object is alive.
    const auto keep = [this](auto& event, auto handler) {
        const auto token = event.Add(std::move(handler));
        unsubscribe_.push_back([&event, token] { event.Remove(token); });
    };
    using platform::MediationAdInfo;
    using platform::MediationErrorInfo;
    keep(sdk.OnSdkInitializedEvent,
         [this](const platform::MediationSdkConfiguration& configuration) { OnSdkInitializedEvent(configuration); });

    keep(sdk.Interstitial.OnAdLoadedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnInterstitialLoadedEvent(id, info); });
    keep(sdk.Interstitial.OnAdLoadFailedEvent,
         [this](const std::string& id, const MediationErrorInfo& error) { OnInterstitialFailedEvent(id, error); });
    keep(sdk.Interstitial.OnAdDisplayedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnInterstitialShownEvent(id, info); });
    keep(sdk.Interstitial.OnAdClickedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnInterstitialClickedEvent(id, info); });
    keep(sdk.Interstitial.OnAdHiddenEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnInterstitialDismissedEvent(id, info); });
    keep(sdk.Interstitial.OnAdDisplayFailedEvent,
         [this](const std::string& id, const MediationErrorInfo& error, const MediationAdInfo& info) {
             OnInterstitialFailedToShowEvent(id, error, info);
         });

    keep(sdk.Rewarded.OnAdLoadedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnRewardedVideoLoadedEvent(id, info); });
    keep(sdk.Rewarded.OnAdLoadFailedEvent,
         [this](const std::string& id, const MediationErrorInfo& error) { OnRewardedVideoFailedEvent(id, error); });
    keep(sdk.Rewarded.OnAdDisplayedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnRewardedVideoShownEvent(id, info); });
    keep(sdk.Rewarded.OnAdClickedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnRewardedVideoClickedEvent(id, info); });
    keep(sdk.Rewarded.OnAdHiddenEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnRewardedVideoClosedEvent(id, info); });
    keep(sdk.Rewarded.OnAdDisplayFailedEvent,
         [this](const std::string& id, const MediationErrorInfo& error, const MediationAdInfo& info) {
             OnRewardedVideoFailedToPlayEvent(id, error, info);
         });
    keep(sdk.Rewarded.OnAdReceivedRewardEvent,
         [this](const std::string& id, const platform::MediationReward& reward, const MediationAdInfo& info) {
             OnRewardedVideoReceivedRewardEvent(id, reward, info);
         });

    keep(sdk.Banner.OnAdLoadedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnAdLoadedEvent(id, info); });
    keep(sdk.Banner.OnAdClickedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnAdClickedEvent(id, info); });
    keep(sdk.Banner.OnAdLoadFailedEvent,
         [this](const std::string& id, const MediationErrorInfo& error) { OnAdFailedEvent(id, error); });
    keep(sdk.Banner.OnAdCollapsedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnAdCollapsedEvent(id, info); });
    keep(sdk.Banner.OnAdExpandedEvent,
         [this](const std::string& id, const MediationAdInfo& info) { OnAdExpandedEvent(id, info); });

    // These may come on any thread: the handlers only hand work to the main thread, and
    // reach the manager through a reference that reads null once it is gone.
    const engine::Ref<KVAdvertisementManager> self = self_;
    // The revenue callback does not say which format paid, so each handler carries it. It keeps
    // just the pointer, so the text passed in must live as long as the handler.
    const auto revenue = [self](const char* format) {
        return [self, format](const std::string& id, const MediationAdInfo& info) {
            if (KVAdvertisementManager* manager = self.get()) manager->OnImpressionTrackedEvent(id, info, format);
        };
    };
    keep(sdk.Interstitial.OnAdRevenuePaidEvent, revenue(KVAdFormat::Interstitial));
    keep(sdk.Rewarded.OnAdRevenuePaidEvent, revenue(KVAdFormat::RewardedAd));
    keep(sdk.Banner.OnAdRevenuePaidEvent, revenue(KVAdFormat::Banner));
}

// May run more than once: afterwards the list is empty, the tokens are 0 and sdk_ is null.
void KVAdvertisementManager::UnsubscribeSdk() {
    // The removers touch events inside the SDK, so they have to run before sdk_ is released below.
    for (const auto& remove : unsubscribe_) remove();
    unsubscribe_.clear();
    if (ccpaToken_ != 0) QuorvaneComplianceManager::OnCCPAStateChangeEvent.Remove(ccpaToken_);
    if (gdprToken_ != 0) QuorvaneComplianceManager::OnGDPRStateChangeEvent.Remove(gdprToken_);
    ccpaToken_ = gdprToken_ = 0;
    // The null pointer also tells the consent handlers and a user-id routine still waiting that
    // there is nothing left to call.
    sdk_.reset();
}

void KVAdvertisementManager::OnOnCCPAStateChangeEvent(bool accepted) {
    // The meaning is reversed: accepted = true becomes "do not sell" = false. The GDPR answer
    // below is passed on unchanged.
    if (sdk_) sdk_->SetDoNotSell(!accepted);
}

void KVAdvertisementManager::OnOnGDPRStateChangeEvent(bool accepted) {
    if (sdk_) sdk_->SetHasUserConsent(accepted);
}

engine::Routine KVAdvertisementManager::SetUserIdWhenAttributionIdKnown() {
    // With no adapter to supply an attribution id, the wait below might not end.
    if (_adjustAdapter == nullptr) co_return;
    // Looks the core up again on each check, because it can appear, be replaced or go away while
    // the routine waits.
    const auto known = [] {
        QuorvaneCore* core = QuorvaneCore::Instance;
        return core != nullptr && core->adjustId.has_value() && !core->adjustId->empty();
    };
    co_await engine::WaitUntil(known);
    // Fetched and tested afresh, since teardown may have happened between the wait and this line.
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || sdk_ == nullptr) co_return;
    // The two ids are joined by a bar: user "u1" with attribution id "a9" is sent as "u1|a9".
    sdk_->SetUserId(core->userId + "|" + core->adjustId.value_or(""));
}

// Turns off the SDK's own retries for each unit it registers and marks the unit as not loaded, for
// one format per call. A post-bid chain replaces the high, mid and normal units; with neither a
// chain nor bid floors nothing is registered.
void KVAdvertisementManager::AddWaterfallUnitsAsNotLoaded(bool rewarded) {
    platform::IMediationSdk& sdk = *sdk_;
    std::map<std::string, bool>& status = rewarded ? _rewardedAdUnitIdStatus : _interstitialAdUnitIdStatus;
    const std::string error = rewarded ? "Error adding rewarded ad unit IDs: " : "Error adding interstitial ad unit IDs: ";
    const auto disableRetries = [&](const std::string& id) {
        if (rewarded) {
            sdk.SetRewardedAdExtraParameter(id, "disable_auto_retries", "true");
        } else {
            sdk.SetInterstitialExtraParameter(id, "disable_auto_retries", "true");
        }
        // emplace leaves an existing entry as it is, so a repeated id keeps its status and answers
        // false, which the callers log as a duplicate.
        return status.emplace(id, false).second;
    };
    const auto duplicate = [](const std::string& id) {
        return "An item with the same key has already been added. Key: " + id;
    };
    PostBidAdUnitManager* postBid = rewarded ? _rewardedPostBidManager.get() : _interstitialPostBidManager.get();
    if (postBid != nullptr) {
        for (const PostBidAdUnitState& unit : postBid->Config.Units) {
            if (unit.Id.empty()) continue;
            if (!disableRetries(unit.Id)) QuorvaneLog::LogError(PostBidAdUnitManager::Tag, error + duplicate(unit.Id), false);
        }
        // The chain's units stand in for the waterfall, so the three units below are not added as
        // well.
        return;
    }
    const std::string* high = rewarded ? &_rewardedVideoHighAdUnit : &_interstitialHighAdUnit;
    const std::string* mid = rewarded ? &_rewardedVideoMidAdUnit : &_interstitialMidAdUnit;
    const std::string* normal = rewarded ? &_rewardedVideoNormalAdUnit : &_interstitialNormalAdUnit;
    if (!_isBidFloorEnabled || !AnyNonEmpty({high, mid, normal})) return;
    for (const std::string* id : {high, mid, normal}) {
        // Unlike the chain above, the first duplicate ends the loop: with high "a", mid "a" and
        // normal "b", "a" is registered once and "b" is not reached.
        if (!disableRetries(*id)) {
            QuorvaneLog::LogError(EventsTag, error + duplicate(*id), false);
            return;
        }
    }
}

void KVAdvertisementManager::OnSdkInitializedEvent(const platform::MediationSdkConfiguration& /*configuration*/) {
    // Covers an event that arrives after teardown has released the SDK.
    if (sdk_ == nullptr) return;
    // Both status maps are filled before the preload starts, so its first requests find their
    // units listed.
    AddWaterfallUnitsAsNotLoaded(false);
    AddWaterfallUnitsAsNotLoaded(true);
    // The preload waits a second before its first request, so the ready flag set on the next line
    // is in place by then.
    StartCoroutine(PreloadAds());
    _isMediationInitialized = true;
    _mediationInitializeTime = Utils::Timestamp();
    StartCoroutine(SendInitEvents());
    if (RemoteConfig::GetInstance().GetBool("max_mediation_debugger_enabled", false)) sdk_->ShowMediationDebugger();
}

// Spreads the first loads out: rules at once, the interstitial after about one second, rewarded
// and banner after about two. The waits use real time, so a paused game does not hold them back.
engine::Routine KVAdvertisementManager::PreloadAds() {
    InitInterstitialRules();
    InitBannerRules();
    co_await engine::WaitForSecondsRealtime(1);

    if (_adInitConfig.loadInterstitial) {
        // An active post-bid chain comes first, then bid floors, then the plain unit. A chain with
        // no first unit requests nothing and does not fall through to the others.
        if (IsInterstitialPostBidActive()) {
            if (const PostBidAdUnitState* first = _interstitialPostBidManager->GetFirstUnit()) {
                RequestInterstitial(first->Id);
            }
        } else if (_isBidFloorEnabled) {
            QuorvaneLog::Log(BidFloorTestTag, "First Request - high");
            // Bid floors can be on in general but off for interstitials, in which case the plain
            // unit is loaded.
            RequestInterstitial(_isBidFloorIntEnabled ? _interstitialHighAdUnit : _interstitialAdUnit);
        } else {
            RequestInterstitial(_interstitialAdUnit);
        }
    }
    co_await engine::WaitForSecondsRealtime(1);

    if (_adInitConfig.loadRewarded) {
        if (IsRewardedPostBidActive()) {
            if (const PostBidAdUnitState* first = _rewardedPostBidManager->GetFirstUnit()) RequestRewardedAd(first->Id);
        } else if (_isBidFloorEnabled && _isBidFloorRwEnabled) {
            RequestRewardedAd(_rewardedVideoHighAdUnit);
        } else {
            RequestRewardedAd(_rewardedVideoAdUnit);
        }
    }
    // Loads without showing: the game decides when the banner appears.
    if (_adInitConfig.loadBanner) loadBanner(false);
    // A colour the host chose before the preload is kept.
    if (_bannerBackgroundColor.empty()) _bannerBackgroundColor = "#ffffff";
}

// Gives the attribution id a limited time to arrive, then announces readiness whether it came or
// not. With no core or no adapter the announcement is made without waiting.
engine::Routine KVAdvertisementManager::SendInitEvents() {
    const float timeout = RemoteConfig::GetInstance().GetFloat("adjust_adid_timeout", 1);
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core != nullptr && _adjustAdapter != nullptr) {
        // Shared with the callback, which may fire after the timeout when this routine's own
        // variables are gone.
        auto arrived = std::make_shared<bool>(false);
        try {
            _adjustAdapter->GetAdid([arrived](const std::string&) { *arrived = true; });
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(AttributionTag, std::string("GetAdid failed: ") + e.what(), false);
        }
        const double start = engine::Time::unscaledTime();
        double waited = 0;
        // Checks once per frame. If the adapter answers during the call itself, the loop is
        // skipped. Unscaled time keeps the limit in real seconds even when the game is paused.
        while (!*arrived && waited < timeout) {
            co_await engine::NextFrame{};
            waited = engine::Time::unscaledTime() - start;
        }
        if (!*arrived && waited >= timeout) {
            QuorvaneLog::LogError(AttributionTag, "ADID fetch timed out after " + fmt::format("{}", timeout) + " seconds",
                                  false);
        }
    }
    Quorvane::Event("OnSdkInitializedEvent", -1);
    // Listeners are told last, after the analytics event; this is the signal the game waits for
    // before showing ads.
    OnKelvurAdsSdkInitializedEvent.Raise();
}

engine::Routine KVAdvertisementManager::CheckIdfaStatus() {
    // Nothing written yet is the flow still waiting for the player's answer.
    const auto waiting = [] {
        const std::string& status = IdfaConsentResult::GetInstance().GetStatus();
        return status.empty() || status == "Waiting";
    };
    while (waiting()) co_await engine::NextFrame{};
    // The result value ends up in a log line. If mediation has already been started, for instance
    // by Start, this call changes nothing.
    InitMediation(IdfaConsentResult::GetInstance().GetIdfaResultValue());
}
