/*
 * Posts a general tournament request to the initial-configuration endpoint and returns the routine
 * that will carry it out. Unlike TournamentOps::MakeRequest, the success handler passes the
 * response on without looking at its status code.
 */
#include "QuorvaneSocial/Tournament/Network/TournamentManagerOps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>


#include "QuorvaneSocial/Tournament/Model/Requests/GeneralTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Network {

engine::Routine TournamentManagerOps::GetTournamentInitialConfig(std::function<void(InitResponse response)> onResponse,
                                                                 TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    // Built while onError still holds its target: the return statement moves onError away, and the
    // error-status path needs it too.
    GenericNetworkManager<std::shared_ptr<TournamentInitResponse>>::FailedResponseCallback onFailed =
        ErrorCodeAndMessageTo(onError);
    GenericNetworkManager<std::shared_ptr<TournamentInitResponse>>::ResponseCallback onSuccess =
        [onResponse = std::move(onResponse)](InitResponse response) {
            // Calling an empty std::function throws, so a caller that passed none is skipped.
            if (onResponse) onResponse(std::move(response));
        };
    return PostSocial<std::shared_ptr<TournamentInitResponse>>(table, table.TournamentInit,
                                                               PrepareBodyJson(Model::GeneralTournamentRequest()),
                                                               std::move(onSuccess), std::move(onError), 0, false,
                                                               std::move(onFailed));
}

}  // namespace QuorvaneSocial::Tournament::Network
