/*
 * Prepares the player fetch and the player save as request routines. Each method picks the
 * endpoint table once, serializes its request record and passes both to PostSocial, so the host
 * check there applies to the same table the address came from.
 */
#include "QuorvaneSocial/Network/SocialOps.h"

#include <utility>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"
#include "QuorvaneSocial/Model/PlayerUpdateRequest.h"

namespace QuorvaneSocial {

engine::Routine SocialOps::GetPlayer(PlayerResponseCallback onResponse, TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    std::string body = PrepareBodyJson(Model::PlayerRequest());
    const int timeout = RemoteConfig::GetInstance().GetInt("social_player_timeout", 5);
    // Takes its own copy of onError, so it must come before the std::move(onError) below;
    // afterwards the handler would wrap a moved-from callback.
    FailedResponseCallback onFailed = ErrorBodyMessageTo(onError);
    return PostSocial<std::shared_ptr<Model::Player>>(table, table.PlayerEp, std::move(body), std::move(onResponse),
                                                      std::move(onError), timeout, false, std::move(onFailed));
}

engine::Routine SocialOps::UpdatePlayer(const Model::Player& player, PlayerResponseCallback onResponseSuccess,
                                        FailedResponseCallback onFailedResponse, TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    // The player is serialized here, so changes made to it after this call do not reach the
    // request.
    std::string body = PrepareBodyJson(Model::PlayerUpdateRequest(player));
    return PostSocial<std::shared_ptr<Model::Player>>(table, table.PlayerUp, std::move(body),
                                                      std::move(onResponseSuccess), std::move(onError), 0, false,
                                                      std::move(onFailedResponse));
}

}  // namespace QuorvaneSocial
