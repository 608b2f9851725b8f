/*
 * Answers a profile request from the map when it can and otherwise posts a fetch. GetPlayer turns
 * away an unusable id, then tries the map, then hands the routine built by GetPlayerWithSocialID
 * to StartOnCore. The reply handler made there fills the map before it answers the caller, so a
 * repeat request from inside onResponse already finds the player.
 */
#include "QuorvaneSocial/Social/SocialIdPlayerCache.h"

#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"

namespace QuorvaneSocial {

namespace {
using PlayerPtr = std::shared_ptr<Model::Player>;
using Cache = std::map<std::string, PlayerPtr>;

void CachePlayer(Cache& cache, const std::string& socialId, PlayerPtr player) { cache[socialId] = std::move(player); }

// A failure to reach the backend is logged before the caller hears it.
TextCallback Logged(TextCallback onError) {
    // onError may be empty; the failure is then only logged.
    return [onError = std::move(onError)](const std::string& text) {
        QuorvaneLog::LogError("Social", text, false);
        if (onError) onError(text);
    };
}
}  // namespace

void SocialIdPlayerCache::GetPlayer(const std::optional<std::string>& socialId, PlayerCallback onResponse,
                                    TextCallback onFailed, TextCallback onError, bool forceRefresh) {
    if (!socialId || socialId->empty()) {
        // An empty id would address ".../player//detail", which is no one's profile.
        if (onError) onError("socialId is null or empty");
        return;
    }
    PlayerPtr cached;
    // forceRefresh skips the lookup but leaves the old entry in place, so it still serves other
    // calls until a new player arrives.
    if (!forceRefresh && IsPlayerCached(*socialId, cached)) {
        if (onResponse) onResponse(std::move(cached));
        return;
    }
    TextCallback startError = Logged(onError);
    generic_network::StartOnCore(GetPlayerWithSocialID(*socialId, std::move(onResponse), std::move(onFailed),
                                                       std::move(onError)),
                                 startError);
}

bool SocialIdPlayerCache::IsPlayerCached(const std::string& socialId, PlayerPtr& cachedPlayer) const {
    const auto found = _cachedPlayers->find(socialId);
    if (found == _cachedPlayers->end()) return false;
    // Shares the cached object itself: a caller that changes it changes what later callers get.
    cachedPlayer = found->second;
    return true;
}

engine::Routine SocialIdPlayerCache::GetPlayerWithSocialID(const std::string& socialId, PlayerCallback onResponse,
                                                           TextCallback onFailedResponse, TextCallback onError) {
    // Not a coroutine: this body runs at the call, so the socialId reference is needed only until
    // the return; the reply handler keeps its own copy.
    const SocialEndpointTable& table = Endpoints();
    std::string url = WithSocialId(table.GetPlayerWithSocialIDEp, socialId);
    std::string body = PrepareBodyJson(Model::PlayerRequest());
    // An absent player (a 201, an empty body) is answered but not cached: caching it would
    // answer "nobody" for this id for the rest of the process without asking again.
    auto onSuccess = [cache = std::weak_ptr<Cache>(_cachedPlayers), socialId,
                      onResponse = std::move(onResponse)](PlayerPtr player) {
        if (const std::shared_ptr<Cache> held = cache.lock(); held && player) CachePlayer(*held, socialId, player);
        if (onResponse) onResponse(std::move(player));
    };
    SocialReplyCallbacks<PlayerPtr> replies =
        RouteReplies<PlayerPtr>(std::move(onSuccess), std::move(onFailedResponse), onError);
    // Replaced after routing, so the copy of onError given to RouteReplies stays without the log
    // line.
    replies.onError = Logged(std::move(onError));
    return PostSocial<PlayerPtr>(table, std::move(url), std::move(body), std::move(replies.onResponse),
                                 std::move(replies.onError), 0, false, std::move(replies.onFailedResponse));
}

}  // namespace QuorvaneSocial
