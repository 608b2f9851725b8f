/*
 * Turns game progress (levels, watched ads, revenue, play time) into attribution events. Each Send
 * method picks the token of a fixed milestone, passes it to SendToAdjust and then normally runs
 * CheckDynamicEvents, which tests the fetched rules against the current counters.
 * FetchTokenLogicsFromEndpoint fills that rule list from the backend; until it has answered, only
 * the fixed milestones can send. The singleton holds the rules and the set of unique tokens
 * already sent, which is also kept in PlayerPrefs so that it outlives the process.
 */
#include "QuorvaneCore/Core/KelvurEventUtils.h"

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/AdjustTokens.h"
#include "QuorvaneCore/Core/DataModels/BaseData.h"
#include "QuorvaneCore/Core/DataModels/EventLogicResponse.h"
#include "QuorvaneCore/Core/DataModels/QuorvaneData.h"
#include "QuorvaneCore/Core/DataModels/QuorvaneLevel.h"
#include "QuorvaneCore/Core/ExpressionParser.h"
#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

namespace {

using TokenOf = std::string (*)();

// In the order of KelvurEventUtils::_playTimes.
constexpr std::array<TokenOf, 4> _playTimeTokens{&AdjustTokens::Timespend_30, &AdjustTokens::Timespend_60,
                                                 &AdjustTokens::Timespend_120, &AdjustTokens::Timespend_210};

constexpr std::int64_t kMillisecondsPerMinute = 60'000;

// Built on first use, because the constructor already reads PlayerPrefs. Emptying the slot
// destroys the instance, and the next GetInstance loads the stored tokens afresh.
std::unique_ptr<KelvurEventUtils>& Slot() {
    static std::unique_ptr<KelvurEventUtils> instance;
    return instance;
}

// Holds no pointer to the singleton but looks it up at each call, so it still works after
// ResetForTests has replaced the instance.
class LevelEventsToKelvur final : public ILevelEventSender {
public:
    void SendLevelEvents(const QuorvaneLevel& level) override {
        KelvurEventUtils::GetInstance().SendLevelEvents(level.level);
    }
};

// Matches exact levels only: 50 gives a token, 51 gives an empty string, which SendToAdjust turns
// down with a log line.
std::string LevelToken(int level) {
    switch (level) {
        case 20: return AdjustTokens::Level_20();
        case 50: return AdjustTokens::Level_50();
        case 100: return AdjustTokens::Level_100();
        case 200: return AdjustTokens::Level_200();
        case 300: return AdjustTokens::Level_300();
        case 500: return AdjustTokens::Level_500();
        case 1000: return AdjustTokens::Level_1000();
        default: return std::string();
    }
}

// The milestones of both ad kinds are reached by the count before the ad.
std::string WatchedToken(int countBefore, TokenOf at10, TokenOf at25, TokenOf at50) {
    switch (countBefore) {
        case 10: return at10();
        case 25: return at25();
        case 50: return at50();
        default: return std::string();
    }
}

// Reads back what StoreSentTokens wrote, skipping empty pieces. For "a,,b" the ends found are 1, 2
// and 4: "a" is kept, the empty piece at 2 is skipped, "b" is kept, and start becomes 5, past the
// size of 4. An empty text makes one pass and inserts nothing. The format relies on tokens that
// contain no comma.
std::set<std::string> LoadSentTokens() {
    std::set<std::string> tokens;
    const std::string joined = PlayerPrefs::GetString(KelvurEventUtils::SentTokensKey, "");
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find(',', start);
        if (end == std::string::npos) end = joined.size();
        if (end > start) tokens.insert(joined.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

std::string JoinUrl(std::string base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.append(path);
}

// The request body: the session's device and attribution fields inside the envelope.
std::string RetrieveBody(QuorvaneCore& core) {
    const std::shared_ptr<SessionData> session = core.GetCurrentSession();
    BaseData base;
    base.FillBaseData(session->GetSessionID());
    QuorvaneData envelope;
    // The base data goes into the envelope as finished JSON text, so it is serialised twice. The
    // replace handler swaps invalid UTF-8 for a substitute character, where the default handler
    // would throw and cost the whole request.
    envelope.data = base.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    envelope.current_session_id = session->start_time;
    envelope.is_offline = false;
    envelope.is_fail = false;
    return envelope.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

using RulesCallback = std::function<void(std::vector<Events>)>;

// Hands on an empty list, so a failed fetch also clears rules that an earlier one had set.
void OnFetchError(const RulesCallback& apply, const std::string& text) {
    QuorvaneLog::LogError(KelvurEventUtils::Tag, "Error parsing JSON: " + text, false);
    apply({});
}

// Takes the callback by value because the coroutine can outlive its caller, and a reference would
// dangle after the first suspension. The early exits report through OnFetchError, so the callback
// also hears of a request that was never sent.
engine::Routine FetchRoutine(RulesCallback apply) {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        OnFetchError(apply, generic_network::kCoreMissingError);
        co_return;
    }
    // The queue's URL is the backend host that the core accepted at wake; without one
    // the core is offline and there is nobody to ask.
    const std::string backend = core->RequestQueue().BackendUrl();
    if (backend.empty()) {
        OnFetchError(apply, "No SDK backend configured: the rules were not requested");
        co_return;
    }
    std::string body;
    try {
        body = RetrieveBody(*core);
    } catch (const std::exception& e) {
        OnFetchError(apply, e.what());
        co_return;
    }
    using Response = GenericResponse<std::shared_ptr<EventLogicResponse>>;
    // Both handlers copy the callback, since they run after this routine has handed over control.
    // An answer without data counts as having no rules, not as an error.
    auto onResponse = [apply](Response response) {
        if (response.data) {
            apply(std::move(response.data->events));
        } else {
            QuorvaneLog::Log(KelvurEventUtils::Tag, "No logic received from the server");
            apply({});
        }
    };
    auto onError = [apply](const std::string& text) { OnFetchError(apply, text); };
    // Built before the co_await: g++ 12 mishandles temporaries inside an awaited
    // expression.
    const GenericNetworkManager<std::shared_ptr<EventLogicResponse>> manager;
    engine::Routine request = manager.PostWithResponse(JoinUrl(backend, KelvurEventUtils::RetrievePath),
                                                       std::move(body), std::move(onResponse), std::move(onError));
    co_await std::move(request);
}

}  // namespace

KelvurEventUtils& KelvurEventUtils::GetInstance() {
    std::unique_ptr<KelvurEventUtils>& slot = Slot();
    // Not make_unique: the constructor is private.
    if (!slot) slot.reset(new KelvurEventUtils());
    return *slot;
}

void KelvurEventUtils::ResetForTests() { Slot().reset(); }

void KelvurEventUtils::Install() {
    GetInstance();
    QuorvaneServices::SetLevelEvents(std::make_shared<LevelEventsToKelvur>());
}

KelvurEventUtils::KelvurEventUtils()
    : _sentTokens(LoadSentTokens()), self_(std::make_shared<KelvurEventUtils*>(this)) {}

engine::Routine KelvurEventUtils::FetchTokenLogicsFromEndpoint() {
    // The instance may be destroyed while the request is under way. self_ is owned by the instance
    // alone and merely points back at it, so once the instance has gone the lock fails and the
    // answer is dropped.
    std::weak_ptr<KelvurEventUtils*> weak = self_;
    return FetchRoutine([weak](std::vector<Events> events) {
        if (const std::shared_ptr<KelvurEventUtils*> alive = weak.lock()) (*alive)->SetDynamicEvents(std::move(events));
    });
}

// Replaces the whole list without testing it; the new rules are first tried at the next
// CheckDynamicEvents. Tokens already sent stay remembered, so a unique rule that arrives again
// does not fire again.
void KelvurEventUtils::SetDynamicEvents(std::vector<Events> events) { _dynamicEvents = std::move(events); }

void KelvurEventUtils::SendLevelEvents(int currentLevel) {
    SendToAdjust(LevelToken(currentLevel));
    // The level start stores the level only after it has told us, so the stored one
    // is still the previous level here.
    CheckDynamicEvents(currentLevel);
}

void KelvurEventUtils::SendInterstitialEvents() {
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    // Chosen ahead of the increments: a count of 10 before this ad selects the first milestone.
    // The rule check at the end comes after them, so rules see a total that includes this ad.
    const std::string token =
        WatchedToken(meta.GetTotalInterstitialCount(), &AdjustTokens::FullScreenWatched_10,
                     &AdjustTokens::FullScreenWatched_25, &AdjustTokens::FullScreenWatched_50);
    meta.IncrementByOne(MetaDataKeys::KeyInterstitialWatchCounter);
    meta.IncrementByOne(MetaDataKeys::KeySessionInterstitialWatchCounter);
    SendToAdjust(token);
    CheckDynamicEvents();
}

void KelvurEventUtils::SendRewardedEvents() {
    MetaDataUtils& meta = MetaDataUtils::GetInstance();
    const std::string token =
        WatchedToken(meta.GetTotalRewardedCount(), &AdjustTokens::RewardedWatched_10,
                     &AdjustTokens::RewardedWatched_25, &AdjustTokens::RewardedWatched_50);
    meta.IncrementByOne(MetaDataKeys::KeyRewardedAdWatchCounter);
    meta.IncrementByOne(MetaDataKeys::KeySessionRewardedAdWatchCounter);
    SendToAdjust(token);
    CheckDynamicEvents();
}

void KelvurEventUtils::SendRevenueEvents(double revenue) {
    std::string token;
    // Tested from the highest down, so one amount sends one token: 7.5 sends Revenue_5 and not
    // Revenue_2 or Revenue_1 as well. Below 1 the token stays empty, and the method ends without a
    // rule check.
    if (revenue >= 10) {
        token = AdjustTokens::Revenue_10();
    } else if (revenue >= 5) {
        token = AdjustTokens::Revenue_5();
    } else if (revenue >= 2) {
        token = AdjustTokens::Revenue_2();
    } else if (revenue >= 1) {
        token = AdjustTokens::Revenue_1();
    }
    if (token.empty()) return;
    SendToAdjust(token);
    CheckDynamicEvents();
}

void KelvurEventUtils::SendTimeSpendEvents(std::int64_t timeSpendInMinutes) {
    int index = PlayerPrefs::GetInt(PlayTimeCounterKey, 0);
    // A stored index below 0 can only be damage; it would otherwise read before the
    // first milestone.
    if (index < 0) index = 0;
    if (static_cast<std::size_t>(index) >= _playTimes.size()) return;
    // One call sends at most one milestone. If the time has already passed two of them, the first
    // goes out now and the second at the next call.
    if (_playTimes[static_cast<std::size_t>(index)] > timeSpendInMinutes) {
        CheckDynamicEvents();
        return;
    }
    SendToAdjust(_playTimeTokens[static_cast<std::size_t>(index)]());
    PlayerPrefs::SetInt(PlayTimeCounterKey, index + 1);
    CheckDynamicEvents();
}

void KelvurEventUtils::CheckDynamicEvents() { CheckDynamicEvents(std::nullopt); }

void KelvurEventUtils::CheckDynamicEvents(std::optional<int> levelOverride) {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    // Before the open response has arrived it is not known whether rules are enabled, so nothing
    // is evaluated.
    if (core == nullptr || !core->openResponse || !core->openResponse->internal_config) return;
    if (!core->openResponse->internal_config->dynamic_events_enabled) {
        if (!_dynamicEventsLoggedOnce) {
            QuorvaneLog::Log(DisabledFilter, "Dynamic Events Disabled");
            _dynamicEventsLoggedOnce = true;
        }
        return;
    }

    const MetaDataUtils& meta = MetaDataUtils::GetInstance();
    // The types are spelled out so that each value enters the context as the intended kind. The
    // level override wins over the stored level: at the start of level 12, with 11 still stored,
    // rules see 12. "newSession" is fixed here, so all rules of one pass see the same value.
    const ExpressionParser::Context context{
        {"level", std::int32_t{levelOverride.value_or(meta.GetCurrentLevel())}},
        {"levelCompleteCount", std::int32_t{meta.GetLevelCompleteCount()}},
        {"totalInterstitialCount", std::int32_t{meta.GetTotalInterstitialCount()}},
        {"totalRewardedCount", std::int32_t{meta.GetTotalRewardedCount()}},
        {"timespend", std::int64_t{GetTimeSpentInMinutes()}},
        {"ltv", float{QuorvaneServices::Ltv()->LifeTimeRevenue()}},
        {"newSession", !_hasProcessedAppLaunch},
    };

    if (_dynamicEvents.empty()) {
        QuorvaneLog::Log(Tag, "No dynamic events to check");
        return;
    }
    // A copy: the adapter is outside code, and whatever it sets off must not change
    // the list under this loop.
    const std::vector<Events> rules = _dynamicEvents;
    for (const Events& rule : rules) {
        // Unique rules are remembered by token, not by condition: two unique rules with the same
        // token share one send. A rule that is not unique sends at every check where its condition
        // holds.
        if (rule.unique && _sentTokens.contains(rule.token)) continue;
        if (!ExpressionParser::EvaluateExpression(context, rule.condition)) continue;
        const bool sent = SendToAdjust(rule.token);
        // Only a delivered event uses up a unique rule: one that could not go (no
        // token yet, no adapter) must get its chance later.
        if (sent && rule.unique) {
            _sentTokens.insert(rule.token);
            StoreSentTokens();
        }
    }
    // Set after the loop even when no rule matched, so "newSession" is true for one full pass. The
    // earlier returns skip this line: a check made while the list is still empty does not use it
    // up.
    _hasProcessedAppLaunch = true;
}

// True means that the adapter took the call without throwing, not that the event reached the
// service. Exceptions end here, so a failing adapter cannot interrupt the game's own flow.
bool KelvurEventUtils::SendToAdjust(const std::string& token) {
    if (token.empty()) {
        QuorvaneLog::Log(Tag, "Token is not filled, no condition is matched");
        return false;
    }
    if (AdjustTokens::IsNotInjected(token)) {
        QuorvaneLog::LogError(Tag, "Token is not injected. Make sure you imported the toolbay correctly.", false);
        return false;
    }
    const QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || !core->AdjustQuorvaneAdapter) return false;
    // Held for the call, so an adapter replaced meanwhile stays alive until it returns.
    const std::shared_ptr<IAdjustQuorvaneAdapter> adapter = core->AdjustQuorvaneAdapter;
    try {
        adapter->TrackAdjustEvent(token);
        return true;
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(Tag, std::string("The attribution adapter failed to track an event: ") + e.what(), false);
    } catch (...) {
        QuorvaneLog::LogError(Tag, "The attribution adapter failed to track an event", false);
    }
    return false;
}

std::int64_t KelvurEventUtils::GetTimeSpentInMinutes() {
    // No file yet is a fresh install, not a fault worth an error line at every check.
    if (!Utils::IsFileExists(TimeSpendFile)) return 0;
    // The file holds milliseconds, and the division drops the started minute: 119,999 gives 1.
    return Utils::ReadLongFromFile(TimeSpendFile, 0) / kMillisecondsPerMinute;
}

// Writes the whole set each time, in sorted order and with commas only between tokens, as
// LoadSentTokens expects.
void KelvurEventUtils::StoreSentTokens() const {
    std::string joined;
    for (const std::string& token : _sentTokens) {
        if (!joined.empty()) joined += ',';
        joined += token;
    }
    PlayerPrefs::SetString(SentTokensKey, joined);
    // At once, not at the frame's end: a process killed right after the send must not
    // send the unique event again on the next start.
    PlayerPrefs::Save();
}
