/*
 * Handles the parts of a request that do not depend on the record type: copying the ids from the
 * core, building the signed request, starting its routine on the core and logging the finished
 * exchange. The routines in the header call these in that order and take the result from there.
 * Failures end in ReportError or LogFailure, both noexcept, so a throwing callback cannot unwind
 * into a request routine.
 */
#include "QuorvaneCore/Core/GenericNetworkManager.h"

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Application.h"

namespace generic_network {

namespace {
constexpr const char* kFilter = "WEB_REQUEST";
}

Credentials Credentials::FromCore() {
    const QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        QuorvaneLog::LogError(kFilter, "GenericNetworkManager created without QuorvaneCore: its requests will fail",
                              false);
        // hasCore stays false here, and the routines test that flag before they build or send
        // anything.
        return {};
    }
    return Credentials{core->gameID, core->gameSecret, true};
}

platform::HttpRequest CreateRequest(const Credentials& credentials, const std::string& url,
                                    const std::optional<std::string>& bodyJsonString, bool isPut) {
    platform::HttpRequest request;
    // isPut wins over the body check, so a PUT may carry no body. Otherwise the test is on the
    // optional, not its text: a present but empty string still makes a POST.
    request.method = isPut ? "PUT" : (bodyJsonString ? "POST" : "GET");
    request.url = url;
    // The signature below is computed over this same string, so any change to the body must reach
    // both.
    request.body = bodyJsonString;
    // The backend reads this header but the body goes uncompressed; the pair is what
    // it has always been sent.
    request.headers = {
        {"Content-Type", "application/json"},
        {"Content-Encoding", "gzip"},
        {"Authorization", Utils::SignString(bodyJsonString.value_or(std::string()), credentials.gameSecret)},
        {"GameID", credentials.gameID},
    };
    return request;
}

void LogExchange(const std::string& url, const std::optional<std::string>& bodyJsonString,
                 const platform::WebRequest& request) {
    QuorvaneLog::Log(kFilter, "URL: " + url);
    QuorvaneLog::Log(kFilter, "BODY:" + bodyJsonString.value_or(std::string()));
    QuorvaneLog::Log(kFilter, "RES CODE:" + std::to_string(request.responseCode()));
    // Every request buffers its download, so there is always a body to show.
    QuorvaneLog::Log(kFilter, "RES BODY:" + request.text());
}

void ReportError(const ErrorCallback& onError, const std::string& message) noexcept {
    if (!onError) return;
    try {
        onError(message);
    } catch (const std::exception& e) {
        LogFailure(std::string("onError failed: ") + e.what());
    } catch (...) {
        LogFailure("onError failed: unknown exception");
    }
}

void LogFailure(const std::string& message) noexcept {
    try {
        QuorvaneLog::LogError(kFilter, message, false);
    } catch (...) {
        // Logging is the last resort; nothing is left to tell.
    }
}

double FrameClockNow() {
    // Without an Application both readings of a wait are 0, so the elapsed time stays 0 and a
    // positive timeout does not pass.
    const engine::Application* app = engine::Application::Current();
    return app != nullptr ? app->unscaledTime() : 0.0;
}

engine::RoutineHandle StartOnCore(engine::Routine routine, const ErrorCallback& onError) {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        ReportError(onError, kCoreMissingError);
        return {};
    }
    // The routine is moved away here, so after a refused start the caller has to create a new one.
    engine::RoutineHandle handle = core->StartCoroutine(std::move(routine));
    if (!handle) ReportError(onError, "QuorvaneCore cannot run routines now: the request was not sent");
    return handle;
}

}  // namespace generic_network
