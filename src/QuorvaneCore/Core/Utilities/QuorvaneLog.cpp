/*
 * Sends each log line to two places: the console, only while the level is Debug, and the crash
 * reporter as a breadcrumb, at any level, once a reporter is available. The level and flags are
 * static, so Log and LogError also work before an instance exists. Code here reaches the reporter
 * through ReadyCrashReporter, which asks the core again each time. OnCrashlyticsReady is the
 * single step that releases the crash keys stored in CrashContext.
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/CrashContext.h"
#include "engine/Console.h"

namespace {

// Reserving the full length first spares the appends from growing the buffer again.
std::string Joined(std::string_view a, std::string_view b, std::string_view c) {
    std::string text;
    text.reserve(a.size() + b.size() + c.size());
    text.append(a).append(b).append(c);
    return text;
}

}  // namespace

QuorvaneLog::QuorvaneLog(QuorvaneLogLevel logLevel) {
    currentLogLevel = logLevel;
    isLoggingEnabled = logLevel == QuorvaneLogLevel::Debug;
    AddBreadcrumb("INIT", "QuorvaneLog", fmt::format("Initialized with level: {0}", QuorvaneLogLevelName(logLevel)));
}

// The level counts only on the call that creates the instance; later calls ignore it, and
// UpdateLogLevel is the way to change it.
QuorvaneLog& QuorvaneLog::GetInstance(QuorvaneLogLevel logLevel) {
    // Not make_unique: the constructor is private.
    if (!instance) instance.reset(new QuorvaneLog(logLevel));
    return *instance;
}

void QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel logLevel) {
    // The constructor already applies the level and leaves its own breadcrumb, so nothing is left
    // to update.
    if (!instance) {
        GetInstance(logLevel);
        return;
    }
    if (logLevel == currentLogLevel) return;
    const QuorvaneLogLevel previous = currentLogLevel;
    currentLogLevel = logLevel;
    isLoggingEnabled = logLevel == QuorvaneLogLevel::Debug;
    AddBreadcrumb("CONFIG", "QuorvaneLog",
                  fmt::format("Log level updated from {0} to: {1}", QuorvaneLogLevelName(previous),
                              QuorvaneLogLevelName(logLevel)));
    // Tested after the switch, so going from Prod to Debug prints this line, while going from
    // Debug to Prod prints nothing.
    if (isLoggingEnabled) {
        engine::Console::Log(fmt::format("<QuorvaneLog> Logging level changed to: {0}", QuorvaneLogLevelName(logLevel)));
    }
}

void QuorvaneLog::Log(std::string_view filter, std::string_view message) {
    if (isLoggingEnabled) engine::Console::Log(Joined("<", filter, "> ") + std::string(message));
    AddBreadcrumb("INFO", filter, message);
}

void QuorvaneLog::LogError(std::string_view filter, std::string_view message, bool isCritical) {
    if (isLoggingEnabled) engine::Console::Error(Joined("<", filter, "> ") + std::string(message));
    AddBreadcrumb("ERROR", filter, message);
    // Other errors stay breadcrumbs; a critical one is also recorded as an exception, after its
    // breadcrumb.
    if (!isCritical) return;
    const std::shared_ptr<IFirebaseQuorvaneAdapter> reporter = ReadyCrashReporter();
    if (!reporter) return;
    try {
        reporter->LogException(QuorvaneLogException(Joined("[", filter, "] ") + std::string(message)));
    } catch (const std::exception& e) {
        // Goes straight to the console, since LogError would call the failing reporter again. It
        // is printed at any log level.
        engine::Console::Error(std::string("Failed to log exception to Crashlytics: ") + e.what());
    } catch (...) {
        engine::Console::Error("Failed to log exception to Crashlytics: unknown error");
    }
}

void QuorvaneLog::AddBreadcrumb(std::string_view level, std::string_view filter, std::string_view message) {
    const std::shared_ptr<IFirebaseQuorvaneAdapter> reporter = ReadyCrashReporter();
    if (!reporter) return;
    try {
        // With filter "OFFER" and message "Flush Session", Log produces "INFO|OFFER|Flush Session"
        // here.
        reporter->LogMessage(Joined(level, "|", filter) + "|" + std::string(message));
    } catch (const std::exception& e) {
        engine::Console::Error(std::string("Failed to add breadcrumb: ") + e.what());
    } catch (...) {
        engine::Console::Error("Failed to add breadcrumb: unknown error");
    }
}

void QuorvaneLog::LogCustomKey(const std::optional<std::string>& key, const std::optional<std::string>& value) {
    CrashContext::SetKey(key, value);
}

void QuorvaneLog::OnCrashlyticsReady() {
    // A call that comes before the reporter is available changes nothing, so a later call can
    // still do the work.
    if (crashlyticsReadyNotified || !ReadyCrashReporter()) return;
    // Raised before the calls below, so a nested call returns at the check above.
    crashlyticsReadyNotified = true;
    // The pointer needs no null check: ReadyCrashReporter has just returned an adapter, which it
    // does only when the core exists.
    QuorvaneCore::Instance->WriteBaselineCrashKeys();
    CrashContext::OnCrashlyticsReady();
    AddBreadcrumb("INIT", "QuorvaneLog", "Crashlytics ready");
}

void QuorvaneLog::OnCrashlyticsUnavailable(std::string_view reason) {
    // Warns at most once, and not at all after the reporter has been announced as ready.
    if (crashlyticsReadyNotified || crashlyticsUnavailableLogged) return;
    crashlyticsUnavailableLogged = true;
    engine::Console::Warning(std::string("[QuorvaneLog] Crashlytics unavailable: ") + std::string(reason));
}

std::shared_ptr<IFirebaseQuorvaneAdapter> QuorvaneLog::ReadyCrashReporter() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr || !core->FirebaseQuorvaneAdapter) return nullptr;
    // This shared pointer keeps the adapter alive for the check and for the caller, even if the
    // core lets go of its own.
    std::shared_ptr<IFirebaseQuorvaneAdapter> adapter = core->FirebaseQuorvaneAdapter;
    try {
        return adapter->IsAvailable() ? adapter : nullptr;
    } catch (...) {
        // A reporter that cannot even say whether it works is not ready.
        return nullptr;
    }
}

bool QuorvaneLog::HasInstance() { return instance != nullptr; }
bool QuorvaneLog::IsLoggingEnabled() { return isLoggingEnabled; }
QuorvaneLogLevel QuorvaneLog::CurrentLogLevel() { return currentLogLevel; }
bool QuorvaneLog::IsCrashlyticsReadyNotified() { return crashlyticsReadyNotified; }

// Clears the crash keys too, because their ready and flushed flags have to start over together
// with the notification flag here.
void QuorvaneLog::ResetForTests() {
    instance.reset();
    isLoggingEnabled = false;
    currentLogLevel = QuorvaneLogLevel::Prod;
    crashlyticsReadyNotified = false;
    crashlyticsUnavailableLogged = false;
    CrashContext::ResetForTests();
}
