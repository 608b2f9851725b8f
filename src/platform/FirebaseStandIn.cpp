/*
 * Records what the SDK sends to analytics and crash reporting, so tests can read it back. Most
 * adapter calls first pass through one failure gate and then store their arguments; the
 * availability check has its own switch. Initialisation either runs its handler at once or holds
 * it until a test completes it.
 */
#include "platform/FirebaseStandIn.h"

#include <stdexcept>

namespace platform {

// Callers run this before touching a record, so a failing call leaves no trace, not even in the
// initialise count.
void FirebaseStandIn::ThrowIfFailing() const {
    if (failure_) throw std::runtime_error(*failure_);
}

bool FirebaseStandIn::CompleteInitialization() {
    if (!pendingInitialization_) return false;
    // Taken out first: the handler may start another initialisation.
    std::function<void()> handler = std::move(pendingInitialization_);
    // A moved-from std::function has an unspecified state, so it is emptied here; otherwise a
    // second call could find a handler again.
    pendingInitialization_ = nullptr;
    handler();
    return true;
}

// A held initialisation handler also survives this and can still be completed.
void FirebaseStandIn::ClearRecords() {
    customKeys_.clear();
    messages_.clear();
    exceptions_.clear();
    events_.clear();
    initializeCalls_ = 0;
    analyticsCollectionEnabled_.reset();
    analyticsConsent_.reset();
    ccpaConsent_.reset();
    crashlyticsCollectionEnabled_.reset();
    crashlyticsUserId_.reset();
}

void FirebaseStandIn::InitializeFirebase(std::function<void()> onInitialized) {
    ThrowIfFailing();
    ++initializeCalls_;
    // One handler can be held at a time: a second deferred call replaces the first, though both
    // are counted.
    if (deferInitialization_) {
        pendingInitialization_ = std::move(onInitialized);
    } else if (onInitialized) {
        onInitialized();
    }
}

// Ignores the SetFailure message, so the service can look available while its calls throw.
bool FirebaseStandIn::IsAvailable() const {
    if (availabilityThrows_) throw std::runtime_error("availability check failed");
    return available_;
}

void FirebaseStandIn::SetAnalyticsCollectionEnabled(bool enabled) {
    ThrowIfFailing();
    analyticsCollectionEnabled_ = enabled;
}

void FirebaseStandIn::GetAnalyticsInstanceId(std::function<void(const std::string& id)> callback) {
    ThrowIfFailing();
    // The id is delivered before this method returns.
    if (callback) callback(analyticsInstanceId_);
}

void FirebaseStandIn::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
    ThrowIfFailing();
    events_.emplace_back(name, parameters);
}

void FirebaseStandIn::SetAnalyticsConsent(bool granted) {
    ThrowIfFailing();
    analyticsConsent_ = granted;
}

void FirebaseStandIn::SetConsentForCcpa(bool accepted) {
    ThrowIfFailing();
    ccpaConsent_ = accepted;
}

void FirebaseStandIn::SetCrashlyticsUserId(const std::string& userId) {
    ThrowIfFailing();
    crashlyticsUserId_ = userId;
}

void FirebaseStandIn::SetCrashlyticsCollectionEnabled(bool enabled) {
    ThrowIfFailing();
    crashlyticsCollectionEnabled_ = enabled;
}

void FirebaseStandIn::SetCustomKey(const std::string& key, const std::string& value) {
    ThrowIfFailing();
    customKeys_.emplace_back(key, value);
}

void FirebaseStandIn::LogMessage(const std::string& message) {
    ThrowIfFailing();
    messages_.push_back(message);
}

void FirebaseStandIn::LogException(const std::exception& exception) {
    ThrowIfFailing();
    exceptions_.emplace_back(exception.what());
}

}  // namespace platform
