#pragma once

#include <functional>
#include <memory>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "engine/Routine.h"
#include "platform/WebRequest.h"

namespace QuorvaneSocial {

// The player fetch and the player save. Each builds its body when called and returns
// the request routine, which sends nothing until the caller starts it on the SDK core
// (generic_network::StartOnCore). Both are POSTs whose reply is a player: an empty body
// or "null" gives no player.
class SocialOps : public GenericResponseOps {
public:
    using PlayerResponse = GenericResponse<std::shared_ptr<Model::Player>>;
    using PlayerResponseCallback = std::function<void(PlayerResponse response)>;
    using FailedResponseCallback = std::function<void(const platform::WebRequest& request)>;

    SocialOps() = default;

    // PlayerRequest to PlayerEp, with the remote "social_player_timeout" (default 5)
    // whole seconds. An HTTP error status reaches onError with the error body's message.
    engine::Routine GetPlayer(PlayerResponseCallback onResponse, TextCallback onError) const;
    // PlayerUpdateRequest(player) to PlayerUp, with no time-out. An HTTP error status
    // reaches onFailedResponse with the finished request.
    engine::Routine UpdatePlayer(const Model::Player& player, PlayerResponseCallback onResponseSuccess,
                                 FailedResponseCallback onFailedResponse, TextCallback onError) const;
};

}  // namespace QuorvaneSocial
