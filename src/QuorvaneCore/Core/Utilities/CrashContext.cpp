/*
 * Keeps the latest value of each crash key in a vector, with a map from key to vector position for
 * lookup, and mirrors the values to the crash reporter. SetKey stores first and forwards only once
 * the ready flag is up; OnCrashlyticsReady raises that flag and replays the stored list.
 */
#include "QuorvaneCore/Core/Utilities/CrashContext.h"

#include <memory>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Console.h"

namespace {

// Exceptions from the reporter end here, so one failing key neither stops the flush of the others
// nor reaches the code that set it.
void WriteKey(IFirebaseQuorvaneAdapter& reporter, const std::string& key, const std::string& value) {
    try {
        reporter.SetCustomKey(key, value);
    } catch (const std::exception& e) {
        engine::Console::Error("[CrashContext] Failed to set Crashlytics key '" + key + "': " + e.what());
    } catch (...) {
        engine::Console::Error("[CrashContext] Failed to set Crashlytics key '" + key + "': unknown error");
    }
}

}  // namespace

void CrashContext::SetKey(const std::optional<std::string>& key, const std::optional<std::string>& value) {
    if (!key || key->empty()) return;
    const std::string text = value.value_or(std::string());
    const auto found = index_.find(*key);
    if (found != index_.end()) {
        if (keys_[found->second].second == text) return;
        keys_[found->second].second = text;
    } else {
        // The position is taken before the append: with two keys stored, the new one gets index 2,
        // the slot that emplace_back then fills.
        index_.emplace(*key, keys_.size());
        keys_.emplace_back(*key, text);
    }
    if (!_crashlyticsReady) return;
    if (const std::shared_ptr<IFirebaseQuorvaneAdapter> reporter = QuorvaneLog::ReadyCrashReporter()) {
        WriteKey(*reporter, *key, text);
    }
}

void CrashContext::OnCrashlyticsReady() {
    // Raised before the flush, so a new key set from inside SetCustomKey is forwarded by SetKey
    // itself; the snapshot does not contain it.
    _crashlyticsReady = true;
    if (_flushed) return;
    const std::shared_ptr<IFirebaseQuorvaneAdapter> reporter = QuorvaneLog::ReadyCrashReporter();
    if (!reporter) return;
    // A copy: a reporter that sets keys from inside SetCustomKey must not move the list under us.
    const auto snapshot = keys_;
    for (const auto& [key, value] : snapshot) WriteKey(*reporter, key, value);
    // Reached only when a reporter was there, so a call that found none leaves the flush open for
    // a later call.
    _flushed = true;
}

const std::vector<std::pair<std::string, std::string>>& CrashContext::Keys() { return keys_; }

std::optional<std::string> CrashContext::GetKey(std::string_view key) {
    const auto found = index_.find(std::string(key));
    if (found == index_.end()) return std::nullopt;
    return keys_[found->second].second;
}

bool CrashContext::IsCrashlyticsReady() { return _crashlyticsReady; }
bool CrashContext::IsFlushed() { return _flushed; }

void CrashContext::ResetForTests() {
    keys_.clear();
    index_.clear();
    _crashlyticsReady = false;
    _flushed = false;
}
