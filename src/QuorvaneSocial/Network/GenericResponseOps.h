#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Network/SocialEndpoints.h"
#include "engine/Routine.h"
#include "platform/WebRequest.h"

namespace QuorvaneSocial {

using TextCallback = std::function<void(const std::string& text)>;
// An error body's code and message (absent when the body had no "msg").
using ErrorBodyCallback = std::function<void(std::int64_t errorCode, const std::optional<std::string>& message)>;

// The three callbacks of GenericNetworkManager<T>::PostWithResponseSocial.
template <typename T>
struct SocialReplyCallbacks {
    typename GenericNetworkManager<T>::ResponseCallback onResponse;
    generic_network::ErrorCallback onError;
    typename GenericNetworkManager<T>::FailedResponseCallback onFailedResponse;
};

// The base of every social request class: which endpoint table is in force, the JSON
// of a request body, the one sending path (which refuses a table without a REST host)
// and the routing of replies to the callers' callbacks. Stateless. Main thread only.
//
// In every routing step a missing callback makes that step do nothing.
class GenericResponseOps {
protected:
    GenericResponseOps() = default;
    ~GenericResponseOps() = default;

    // Whether the social configuration in force (Social::Instance) is Production. Read
    // each time a request is built, so a change of configuration applies to every
    // request built after it.
    bool IsProductionEnvironment() const;
    // SocialConst's table when IsProductionEnvironment(), SocialConstDev's otherwise.
    const SocialEndpointTable& Endpoints() const;

    // Compact JSON of a request record (anything with ToJson()); text that is not valid
    // UTF-8 is replaced, never thrown over.
    template <typename T>
    std::string PrepareBodyJson(const T& data) const {
        return DumpBody(data.ToJson());
    }
    static std::string DumpBody(const nlohmann::ordered_json& json);

    // The signed POST (PUT with isPut) of body to url, as GenericNetworkManager<T> sends
    // it (see there for the outcomes). When the table the url came from has no REST host
    // nothing is sent: the routine reports RestHostMissingError() to onError when started.
    template <typename T>
    static engine::Routine PostSocial(const SocialEndpointTable& table, std::string url, std::string body,
                                      typename GenericNetworkManager<T>::ResponseCallback onResponse,
                                      generic_network::ErrorCallback onError, int timeout = 0, bool isPut = false,
                                      typename GenericNetworkManager<T>::FailedResponseCallback onFailedResponse = {}) {
        if (!table.RestHostConfigured()) return NotSent(table.RestHostMissingError(), std::move(onError));
        return GenericNetworkManager<T>().PostWithResponseSocial(std::move(url), std::move(body), std::move(onResponse),
                                                                 std::move(onError), timeout, isPut,
                                                                 std::move(onFailedResponse));
    }

    // A transport-level success: no response → onError("Response is null"); 200 →
    // onResponse(data); 201 → onResponse with T's default (a 201 body is never passed
    // on); any other status → onError(the response's error text, "" when none).
    template <typename T>
    static void HandleResponse(const std::optional<GenericResponse<T>>& response,
                               const std::type_identity_t<std::function<void(T)>>& onResponse,
                               const TextCallback& onError) {
        if (!response) {
            if (onError) onError("Response is null");
        } else if (response->responseCode == 200) {
            if (onResponse) onResponse(response->data);
        } else if (response->responseCode == 201) {
            if (onResponse) onResponse(T{});
        } else if (onError) {
            onError(response->errorMessage.value_or(""));
        }
    }
    template <typename T>
    static void HandleResponse(const GenericResponse<T>& response,
                               const std::type_identity_t<std::function<void(T)>>& onResponse,
                               const TextCallback& onError) {
        HandleResponse<T>(std::optional<GenericResponse<T>>(response), onResponse, onError);
    }

    // An HTTP error reply: its error body (SocialUtils::GetTournamentErrorResponse) to
    // error(code, message).
    static void HandleErrorResponse(const platform::WebRequest& request, const ErrorBodyCallback& error);

    // For the operations with only a success and an error callback: an HTTP error reply's
    // error-body message ("" when it has none) to onError.
    static std::function<void(const platform::WebRequest& request)> ErrorBodyMessageTo(TextCallback onError);

    // The same for the tournament operations, whose error text also names the error body's
    // code: "Error {code}: {message}".
    static std::function<void(const platform::WebRequest& request)> ErrorCodeAndMessageTo(TextCallback onError);

    // The routing of the callback-style operations (onSuccess, onFailed, onError): 200
    // and 201 reach onSuccess through HandleResponse, other success statuses and
    // transport failures onError, HTTP error statuses onFailed with the error body's
    // message ("" when it has none; the code is dropped).
    template <typename T>
    static SocialReplyCallbacks<T> RouteReplies(std::function<void(T)> onSuccess, TextCallback onFailed,
                                                TextCallback onError) {
        SocialReplyCallbacks<T> callbacks;
        callbacks.onResponse = [onSuccess = std::move(onSuccess), onError](GenericResponse<T> response) {
            HandleResponse<T>(response, onSuccess, onError);
        };
        callbacks.onFailedResponse = [onFailed = std::move(onFailed)](const platform::WebRequest& request) {
            HandleErrorResponse(request, [&onFailed](std::int64_t, const std::optional<std::string>& message) {
                if (onFailed) onFailed(message.value_or(""));
            });
        };
        callbacks.onError = std::move(onError);
        return callbacks;
    }

private:
    static engine::Routine NotSent(std::string message, generic_network::ErrorCallback onError);
};

}  // namespace QuorvaneSocial
