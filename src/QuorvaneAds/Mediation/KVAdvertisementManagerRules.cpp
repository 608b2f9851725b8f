// The show rules and the rate-us prompt.
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "QuorvaneCore/Core/Params.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Time.h"

using QuorvaneSDK::AdShowResult;

namespace {

// Decides whether an interstitial or a banner may be shown now, and when to ask for a store
// review. The interstitial and banner set-ups read their limits from RemoteConfig once and start a
// first-display lock; the checks then stop at the first rule that refuses and send the outcome as
// an event. Each lock is a pair of atomics, counted down by a one-second timer whose ticks run on
// the main thread. Times are seconds since start-up, with 0 meaning not yet; the checks compare
// them but leave them unchanged.
constexpr std::chrono::milliseconds kLockTickPeriod{1000};
constexpr std::int64_t kMsPerDay = 86'400'000;

// Toward zero, as a cast would, but a value past the range of int (or not a number)
// saturates instead of being undefined.
int TruncateToInt(double value) {
    // Tested first because clamp would let NaN through to the cast.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // 2.9 gives 2, -0.5 gives 0 and 1e12 gives 2147483647.
    return static_cast<int>(std::clamp(std::trunc(value), lo, hi));
}

// Clamps instead of wrapping, so 3000000000 becomes 2147483647 and not a negative number.
int SaturateToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

float SecondsSinceStartup() { return static_cast<float>(engine::Time::realtimeSinceStartup()); }

int CurrentLevel() { return MonitoringUtils::GetInstance().GetCurrentLevel().level; }

// The core's total play time of all sessions, in whole seconds (0 without a core).
std::int64_t PlayTimeSeconds() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    // The core keeps milliseconds; the division drops the rest, so 90500 counts as 90 seconds.
    return core != nullptr ? core->timeSpend / 1000 : 0;
}

int DaysSinceInstall() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) return 0;
    // Full days only: 36 hours are 129600000 ms and give 1.
    return SaturateToInt((Utils::Timestamp() - core->firstInstallTime) / kMsPerDay);
}

// Whole seconds since a rule time, -1 while it is unset (0).
int SecondsSince(float then, float now) { return then == 0 ? -1 : TruncateToInt(static_cast<double>(now) - then); }

// One tick of a first-display lock: count down to 0, then release on the tick after.
bool LockTick(std::atomic<int>& remaining, std::atomic<bool>& locked) {
    // The release comes one tick after the count reaches 0. From 2, the first tick leaves 1, the
    // second leaves 0 with the lock still on, and the third opens it. The result tells whether the
    // lock still holds.
    const int left = remaining.load(std::memory_order_acquire);
    if (left <= 0) {
        locked.store(false, std::memory_order_release);
        return false;
    }
    remaining.store(left - 1, std::memory_order_release);
    locked.store(true, std::memory_order_release);
    return true;
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

void AddAdFreeParameters(Params& parameters) {
    parameters.Set("days_since_install", DaysSinceInstall())
        .Set("ad_free_days", RemoteConfig::GetInstance().GetInt("ad_free_days", 1));
}

// The prompt held back by its rules: the readiness flags given, then the two times.
void ReportRateUsLocked(Params& parameters, float timeSinceLastDisplayed, float lastDisplayed) {
    QuorvaneLog::Log(KVAdvertisementManager::RateUsTag, "LOCKED on ShowRateUs");
    parameters.Set("time_since_last_time_rate_us_displayed", timeSinceLastDisplayed)
        .Set("last_displayed_rate_us_time", lastDisplayed);
    Quorvane::Event("RateUsEvent_NotShowCalled", CurrentLevel(), parameters);
}

}  // namespace

// ---- set-up ----

void KVAdvertisementManager::StartFirstDisplayLock(int delaySeconds, std::unique_ptr<platform::PeriodicTimer>& timer,
                                                   std::atomic<int>& remaining, std::atomic<bool>& locked) {
    // The old timer goes first, because its ticks write to the same two atomics that are set
    // below.
    timer.reset();
    // The delay is measured against play time over all sessions, so a restart does not begin it
    // again. With a delay of 90 and 60 seconds played, 30 are left; with 200 played the result is
    // negative, the lock stays open and no timer starts.
    const std::int64_t left = static_cast<std::int64_t>(delaySeconds) - PlayTimeSeconds();
    remaining.store(SaturateToInt(left), std::memory_order_release);
    locked.store(left > 0, std::memory_order_release);
    if (left <= 0) return;
    // On the engine clock each tick runs from the action queue, on the main thread.
    timer = platform::StartPeriodicTimer(
        kLockTickPeriod, [&remaining, &locked] { return LockTick(remaining, locked); },
        [](std::function<void()> tick) { ExecuteOnMainThread(std::move(tick)); });
}

// The ticks hold references to the manager's atomics, so the timers have to be stopped before
// those members go away.
void KVAdvertisementManager::StopRuleTimers() {
    _intTimer.reset();
    _bannerDelayTimer.reset();
    _rateUsTimer.reset();
}

// Runs once; later calls return at the flag, so changed remote values are not picked up
// afterwards. The lock starts last because it needs the delay read above it.
void KVAdvertisementManager::InitInterstitialRules() {
    if (_rulesInitialized) return;
    _rulesInitialized = true;
    QuorvaneLog::Log(InterstitialRulesTag, "Initializing Interstitial Rules");
    const RemoteConfig& remote = RemoteConfig::GetInstance();
    _interstitialDisplayInterval = remote.GetInt("toolbay_ads_interstitial_display_interval", 60);
    // A negative value here or in the frequency below switches that level rule off.
    _firstLevelToDisplay = remote.GetInt("toolbay_ads_interstitial_first_level_to_display", 15);
    _levelFrequency = remote.GetInt("toolbay_ads_interstitial_level_frequency", 2);
    _firstInterstitialDelay = remote.GetInt("toolbay_ads_first_interstitial_delay", 0);
    _interShowLogic = remote.Get("toolbay_ads_display_logic", ShowLogicLevelBased);
    _firstInterDisplayTimeAfterStart = remote.GetInt("toolbay_ads_interstitial_first_int_display_after_start", 90);
    _isInterstitialEnabled = remote.GetBool("toolbay_interstitial_enabled", true);
    _rewardedResetsInterTimer = remote.GetBool("toolbay_ads_rewarded_resets_interstitial_timer", true);
    _rewardedResetsInterLevelFrequency =
        remote.GetBool("toolbay_ads_rewarded_resets_interstitial_level_frequency", true);
    StartFirstDisplayLock(_firstInterstitialDelay, _intTimer, _intRemainingTime, _isIntLocked);
}

// Also runs once. Without remote values banners are off, and the lock would last for the first
// 1200 seconds of play.
void KVAdvertisementManager::InitBannerRules() {
    if (_bannerRulesInitialized) return;
    _bannerRulesInitialized = true;
    QuorvaneLog::Log(BannerRulesTag, "Initializing Banner Rules");
    const RemoteConfig& remote = RemoteConfig::GetInstance();
    _isBannerEnabled = remote.GetBool("toolbay_banner_enabled", false);
    _firstBannerDelay = remote.GetInt("toolbay_ads_first_banner_delay", 1200);
    StartFirstDisplayLock(_firstBannerDelay, _bannerDelayTimer, _bannerDelayRemainingTime, _isBannerDelayLocked);
}

// ---- interstitial and banner rules ----

bool KVAdvertisementManager::IsTimerReady(float realTimeSinceStartup) {
    // Two cooldowns of the same length apply, one after a rewarded ad and one after an
    // interstitial, and both must have run out. Widened to double so that the subtractions below
    // keep their fractions.
    const double now = realTimeSinceStartup;
    if (_isIntLocked.load(std::memory_order_acquire)) return false;
    // An interval of 0 switches off both cooldowns and also the wait after start-up; only the lock
    // above still counts.
    if (_interstitialDisplayInterval == 0) return true;
    if (_rewardedResetsInterTimer && _lastTimeRewardedDisplayed != 0) {
        // With an interval of 60, a rewarded ad closed at 100 and now at 130, 30 seconds are left
        // and the answer is no. The fraction is cut off, so at 159.5 the remaining half second
        // counts as 0 and the check passes.
        const int left = TruncateToInt(_lastTimeRewardedDisplayed - now + _interstitialDisplayInterval);
        if (left > 0) {
            QuorvaneLog::Log(InterstitialRulesTag, "TimerLock: Rewarded cooldown still in interval: " +
                                                       std::to_string(left));
            return false;
        }
    }
    // No interstitial has been shown yet, so there is no time to count from. The incremental and
    // combined logics wait for a set time after start-up, 90 seconds by default; the others pass
    // at once.
    if (_lastTimeAdDisplayed == 0) {
        if (_interShowLogic == ShowLogicIncremental || _interShowLogic == ShowLogicAll) {
            return now >= _firstInterDisplayTimeAfterStart;
        }
        return true;
    }
    const int left = TruncateToInt(_interstitialDisplayInterval - (now - _lastTimeAdDisplayed));
    if (left <= 0) return true;
    QuorvaneLog::Log(InterstitialRulesTag, "TimerLock: Still in interval: " + std::to_string(left));
    return false;
}

// The first level is exclusive and the frequency inclusive. With a first level of 15, level 15 is
// refused and 16 passes. With a frequency of 2 and the last ad at level 20, 21 is refused and 22
// passes.
AdShowResult KVAdvertisementManager::CheckLevelRules() {
    const std::int64_t level = CurrentLevel();
    if (_firstLevelToDisplay == -1 && _levelFrequency == -1) return AdShowResult::Allowed;
    if (_firstLevelToDisplay >= 0 && level <= _firstLevelToDisplay) return AdShowResult::LevelNotReached;
    if (_levelFrequency >= 0 && level - _lastLevelAdDisplayed < _levelFrequency) return AdShowResult::LevelFrequency;
    return AdShowResult::Allowed;
}

// The first rule that refuses gives the reason, so the order of the tests decides what is
// reported. Each call sends an event, even when the show is allowed, so polling it every frame
// would send one every frame.
AdShowResult KVAdvertisementManager::ShouldShowInterstitial() {
    const float now = SecondsSinceStartup();
    const int level = CurrentLevel();
    AdShowResult result = AdShowResult::Allowed;
    if (!_isInterstitialEnabled) {
        result = AdShowResult::InterstitialDisabled;
    } else if (_isAdFreeDay) {
        // An ad-free day beats the lock and the cooldown, but a remote switch-off is reported
        // ahead of it.
        result = AdShowResult::AdFreePeriod;
    } else if (_isIntLocked.load(std::memory_order_acquire)) {
        // IsTimerReady tests this lock too; asking here first reports it as the first delay and
        // not as a cooldown.
        result = AdShowResult::FirstDelayLock;
    } else if (!IsTimerReady(now)) {
        result = AdShowResult::TimerCooldown;
    } else if (_interShowLogic == ShowLogicLevelBased || _interShowLogic == ShowLogicAll) {
        // Level rules count for the level-based and combined logics only; the incremental one has
        // passed once its timer is ready.
        result = CheckLevelRules();
    }

    Params parameters = Params::New();
    parameters.Set("result", Utils::GetEnumMemberValue(result))
        .Set("display_logic", _interShowLogic.empty() ? std::string("unknown") : _interShowLogic)
        .Set("level", level)
        .Set("time_since_start", TruncateToInt(now));
    // Adds only the figures behind the rule that refused, so the event explains its result.
    // Allowed adds nothing.
    switch (result) {
        case AdShowResult::AdFreePeriod: AddAdFreeParameters(parameters); break;
        case AdShowResult::TimerCooldown:
            parameters.Set("time_since_last_ad", SecondsSince(_lastTimeAdDisplayed, now))
                .Set("time_since_last_rewarded", SecondsSince(_lastTimeRewardedDisplayed, now))
                .Set("display_interval", _interstitialDisplayInterval);
            break;
        case AdShowResult::LevelNotReached: parameters.Set("first_level_to_display", _firstLevelToDisplay); break;
        case AdShowResult::LevelFrequency:
            // Subtracted in 64 bits and then clamped, so extreme level numbers cannot overflow an
            // int.
            parameters.Set("level_frequency", _levelFrequency)
                .Set("levels_since_last_ad", SaturateToInt(static_cast<std::int64_t>(level) - _lastLevelAdDisplayed));
            break;
        case AdShowResult::FirstDelayLock:
            parameters.Set("first_delay_remaining", _intRemainingTime.load(std::memory_order_acquire));
            break;
        case AdShowResult::InterstitialDisabled: parameters.Set("toolbay_interstitial_enabled", 0); break;
        default: break;
    }
    Quorvane::Event("ads_interstitial_rule_check", level, parameters);
    return result;
}

// Has the same shape as the interstitial check but no cooldown or level rules: once the lock is
// open, only the remote switch and an ad-free day can refuse. It sends its event on each call as
// well, with -1 in place of the level.
AdShowResult KVAdvertisementManager::ShouldShowBanner() {
    AdShowResult result = AdShowResult::Allowed;
    if (!_isBannerEnabled) {
        result = AdShowResult::BannerDisabled;
    } else if (_isAdFreeDay) {
        result = AdShowResult::AdFreePeriod;
    } else if (_isBannerDelayLocked.load(std::memory_order_acquire)) {
        result = AdShowResult::BannerDelayLock;
    }
    Params parameters = Params::New();
    parameters.Set("result", Utils::GetEnumMemberValue(result));
    switch (result) {
        case AdShowResult::AdFreePeriod: AddAdFreeParameters(parameters); break;
        case AdShowResult::BannerDelayLock:
            parameters.Set("banner_delay_remaining", _bannerDelayRemainingTime.load(std::memory_order_acquire));
            break;
        case AdShowResult::BannerDisabled: parameters.Set("toolbay_banner_enabled", 0); break;
        default: break;
    }
    Quorvane::Event("ads_banner_rule_check", -1, parameters);
    return result;
}

// ---- rate-us ----
// Nothing turns _isRateUsEnabled on in this build: the prompt only logs.

void KVAdvertisementManager::InitRateUs() {
    QuorvaneLog::Log(RateUsTag, "Initializing RateUs functionality");
    if (!_isRateUsEnabled) {
        QuorvaneLog::Log(RateUsTag, "Rate Us disabled via remote config");
        return;
    }
    const RemoteConfig& remote = RemoteConfig::GetInstance();
    _firstRateUsLevelToDisplay = remote.GetInt("toolbay_rate_us_first_level_to_display", 10);
    _firstRateUsDisplayAfterStart = remote.GetInt("toolbay_rate_us_first_display_after_start", 600);
    _rateUsLevelFrequency = remote.GetInt("toolbay_rate_us_level_frequency", 100000);
    _rateUsShowLogic = remote.Get("toolbay_rate_us_display_logic", ShowLogicLevelBased);
    _rateUsDisplayInterval = remote.GetInt("toolbay_rate_us_display_interval", 100000);
    _firstRateUsDelay = remote.GetInt("toolbay_rate_us_first_delay", 600);
    StartFirstDisplayLock(_firstRateUsDelay, _rateUsTimer, _rateUsRemainingTime, _isRateUsLocked);
    // A second call must end the earlier routine, or two loops would prompt side by side. The
    // handle is cleared because the logic may have changed and no new routine may follow.
    if (rateUsRoutine_) StopCoroutine(rateUsRoutine_);
    rateUsRoutine_ = {};
    if (_rateUsShowLogic == ShowLogicIncremental) rateUsRoutine_ = StartCoroutine(RateUsIncrementalRoutine());
}

// Asks once after the start-up wait, then again after each interval. With the defaults that is at
// 600 seconds and every 100000 after it. A refusal by the timer rule does not end the loop; the
// next round asks again.
engine::Routine KVAdvertisementManager::RateUsIncrementalRoutine() {
    co_await engine::WaitForSeconds(_firstRateUsDisplayAfterStart);
    for (;;) {
        ShowRateUsIncremental();
        // A repeat of nothing would ask every frame: once is all it gets.
        if (_rateUsDisplayInterval <= 0) co_return;
        co_await engine::WaitForSeconds(_rateUsDisplayInterval);
    }
}

// Serves the level-based logic only; the incremental one is driven by its own routine.
void KVAdvertisementManager::OnLevelCompleted() {
    if (!_isRateUsEnabled) return;
    if (_rateUsShowLogic == ShowLogicLevelBased) ShowRateUsLevelBased();
}

// Any logic other than incremental goes by the level rules here, the combined one included.
void KVAdvertisementManager::ShowRateUs() {
    if (!_isRateUsEnabled) {
        QuorvaneLog::Log(RateUsTag, "Rate Us disabled via remote config");
        return;
    }
    if (_rateUsShowLogic == ShowLogicIncremental) {
        ShowRateUsIncremental();
    } else {
        ShowRateUsLevelBased();
    }
}

void KVAdvertisementManager::ShowRateUsLevelBased() {
    // Both answers are fetched before deciding, because a refusal reports both. The timer check
    // also updates the elapsed time that goes into that report.
    const bool levelReady = IsRateUsLevelReady();
    const bool timerReady = IsRateUsTimerReady(SecondsSinceStartup());
    if (levelReady && timerReady) {
        RequestRateUs();
        return;
    }
    Params parameters = Params::New();
    parameters.Set("is_level_ready", TrueFalse(levelReady)).Set("is_timer_ready", TrueFalse(timerReady));
    ReportRateUsLocked(parameters, _timeSinceLastRateUsDisplayed, _lastTimeRateUsDisplayed);
}

// Looks at the timer only, so the level plays no part in this logic.
void KVAdvertisementManager::ShowRateUsIncremental() {
    const bool timerReady = IsRateUsTimerReady(SecondsSinceStartup());
    if (timerReady) {
        RequestRateUs();
        return;
    }
    Params parameters = Params::New();
    parameters.Set("is_timer_ready", TrueFalse(timerReady));
    ReportRateUsLocked(parameters, _timeSinceLastRateUsDisplayed, _lastTimeRateUsDisplayed);
}

// Also stores the elapsed time as a side effect, but only past the early returns; before the first
// prompt the old value stays. With an interval of 600, a prompt at 100 and now at 650, 50 seconds
// are left and the answer is no.
bool KVAdvertisementManager::IsRateUsTimerReady(float realTimeSinceStartup) {
    if (_isRateUsLocked.load(std::memory_order_acquire)) return false;
    if (_rateUsDisplayInterval == 0) return true;
    if (_lastTimeRateUsDisplayed == 0) return true;
    _timeSinceLastRateUsDisplayed = realTimeSinceStartup - _lastTimeRateUsDisplayed;
    return TruncateToInt(static_cast<double>(_rateUsDisplayInterval) - _timeSinceLastRateUsDisplayed) <= 0;
}

// As in CheckLevelRules, -1 switches a limit off, here through a case for each combination. The
// first level is again exclusive.
bool KVAdvertisementManager::IsRateUsLevelReady() {
    if (_isRateUsLocked.load(std::memory_order_acquire)) return false;
    const std::int64_t level = CurrentLevel();
    const int first = _firstRateUsLevelToDisplay;
    const int frequency = _rateUsLevelFrequency;
    const std::int64_t sinceLast = level - _lastLevelRateUsDisplayed;
    if (first == -1 && frequency == -1) return true;
    if (first == -1 && frequency >= 0) return sinceLast >= frequency;
    if (frequency == -1 && first >= 0) return level > first;
    // Before the first prompt the last level is below 1 and the frequency does not count. With a
    // first level of 10 and a frequency of 5, level 11 passes; after a prompt at 11, level 15 is
    // refused and 16 passes.
    return (_lastLevelRateUsDisplayed < 1 || sinceLast >= frequency) && level > first;
}

// Sends its event before the outcome is known, so it counts requests and not popups seen.
void KVAdvertisementManager::RequestRateUs() {
    QuorvaneLog::Log(RateUsTag, "ShowRateUs called");
    Quorvane::Event("RateUsEvent_ShowCalled", CurrentLevel(),
                    Params::New()
                        .Set("time_since_last_time_rate_us_displayed", _timeSinceLastRateUsDisplayed)
                        .Set("last_displayed_rate_us_time", _lastTimeRateUsDisplayed));
    // The callback may run after the manager is gone, so it holds this reference and not the raw
    // pointer, and tests it before writing.
    const engine::Ref<KVAdvertisementManager> self = self_;
    QuorvaneStoreReview::RequestReview([self](bool shown) {
        if (!shown) {
            QuorvaneLog::Log(RateUsTag, "Rate Us popup couldn't be shown");
            return;
        }
        if (KVAdvertisementManager* manager = self.get()) {
            // Time and level are noted only when the popup really appeared. A failed request
            // leaves them alone, so it starts no new interval.
            manager->_lastTimeRateUsDisplayed = SecondsSinceStartup();
            manager->_lastLevelRateUsDisplayed = CurrentLevel();
        }
        QuorvaneLog::Log(RateUsTag, "Rate Us popup was shown successfully");
    });
}
