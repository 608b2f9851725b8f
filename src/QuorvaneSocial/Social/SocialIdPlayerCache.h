#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "engine/Routine.h"

namespace QuorvaneSocial {

// Other players' profiles by social id, fetched from the backend once and then kept for
// the life of the process (never expired or cleared). Concurrent misses for one id are
// not merged: each sends its own fetch. Main thread only.
class SocialIdPlayerCache : public GenericResponseOps {
public:
    using PlayerCallback = std::function<void(std::shared_ptr<Model::Player> player)>;

    SocialIdPlayerCache() = default;

    // A cached profile reaches onResponse at once, within this call, unless forceRefresh.
    // Otherwise the detail fetch is sent: a 200 reply's player (no player for a 201 or an
    // empty body) reaches onResponse, and only a player is cached, replacing the earlier
    // entry; another success status or a transport failure (logged under "Social")
    // reaches onError, an HTTP error status onFailed with the error body's message. An
    // empty or absent socialId reaches onError at once; nothing is sent or cached.
    void GetPlayer(const std::optional<std::string>& socialId, PlayerCallback onResponse, TextCallback onFailed,
                   TextCallback onError, bool forceRefresh = false);

private:
    bool IsPlayerCached(const std::string& socialId, std::shared_ptr<Model::Player>& cachedPlayer) const;
    engine::Routine GetPlayerWithSocialID(const std::string& socialId, PlayerCallback onResponse,
                                          TextCallback onFailedResponse, TextCallback onError);

    // Held weakly by the replies in flight: one that outlives the cache still answers its
    // caller but caches nothing.
    std::shared_ptr<std::map<std::string, std::shared_ptr<Model::Player>>> _cachedPlayers =
        std::make_shared<std::map<std::string, std::shared_ptr<Model::Player>>>();
};

}  // namespace QuorvaneSocial
