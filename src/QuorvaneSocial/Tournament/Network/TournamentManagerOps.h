#pragma once

#include <functional>
#include <memory>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Network/SocialOps.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentInitResponse.h"
#include "engine/Routine.h"

namespace QuorvaneSocial::Tournament::Network {

// The initial-configuration call. Nothing in the SDK calls it; a host may. Stateless.
class TournamentManagerOps : public SocialOps {
public:
    using InitResponse = GenericResponse<std::shared_ptr<TournamentInitResponse>>;

    TournamentManagerOps() = default;

    // GeneralTournamentRequest to TournamentInit with no time-out. onResponse hears every
    // completed response, whatever its status; an HTTP error status reaches onError as
    // "Error {code}: {msg}" from the error body, a transport failure with its own text.
    engine::Routine GetTournamentInitialConfig(std::function<void(InitResponse response)> onResponse,
                                               TextCallback onError) const;
};

}  // namespace QuorvaneSocial::Tournament::Network
