/*
 * Turns game, ad and currency calls into records that carry the session id and are queued on the
 * core object. Level and ad calls run through CustomEvent or AdEvent into Send, while Transaction
 * builds its own record type and then informs the publishing adapter as well. The level calls
 * update the current level or the stored results first and send second, and CurrentLevelTime
 * relies on the start recorded by an earlier LevelStarted. Adapter calls, completion handlers and
 * the review request have their own try blocks, so a failure there is logged and does not reach
 * the game.
 */
#include "QuorvaneCore/Core/Quorvane.h"

#include <limits>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/DataModels/EventData.h"
#include "QuorvaneCore/Core/DataModels/QuorvaneRequest.h"
#include "QuorvaneCore/Core/DataModels/TransactionData.h"
#include "QuorvaneCore/Core/InGameSettingsPopup.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

namespace {

// Start-up step 1: the engine loads the SDK's first scene before any other, and that
// scene holds the core object.
constexpr const char* kMissingCoreWarning =
    "Quorvane SDK is not working correctly: there is no QuorvaneCore object. Put the QuorvaneCore object in the "
    "SDK's first scene (build index 0, the scene the game loads first), so that it is awake before anything sends "
    "events. This event was dropped.";

// Returns null after the warning, so callers must stop on null. TrackAdsEvent reads Instance
// itself and stays silent, which keeps a level call without a core to a single warning.
QuorvaneCore* CoreOrWarn() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) engine::Console::Warning(kMissingCoreWarning);
    return core;
}

std::string Decimal(long long value) { return fmt::format("{}", value); }

// Mirrors a level event to the ads adapter as a map with one entry: level 7 is sent as "value"
// with the text "7". The adapter is optional, and its exceptions end here.
void TrackAdsEvent(const char* name, int level) {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || !core->QuorvaneAdsAdapter) return;
    try {
        core->QuorvaneAdsAdapter->TrackEvent(name, std::map<std::string, std::string>{{"value", Decimal(level)}});
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("EVENT", fmt::format("The ads bridge failed on {0}: {1}", name, e.what()), false);
    }
}

// final - amount without overflowing: a balance that cannot be represented is
// reported at the nearest end of the range.
std::int64_t StartingBalance(std::int64_t finalAmount, std::int64_t amount) {
    std::int64_t result = 0;
    // The builtin returns true on overflow. Normally final 150 with amount 50 gives 100.
    // Subtracting a positive amount can only fall below the minimum and subtracting a negative one
    // can only pass the maximum, so the sign of amount picks the end of the range.
    if (!__builtin_sub_overflow(finalAmount, amount, &result)) return result;
    return amount > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Number, state and id are written together so that the three keys describe the same level.
void StoreLevelResult(int level, const std::string& originalLevelId, const char* state) {
    PlayerPrefs::SetInt(MetaDataKeys::KeyLastLevel, level);
    PlayerPrefs::SetString(MetaDataKeys::KeyLastLevelState, state);
    PlayerPrefs::SetString(MetaDataKeys::KeyLastLevelId, originalLevelId);
}

}  // namespace

void Quorvane::Init() {
    QuorvaneLog::Log("QUORVANE", "Initializing SDK...");
    MetaDataUtils::GetInstance();
}

void Quorvane::Event(const std::string& type, int level, const std::optional<Params>& parameters,
                     const std::string& originalLevelId) {
    // Sends a level time of 0; a caller that has a duration to report uses CustomEvent directly.
    CustomEvent(type, level, originalLevelId, 0, parameters);
}

void Quorvane::CustomEvent(const std::string& type, int level, const std::string& originalLevelId,
                           std::int64_t levelTime, const std::optional<Params>& param) {
    QuorvaneLog::Log("EVENT", fmt::format("Event: {0}, Level: {1}, Parameters: {2}", type, level,
                                          param ? param->ToString() : std::string()));
    Send(EventPath, type, level, originalLevelId, levelTime, param);
}

void Quorvane::AdEvent(const std::string& type, int level, const std::string& originalLevelId,
                       std::int64_t levelTime, const std::optional<Params>& param) {
    // Differs from CustomEvent in the endpoint and in writing no log line of its own.
    Send(AdEventPath, type, level, originalLevelId, levelTime, param);
}

void Quorvane::Send(const char* path, const std::string& type, int level, const std::string& originalLevelId,
                    std::int64_t levelTime, const std::optional<Params>& param) {
    QuorvaneCore* core = CoreOrWarn();
    if (core == nullptr) return;
    // Filling the record is inside the try along with queueing it, so a throw from the session,
    // revenue or user state lookup costs this one event and nothing more.
    try {
        EventData record;
        record.FillBaseData(core->GetCurrentSession()->GetSessionID());
        record.type = type;
        record.level = level;
        record.ltv = QuorvaneServices::Ltv()->LifeTimeRevenue();
        // The fallback reads the level that MonitoringUtils holds as current, which is why
        // LevelStarted sets that level before it sends.
        record.level_id =
            !originalLevelId.empty() ? originalLevelId : MonitoringUtils::GetInstance().GetCurrentLevel().original_level;
        record.level_time = levelTime;
        record.user_state = QuorvaneServices::UserState()->GetUserStateJson();
        if (param) record.SetParameters(*param);
        core->AddToQueue(QuorvaneRequest(path, record));
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("EVENT", fmt::format("The event {0} could not be queued: {1}", type, e.what()), false);
    }
}

std::int64_t Quorvane::CurrentLevelTime() {
    const QuorvaneLevel& current = MonitoringUtils::GetInstance().GetCurrentLevel();
    if (current.level_time == 0) return 0;
    std::int64_t elapsed = 0;
    // Both values are in milliseconds: a start at 10000 and a clock at 12500 give 2500. A
    // difference that does not fit in 64 bits is reported as 0.
    if (__builtin_sub_overflow(Utils::Timestamp(), current.level_time, &elapsed)) return 0;
    return elapsed;
}

void Quorvane::LevelStarted(int level, const std::string& originalLevelId, const std::optional<Params>& parameters) {
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    QuorvaneLog::LogCustomKey("started_level", Decimal(level));
    QuorvaneLog::LogCustomKey("started_level_id", originalLevelId);
    QuorvaneLog::LogCustomKey("total_level_completes", Decimal(meta.GetLevelCompleteCount()));

    // Must come before CustomEvent below: with an empty originalLevelId, Send asks MonitoringUtils
    // for the id and would otherwise get the previous level's.
    MonitoringUtils::GetInstance().SetCurrentLevel(level, originalLevelId);

    PlayerPrefs::SetInt(MetaDataKeys::KeyCurrentLevel, level);
    meta.IncrementByOne(MetaDataKeys::KeyLevelStartCount);
    meta.IncrementByOne(MetaDataKeys::KeySessionLevelStartCount);
    PlayerPrefs::SetString(MetaDataKeys::KeyCurrentLevelId, originalLevelId);

    CustomEvent(LEVEL_STARTED, level, originalLevelId, 0, parameters);
    TrackAdsEvent("level_start", level);
}

void Quorvane::LevelCompleted(int level, const std::string& originalLevelId,
                              const std::optional<Params>& parameters) {
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    QuorvaneLog::LogCustomKey("last_completed_level", Decimal(level));
    QuorvaneLog::LogCustomKey("last_completed_level_id", originalLevelId);
    QuorvaneLog::LogCustomKey("total_level_completes", Decimal(meta.GetLevelCompleteCount()));

    // Taken before the bookkeeping and the sending, so that neither adds to the reported duration.
    const std::int64_t levelTime = CurrentLevelTime();

    StoreLevelResult(level, originalLevelId, "SUCCESS");
    meta.IncrementByOne(MetaDataKeys::KeyLevelCompleteCount);
    meta.IncrementByOne(MetaDataKeys::KeySessionLevelCompleteCount);
    // The recent results are recorded as one letter per level: 'W' here, 'F' in LevelFailed.
    meta.UpdateLastXLevelsFailCount('W');

    CustomEvent(LEVEL_COMPLETED, level, originalLevelId, levelTime, parameters);
    TrackAdsEvent("level_complete", level);

    if (OnLevelCompleted.Empty()) return;
    // A throwing handler is logged here, so the rate-us check after it still runs.
    try {
        OnLevelCompleted.Raise();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("EVENT", std::string("An OnLevelCompleted handler failed: ") + e.what(), false);
    }
    const int rateUsLevel = RemoteConfig::GetInstance().GetInt("toolbay_rate_us_show_on_level_completed", -1);
    // -1 is the default when the remote key is not set and means no prompt, even for a level
    // numbered -1. With 5 configured, completing level 5 asks for a review and completing level 6
    // does not.
    if (rateUsLevel != -1 && rateUsLevel == level) RequestRateUs(level);
}

void Quorvane::LevelFailed(int level, const std::string& originalLevelId, const std::optional<Params>& parameters) {
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    QuorvaneLog::LogCustomKey("last_failed_level", Decimal(level));
    QuorvaneLog::LogCustomKey("last_failed_level_id", originalLevelId);
    QuorvaneLog::LogCustomKey("total_level_completes", Decimal(meta.GetLevelCompleteCount()));

    const std::int64_t levelTime = CurrentLevelTime();

    meta.IncrementByOne(MetaDataKeys::KeySessionLevelFailCount);
    // Compares with the previous result, so it has to run before KeyLastLevel is overwritten
    // below. From a count of 0 a failure on any level adds one; after that the failed level must
    // equal the last one, so failing level 4 twice in a row takes the count from 0 to 2.
    if (meta.GetSessionLevelRecurringFailCount() == 0 || level == meta.GetLastLevel()) {
        meta.IncrementByOne(MetaDataKeys::KeySessionLevelRecurringFailCount);
    }

    PlayerPrefs::SetInt(MetaDataKeys::KeyLastLevel, level);
    PlayerPrefs::SetString(MetaDataKeys::KeyLastLevelState, "FAILED");
    meta.UpdateLastXLevelsFailCount('F');
    PlayerPrefs::SetString(MetaDataKeys::KeyLastLevelId, originalLevelId);

    CustomEvent(LEVEL_FAILED, level, originalLevelId, levelTime, parameters);
    TrackAdsEvent("level_failed", level);
}

void Quorvane::AdEventV2(const std::string& type, const std::string& json) {
    QuorvaneLog::Log("AD", "Event: " + type + " JSON: " + json);
    const QuorvaneCore* core = QuorvaneCore::Instance;
    // Either switch is enough: remote config is asked only when the open response is absent or
    // does not enable the logs. Each pointer is tested on the way, since a core can exist without
    // an open response or an ad config.
    bool enabled = core != nullptr && core->openResponse && core->openResponse->ad_config &&
                   core->openResponse->ad_config->ad_callback_logs;
    if (!enabled) enabled = RemoteConfig::GetInstance().GetBool("toolbay_ad_callback_logs_enabled", false);
    if (!enabled) return;
    Params bag = Params::New();
    bag.CustomString(json);
    // The JSON travels as custom data, which the entry limit does not touch. A type "Loaded" is
    // sent as "AdEvent_Loaded" with level -1, yet the empty id still makes Send fill in the
    // current level's id.
    AdEvent("AdEvent_" + type, -1, "", 0, bag);
}

void Quorvane::InterstitialEvent(const std::string& eventType, const QuorvaneLevel& level, const std::string& source,
                                 const std::string& adUuid, int result, const std::string& mediationInfo) {
    // "mediation_info" packs two values into one entry: info "net" and uuid "a1" become "net|a1".
    // RewardedEvent builds it the same way, so a change of format belongs in both.
    const Params parameters = Params::New()
                                  .Set("ad_placement_source", source)
                                  .Set("mediation_info", mediationInfo + "|" + adUuid)
                                  .Set("result", result);
    CustomEvent(eventType, level.level, level.original_level, 0, parameters);
}

void Quorvane::RewardedEvent(const std::string& eventType, const QuorvaneLevel& level, const std::string& type,
                             const std::string& source, const std::string& item, const std::string& adUuid, int result,
                             const std::string& mediationInfo) {
    // Four text entries and one integer stay within the limit of 8 per kind; text entries beyond
    // that limit would be dropped by Params.
    const Params parameters = Params::New()
                                  .Set("ad_placement_category", type)
                                  .Set("ad_placement_source", source)
                                  .Set("ad_placement_item", item)
                                  .Set("mediation_info", mediationInfo + "|" + adUuid)
                                  .Set("result", result);
    CustomEvent(eventType, level.level, level.original_level, 0, parameters);
}

void Quorvane::Transaction(const std::string& type, int level, std::int64_t amount, std::int64_t finalAmount,
                           const std::string& source) {
    QuorvaneCore* core = CoreOrWarn();
    if (core == nullptr) return;
    // Queueing and the adapter call below are guarded separately, so a transaction that could not
    // be queued is still offered to the publishing adapter.
    try {
        TransactionData record;
        record.FillBaseData(core->GetCurrentSession()->GetSessionID());
        record.type = type;
        record.amount = amount;
        record.final_amount = finalAmount;
        record.source = source;
        record.level = level;
        core->AddToQueue(QuorvaneRequest(TransactionPath, record));
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("EVENT", fmt::format("The transaction {0} could not be queued: {1}", type, e.what()),
                              false);
    }
    if (!core->VornaPublishingQuorvaneAdapter) return;
    try {
        // The adapter takes the balance before and after, while the caller supplies the change and
        // the end. An amount of -30 with a final amount of 70 is reported as going from 100 to 70.
        core->VornaPublishingQuorvaneAdapter->LogGameEconomyEvent(source, type, amount,
                                                                  StartingBalance(finalAmount, amount), finalAmount);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("EVENT", std::string("The publishing bridge failed on a transaction: ") + e.what(),
                              false);
    }
}

void Quorvane::RequestRateUs(int level) { RequestRateUs(level, "level_completed"); }

void Quorvane::RequestRateUs(int level, const std::string& source) {
    const Params bag = Params::New().Set("source", source);
    Event("RateUs_ShowCalled", level, bag, "");
    try {
        // level and bag are captured by value because the answer may arrive after this function
        // has returned. The answer adds a second event, shown or not shown, to the
        // "RateUs_ShowCalled" already sent; a request that throws is only logged.
        QuorvaneServices::StoreReview()->RequestReview([level, bag](bool shown) {
            Event(shown ? "RateUs_Shown" : "RateUs_NotShown", level, bag, "");
        });
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("RATE-US", std::string("The review request failed: ") + e.what(), false);
    }
}

// With nothing stored the sound is on. Any non-zero value counts as on here, while the vibration
// flag accepts only 1.
bool Quorvane::IsInGameSoundEnabled() { return PlayerPrefs::GetInt(MetaDataKeys::KeyInGameSoundEnabled, 1) != 0; }

void Quorvane::SetInGameSoundEnabled(bool enabled) {
    PlayerPrefs::SetInt(MetaDataKeys::KeyInGameSoundEnabled, enabled ? 1 : 0);
    // Written out at once, so the choice does not depend on a later save.
    PlayerPrefs::Save();
}

bool Quorvane::IsInGameVibrationEnabled() { return PlayerPrefs::GetInt(KeyInGameVibrationEnabled, 1) == 1; }

void Quorvane::SetInGameVibrationEnabled(bool enabled) {
    PlayerPrefs::SetInt(KeyInGameVibrationEnabled, enabled ? 1 : 0);
    PlayerPrefs::Save();
}

void Quorvane::ShowInGameSettingsPopup(std::function<void(bool isOn)> onVibrationChanged,
                                       std::function<void(bool isOn)> onSoundChanged,
                                       std::function<void()> onChatRequested,
                                       std::function<void()> onRestorePurchasesRequested) {
    // The order must match the popup's fields: the vibration and sound callbacks have the same
    // type, so swapping them would still compile.
    InGameSettingsPopup::Show({std::move(onVibrationChanged), std::move(onSoundChanged), std::move(onChatRequested),
                               std::move(onRestorePurchasesRequested)});
}

engine::Routine Quorvane::ResetSoundWithDelay() {
    // Read once, before the wait: a flag changed during the delay has no effect on a run already
    // started. When it is off, the routine ends without waiting.
    const bool enabled = QuorvaneCore::Instance != nullptr && QuorvaneCore::Instance->isSoundFixEnabled;
    if (!enabled) co_return;
    co_await engine::WaitForSeconds(SoundResetDelaySeconds);
    QuorvaneServices::AudioReset()->ResetAudio();
}

// The event is a static member, so its handlers would otherwise carry over from one test to the
// next.
void Quorvane::ResetForTests() { OnLevelCompleted.Clear(); }
