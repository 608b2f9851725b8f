#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLogLevel.h"

// The non-fatal report that a critical SDK error sends to the crash reporter.
class QuorvaneLogException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SDK's logger. Console lines appear only at the Debug level; every line also
// becomes a breadcrumb for the crash reporter, which keeps the trail that led to a
// crash or a critical error. Main thread only; nothing here throws.
class QuorvaneLog {
public:
    // Creates the logger with this level when there is none; returns it.
    static QuorvaneLog& GetInstance(QuorvaneLogLevel logLevel);
    static void UpdateLogLevel(QuorvaneLogLevel logLevel);

    static void Log(std::string_view filter, std::string_view message);
    // Positional placeholders in the message, as in "unit[{0}] {1}: {2:.4f}".
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    static void Log(std::string_view filter, fmt::format_string<Args...> message, Args&&... args) {
        Log(filter, std::string_view(fmt::format(message, std::forward<Args>(args)...)));
    }
    // isCritical also sends a non-fatal report when the crash reporter is ready.
    static void LogError(std::string_view filter, std::string_view message, bool isCritical);
    static void AddBreadcrumb(std::string_view level, std::string_view filter, std::string_view message);
    static void LogCustomKey(const std::optional<std::string>& key, const std::optional<std::string>& value);

    // The crash reporter said it is ready; only the first notice while it is ready counts.
    static void OnCrashlyticsReady();
    // The crash reporter cannot be used; warned once, and never after it became ready.
    static void OnCrashlyticsUnavailable(std::string_view reason);

    // The crash reporter when it is ready (a core, its adapter, and the adapter
    // available), else empty. The pointer keeps the adapter alive across a call.
    static std::shared_ptr<IFirebaseQuorvaneAdapter> ReadyCrashReporter();

    static bool HasInstance();
    static bool IsLoggingEnabled();
    static QuorvaneLogLevel CurrentLogLevel();
    static bool IsCrashlyticsReadyNotified();

    // Test only: no logger, logging off, no notices handled; also resets CrashContext.
    static void ResetForTests();

    QuorvaneLog(const QuorvaneLog&) = delete;
    QuorvaneLog& operator=(const QuorvaneLog&) = delete;

private:
    explicit QuorvaneLog(QuorvaneLogLevel logLevel);

    static inline std::unique_ptr<QuorvaneLog> instance;
    static inline bool isLoggingEnabled = false;
    static inline QuorvaneLogLevel currentLogLevel = QuorvaneLogLevel::Prod;
    static inline bool crashlyticsReadyNotified = false;
    static inline bool crashlyticsUnavailableLogged = false;
};
