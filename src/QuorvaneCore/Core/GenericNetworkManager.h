#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "platform/HttpClient.h"
#include "platform/WebRequest.h"

// The parts of GenericNetworkManager that do not depend on the record type.
namespace generic_network {

using ErrorCallback = std::function<void(const std::string& message)>;

// What onError hears when a manager was made while there was no SDK core.
inline constexpr const char* kCoreMissingError = "QuorvaneCore is missing: the request was not sent";
inline constexpr const char* kTimedOutError = "Request timed out.";
inline constexpr const char* kRequestError = "Request Error";

// The ids every request is signed with, copied out of the core once.
struct Credentials {
    std::string gameID;
    std::string gameSecret;
    bool hasCore = false;

    static Credentials FromCore();
};

// Method, body and the four headers in their order. A request without a body is
// signed over the empty text.
platform::HttpRequest CreateRequest(const Credentials& credentials, const std::string& url,
                                    const std::optional<std::string>& bodyJsonString, bool isPut);

// The four "WEB_REQUEST" lines. Headers are never logged: one of them is the signature.
void LogExchange(const std::string& url, const std::optional<std::string>& bodyJsonString,
                 const platform::WebRequest& request);

// Calls onError when present; a failure inside it is logged, not passed on.
void ReportError(const ErrorCallback& onError, const std::string& message) noexcept;
// A failure with nowhere to go is logged under "WEB_REQUEST".
void LogFailure(const std::string& message) noexcept;

// Seconds on the engine's unscaled frame clock (0 with no Application).
double FrameClockNow();

// Starts a request routine on the SDK core object, the host every request runs on. When
// there is no core, or the core cannot run routines now (an inactive object), the routine
// is dropped and onError hears why before this returns.
engine::RoutineHandle StartOnCore(engine::Routine routine, const ErrorCallback& onError = {});

}  // namespace generic_network

// Sends one JSON body as a signed request and reports the outcome through callbacks;
// each call sends exactly one request and never retries. T is the record of the
// response body (see GenericResponse.h for how it is read).
//
// The two Post forms return a routine that the caller starts on the SDK core object
// (generic_network::StartOnCore does that and handles a missing core). A routine keeps
// its own copy of the ids, so the manager may go before its routines. A routine that is
// stopped (its host destroyed) aborts its request and calls nothing.
template <typename T>
class GenericNetworkManager {
public:
    using ResponseCallback = std::function<void(GenericResponse<T> response)>;
    using ErrorCallback = generic_network::ErrorCallback;
    using FailedResponseCallback = std::function<void(const platform::WebRequest& request)>;

    // Copies the game id and secret from QuorvaneCore::Instance. Without a core the
    // manager still works, but every request it is asked for fails at once through
    // onError with generic_network::kCoreMissingError.
    GenericNetworkManager() : credentials_(generic_network::Credentials::FromCore()) {}

    // The social layer's form. timeout: whole seconds for the transport, 0 for none.
    // Outcomes: a connection or data-processing error reaches onError with the
    // transport's text; an HTTP error status reaches onFailedResponse only (with the
    // finished request, to read its status and body); success reaches onResponse. A
    // failure while handling the outcome (an unparsable body, a callback that throws)
    // reaches onError with its message. Any callback may be empty.
    engine::Routine PostWithResponseSocial(std::string url, std::optional<std::string> bodyJsonString,
                                           ResponseCallback onResponse, ErrorCallback onError, int timeout = 0,
                                           bool isPut = false, FailedResponseCallback onFailedResponse = {}) const {
        return SocialRoutine(credentials_, std::move(url), std::move(bodyJsonString), std::move(onResponse),
                             std::move(onError), timeout, isPut, std::move(onFailedResponse));
    }

    // The SDK core's own form. timeout: seconds on the engine's unscaled frame clock,
    // checked once per frame while waiting (a paused game does not stop it); when it
    // passes, the request is aborted and onError hears "Request timed out.". Any
    // failure (no connection, an HTTP error status, a body that cannot be taken in)
    // reaches onError("Request Error"); a body that does not parse reaches onError with
    // the parser's message; success reaches onResponse. Exactly one of the two is
    // called, unless the routine is stopped.
    engine::Routine PostWithResponse(std::string url, std::optional<std::string> bodyJsonString,
                                     ResponseCallback onResponse, ErrorCallback onError,
                                     std::optional<double> timeout = std::nullopt, bool isPut = false) const {
        return PlainRoutine(credentials_, std::move(url), std::move(bodyJsonString), std::move(onResponse),
                            std::move(onError), timeout, isPut);
    }

    platform::HttpRequest CreateRequest(const std::string& url, const std::optional<std::string>& bodyJsonString,
                                        bool isPut) const {
        return generic_network::CreateRequest(credentials_, url, bodyJsonString, isPut);
    }

    bool HasCore() const { return credentials_.hasCore; }

private:
    static engine::Routine SocialRoutine(generic_network::Credentials credentials, std::string url,
                                         std::optional<std::string> body, ResponseCallback onResponse,
                                         ErrorCallback onError, int timeout, bool isPut,
                                         FailedResponseCallback onFailedResponse) {
        if (!credentials.hasCore) {
            generic_network::ReportError(onError, generic_network::kCoreMissingError);
            co_return;
        }
        platform::WebRequest request(generic_network::CreateRequest(credentials, url, body, isPut));
        request.SetTimeout(timeout);
        request.SendWebRequest();
        while (!request.isDone()) {
            co_await engine::NextFrame{};
        }
        ProcessResponseSocial(request, url, body, onResponse, onError, onFailedResponse);
        request.Dispose();
    }

    static void ProcessResponseSocial(const platform::WebRequest& request, const std::string& url,
                                      const std::optional<std::string>& body, const ResponseCallback& onResponse,
                                      const ErrorCallback& onError, const FailedResponseCallback& onFailedResponse) {
        generic_network::LogExchange(url, body, request);
        try {
            switch (request.result()) {
                case platform::WebRequestResult::ConnectionError:
                case platform::WebRequestResult::DataProcessingError:
                    if (onError) onError(request.error().value_or(""));
                    break;
                case platform::WebRequestResult::ProtocolError:
                    if (onFailedResponse) onFailedResponse(request);
                    break;
                case platform::WebRequestResult::Success:
                    if (onResponse) onResponse(GenericResponse<T>(request));
                    break;
                case platform::WebRequestResult::InProgress:
                    break;
            }
        } catch (const std::exception& e) {
            generic_network::ReportError(onError, e.what());
        } catch (...) {
            generic_network::ReportError(onError, "Unknown failure while handling the response");
        }
    }

    static engine::Routine PlainRoutine(generic_network::Credentials credentials, std::string url,
                                        std::optional<std::string> body, ResponseCallback onResponse,
                                        ErrorCallback onError, std::optional<double> timeout, bool isPut) {
        if (!credentials.hasCore) {
            generic_network::ReportError(onError, generic_network::kCoreMissingError);
            co_return;
        }
        platform::WebRequest request(generic_network::CreateRequest(credentials, url, body, isPut));
        request.SendWebRequest();
        const double started = generic_network::FrameClockNow();
        while (!request.isDone()) {
            if (timeout && generic_network::FrameClockNow() - started >= *timeout) {
                // Giving up on the request means ending it too, not only the wait.
                request.Abort();
                generic_network::ReportError(onError, generic_network::kTimedOutError);
                co_return;
            }
            co_await engine::NextFrame{};
        }
        generic_network::LogExchange(url, body, request);
        if (request.result() != platform::WebRequestResult::Success) {
            generic_network::LogExchange(url, body, request);
            generic_network::ReportError(onError, generic_network::kRequestError);
            co_return;
        }
        std::optional<GenericResponse<T>> response;
        try {
            response.emplace(request);
        } catch (const std::exception& e) {
            generic_network::ReportError(onError, e.what());
            co_return;
        }
        request.Dispose();
        if (!onResponse) co_return;
        try {
            onResponse(std::move(*response));
        } catch (const std::exception& e) {
            generic_network::LogFailure(std::string("onResponse failed: ") + e.what());
        } catch (...) {
            generic_network::LogFailure("onResponse failed: unknown exception");
        }
    }

    generic_network::Credentials credentials_;
};
