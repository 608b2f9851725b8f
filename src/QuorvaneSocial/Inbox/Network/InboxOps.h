#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Inbox/Model/Request/GetInboxRequest.h"
#include "QuorvaneSocial/Inbox/Model/Request/MarkAsReadRequest.h"
#include "QuorvaneSocial/Inbox/Model/Response/InboxResponse.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Network/SocialUtils.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Inbox::Network {

// The inbox requests, one signed POST each (time-out "inbox_base_timeout", default 30 s),
// as tasks that complete on the main loop. A 200 or 201 reply completes the task (with
// the parsed body); every failure faults it with a std::runtime_error: the transport's
// text, "Error {code}: {message}" from the error body of an HTTP error status, or the
// response's error text for another success status. Anything thrown while building or
// sending faults it too. The endpoint table is the one in force when the call is made.
class InboxOps : public GenericResponseOps {
public:
    using InboxResponsePtr = std::shared_ptr<Model::Response::InboxResponse>;

    InboxOps() = default;

    // GetInboxEp; no reply body (or "null") gives no response.
    engine::Task<InboxResponsePtr> GetInboxAsync(Model::Request::GetInboxRequest request) const {
        const SocialEndpointTable& table = Endpoints();
        return MakeRequestAsync<InboxResponsePtr>(table, table.GetInboxEp, std::move(request));
    }
    // InboxReadEp; the reply body is not read.
    engine::Task<void> MarkAsReadAsync(Model::Request::MarkAsReadRequest request) const {
        const SocialEndpointTable& table = Endpoints();
        return MakeVoidRequestAsync(table, table.InboxReadEp, std::move(request));
    }

private:
    // table is used only before the first suspension (the start is eager).
    template <typename T, typename D>
    engine::Task<T> MakeRequestAsync(const SocialEndpointTable& table, std::string url, D data) const {
        const int timeout = RemoteConfig::GetInstance().GetInt("inbox_base_timeout", 30);
        std::string body = PrepareBodyJson(data);
        engine::TaskCompletionSource<T> source;
        // The request routine may report a failure after onResponse (when handling the
        // reply throws): the first outcome wins, later ones change nothing.
        auto onResponse = [source](GenericResponse<T> response) mutable {
            if (response.responseCode == 200 || response.responseCode == 201) {
                source.TrySetResult(std::move(response.data));
            } else {
                source.TrySetException(std::runtime_error(response.errorMessage.value_or("")));
            }
        };
        generic_network::ErrorCallback onError = [source](const std::string& text) mutable {
            source.TrySetException(std::runtime_error(text));
        };
        auto onFailedResponse = [source](const platform::WebRequest& request) mutable {
            const auto error = SocialUtils::GetTournamentErrorResponse(request);
            source.TrySetException(
                std::runtime_error(fmt::format("Error {0}: {1}", error.ErrorCode, error.Message.value_or(""))));
        };
        generic_network::StartOnCore(PostSocial<T>(table, std::move(url), std::move(body), std::move(onResponse),
                                                   onError, timeout, false, std::move(onFailedResponse)),
                                     onError);
        T result = co_await source.Task();
        co_return result;
    }

    template <typename D>
    engine::Task<void> MakeVoidRequestAsync(const SocialEndpointTable& table, std::string url, D data) const {
        co_await MakeRequestAsync<RawResponseBody>(table, std::move(url), std::move(data));
    }
};

}  // namespace QuorvaneSocial::Inbox::Network
