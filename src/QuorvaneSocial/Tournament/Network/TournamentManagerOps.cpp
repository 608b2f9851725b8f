#include "QuorvaneSocial/Tournament/Network/TournamentManagerOps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneSocial/Tournament/Model/Requests/GeneralTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Network {

engine::Routine TournamentManagerOps::GetTournamentInitialConfig(std::function<void(InitResponse response)> onResponse,
                                                                 TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    GenericNetworkManager<std::shared_ptr<TournamentInitResponse>>::FailedResponseCallback onFailed =
        [onError](const platform::WebRequest& request) {
            HandleErrorResponse(request, [&onError](std::int64_t code, const std::optional<std::string>& message) {
                if (onError) onError(fmt::format("Error {0}: {1}", code, message.value_or("")));
            });
        };
    GenericNetworkManager<std::shared_ptr<TournamentInitResponse>>::ResponseCallback onSuccess =
        [onResponse = std::move(onResponse)](InitResponse response) {
            if (onResponse) onResponse(std::move(response));
        };
    return PostSocial<std::shared_ptr<TournamentInitResponse>>(table, table.TournamentInit,
                                                               PrepareBodyJson(Model::GeneralTournamentRequest()),
                                                               std::move(onSuccess), std::move(onError), 0, false,
                                                               std::move(onFailed));
}

}  // namespace QuorvaneSocial::Tournament::Network
