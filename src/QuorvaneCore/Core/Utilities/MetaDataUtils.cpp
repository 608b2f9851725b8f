/*
 * Keeps player counters and level history in stored preferences; the object has no fields of its
 * own, and its getters read the store on each call. The first GetInstance call creates the
 * instance and starts a session, which clears the session keys and then raises the total and daily
 * counts. Counter and history updates go through SetToPrefs, which logs them, while FlushSession
 * works on PlayerPrefs directly and saves. The ad value of a session is not stored but derived
 * from the running total and a mark taken at the flush.
 */
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"

#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

namespace {

constexpr std::size_t kFailHistoryLength = 10;

// A function-local static is built on first use, and it gives GetInstance and ResetForTests the
// same holder to work on.
std::unique_ptr<MetaDataUtils>& Slot() {
    static std::unique_ptr<MetaDataUtils> instance;
    return instance;
}

// Supplies the type word in the log line of SetToPrefs. The last branch can stand for text because
// the requires clause there admits only int, float and std::string.
template <typename T>
constexpr const char* TypeName() {
    if constexpr (std::is_same_v<T, int>) {
        return "int";
    } else if constexpr (std::is_same_v<T, float>) {
        return "float";
    } else {
        return "string";
    }
}

int Int(const char* key) { return PlayerPrefs::GetInt(key, 0); }
std::string Text(const char* key) { return PlayerPrefs::GetString(key, ""); }

}  // namespace

MetaDataUtils& MetaDataUtils::GetInstance() {
    std::unique_ptr<MetaDataUtils>& slot = Slot();
    if (!slot) {
        // Installed before the session starts, so that anything the start-up calls
        // finds this instance instead of making a second one.
        slot.reset(new MetaDataUtils());
        // Runs once per instance. Later calls return the same object without touching the
        // counters, so a session lasts as long as the instance does.
        slot->StartNewSession();
    }
    return *slot;
}

void MetaDataUtils::ResetForTests() { Slot().reset(); }

MetaDataUtils::MetaDataUtils() = default;

template <typename T>
    requires(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, std::string>)
T MetaDataUtils::GetFromPrefs(const std::string& key, const T& defaultValue) const {
    // The branch is chosen at compile time. With a plain if, all three calls would have to compile
    // for each T, and a text default does not fit GetInt.
    if constexpr (std::is_same_v<T, int>) {
        return PlayerPrefs::GetInt(key, defaultValue);
    } else if constexpr (std::is_same_v<T, float>) {
        return PlayerPrefs::GetFloat(key, defaultValue);
    } else {
        return PlayerPrefs::GetString(key, defaultValue);
    }
}

template <typename T>
    requires(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, std::string>)
void MetaDataUtils::SetToPrefs(const std::string& key, const T& value) {
    if constexpr (std::is_same_v<T, int>) {
        PlayerPrefs::SetInt(key, value);
    } else if constexpr (std::is_same_v<T, float>) {
        PlayerPrefs::SetFloat(key, value);
    } else {
        PlayerPrefs::SetString(key, value);
    }
    QuorvaneLog::Log("OFFER", fmt::format("Set{0}with key: {1} and value: {2}", TypeName<T>(), key, value));
}

// The template bodies are in this source file, so these instantiations are what other source files
// link against. Supporting another type takes a wider requires clause, a branch in both templates
// and a pair of lines here.
template int MetaDataUtils::GetFromPrefs<int>(const std::string&, const int&) const;
template float MetaDataUtils::GetFromPrefs<float>(const std::string&, const float&) const;
template std::string MetaDataUtils::GetFromPrefs<std::string>(const std::string&, const std::string&) const;
template void MetaDataUtils::SetToPrefs<int>(const std::string&, const int&);
template void MetaDataUtils::SetToPrefs<float>(const std::string&, const float&);
template void MetaDataUtils::SetToPrefs<std::string>(const std::string&, const std::string&);

void MetaDataUtils::IncrementByOne(const std::string& key) {
    const int current = PlayerPrefs::GetInt(key, 0);
    // A counter that reached the top stays there instead of overflowing.
    SetToPrefs<int>(key, current == INT32_MAX ? current : current + 1);
}

void MetaDataUtils::UpdateLastXLevelsFailCount(char lastState) {
    std::string history = GetLastXLevelsFailCount();
    history += lastState;
    // Drops the oldest characters from the front: with ten stored and one added, 11 - 10 = 1 is
    // erased. The size test also keeps the unsigned subtraction from wrapping round while the
    // history is still short.
    if (history.size() > kFailHistoryLength) history.erase(0, history.size() - kFailHistoryLength);
    SetToPrefs<std::string>(MetaDataKeys::KeyLastXLevelsFailCount, history);
}

int MetaDataUtils::GetCurrentLevel() const { return Int(MetaDataKeys::KeyCurrentLevel); }
int MetaDataUtils::GetLastLevel() const { return Int(MetaDataKeys::KeyLastLevel); }
int MetaDataUtils::GetLevelCompleteCount() const { return Int(MetaDataKeys::KeyLevelCompleteCount); }
int MetaDataUtils::GetLevelStartCount() const { return Int(MetaDataKeys::KeyLevelStartCount); }
int MetaDataUtils::GetTotalSessionCount() const { return Int(MetaDataKeys::KeyTotalSessionCount); }
int MetaDataUtils::GetTotalInterstitialCount() const { return Int(MetaDataKeys::KeyInterstitialWatchCounter); }
int MetaDataUtils::GetTotalRewardedCount() const { return Int(MetaDataKeys::KeyRewardedAdWatchCounter); }
int MetaDataUtils::GetSessionInterstitialCount() const {
    return Int(MetaDataKeys::KeySessionInterstitialWatchCounter);
}
int MetaDataUtils::GetSessionRewardedCount() const { return Int(MetaDataKeys::KeySessionRewardedAdWatchCounter); }
int MetaDataUtils::GetSessionLevelCompleteCount() const { return Int(MetaDataKeys::KeySessionLevelCompleteCount); }
int MetaDataUtils::GetSessionLevelStartCount() const { return Int(MetaDataKeys::KeySessionLevelStartCount); }
int MetaDataUtils::GetSessionLevelFailCount() const { return Int(MetaDataKeys::KeySessionLevelFailCount); }
int MetaDataUtils::GetSessionLevelRecurringFailCount() const {
    return Int(MetaDataKeys::KeySessionLevelRecurringFailCount);
}
int MetaDataUtils::GetDailySessionCount() const { return Int(MetaDataKeys::KeyDailySessionCount); }
std::string MetaDataUtils::GetLastLevelState() const { return Text(MetaDataKeys::KeyLastLevelState); }
std::string MetaDataUtils::GetLastLevelId() const { return Text(MetaDataKeys::KeyLastLevelId); }
std::string MetaDataUtils::GetCurrentLevelId() const { return Text(MetaDataKeys::KeyCurrentLevelId); }
std::string MetaDataUtils::GetLastRecordedDate() const { return Text(MetaDataKeys::KeyLastRecordedDate); }
std::string MetaDataUtils::GetLastXLevelsFailCount() const { return Text(MetaDataKeys::KeyLastXLevelsFailCount); }
float MetaDataUtils::GetTotalAdLtv() const { return PlayerPrefs::GetFloat(MetaDataKeys::KeyTotalAdLtv, 0.0f); }
// The running total less the mark set by FlushSession: a total of 12.5 with a mark of 10.0 gives
// 2.5. With no mark stored, 0 is subtracted and the whole total counts.
float MetaDataUtils::GetSessionAdLtv() const {
    return GetTotalAdLtv() - PlayerPrefs::GetFloat(MetaDataKeys::KeySessionStartLtv, 0.0f);
}

void MetaDataUtils::FlushSession() {
    QuorvaneLog::Log("OFFER", "Flush Session");
    // Marks the current total as the new starting point, so GetSessionAdLtv gives 0 until the
    // total changes.
    PlayerPrefs::SetFloat(MetaDataKeys::KeySessionStartLtv, GetTotalAdLtv());
    // Deleting is enough to reset a counter, because the getters read a missing key as 0. The
    // total and daily counts and the level history are not in this list and so carry over into the
    // next session. A new per-session key has to be added here.
    for (const char* key : {MetaDataKeys::KeySessionInterstitialWatchCounter,
                            MetaDataKeys::KeySessionRewardedAdWatchCounter, MetaDataKeys::KeySessionLevelCompleteCount,
                            MetaDataKeys::KeySessionLevelFailCount, MetaDataKeys::KeySessionLevelRecurringFailCount,
                            MetaDataKeys::KeySessionLevelStartCount, MetaDataKeys::KeySessionOfferList}) {
        PlayerPrefs::DeleteKey(key);
    }
    PlayerPrefs::Save();
}

std::string MetaDataUtils::Today() {
    engine::LocalDate today;
    // The application's clock decides the date when there is an application; otherwise a real
    // clock, built once, takes its place, so the date is available without one.
    if (engine::Application* application = engine::Application::Current()) {
        today = application->GetClock().LocalToday();
    } else {
        static const engine::RealClock realClock;
        today = realClock.LocalToday();
    }
    // Zero padding keeps the fields at fixed widths, so month 3 and day 5 become "03" and "05" and
    // different days cannot run together into the same text.
    return fmt::format("{:04}{:02}{:02}", today.year, today.month, today.day);
}

void MetaDataUtils::IncrementDailySessionCount() {
    const std::string today = Today();
    const std::string last = GetLastRecordedDate();
    // Any difference starts the count again, including a clock set back to an earlier day. Three
    // sessions on one day count 1, 2, 3, and the first on another day counts 1 and stores that
    // day's date.
    if (last.empty() || last != today) {
        SetToPrefs<int>(MetaDataKeys::KeyDailySessionCount, 1);
        SetToPrefs<std::string>(MetaDataKeys::KeyLastRecordedDate, today);
    } else {
        IncrementByOne(MetaDataKeys::KeyDailySessionCount);
    }
}

void MetaDataUtils::StartNewSession() {
    FlushSession();
    // The offer bookkeeping of the core has nothing to prepare until offers exist.
    IncrementByOne(MetaDataKeys::KeyTotalSessionCount);
    IncrementDailySessionCount();
}
