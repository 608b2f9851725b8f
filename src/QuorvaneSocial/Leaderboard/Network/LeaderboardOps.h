#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardContainer.h"
#include "QuorvaneSocial/Model/BoardPlayer.h"
#include "QuorvaneSocial/Network/SocialOps.h"
#include "engine/Routine.h"

namespace QuorvaneSocial::Leaderboard::Network {

// The three leaderboard requests. Each builds its body when called and returns the
// request routine, which the caller starts on the SDK core. POSTs without a time-out; a
// reply body of "null" or none gives no record. Transport failures and other failures
// while handling the reply reach onError with their text, an HTTP error status reaches
// onError with the error body's message, and any success reaches onResponse.
class LeaderboardOps : public SocialOps {
public:
    using EntryResponse = GenericResponse<std::shared_ptr<QuorvaneSocial::Model::BoardPlayer>>;
    using BoardResponse = GenericResponse<std::shared_ptr<Model::LeaderboardContainer>>;

    LeaderboardOps() = default;

    // The player's own entry (UserEp).
    engine::Routine GetScore(int leaderboardId, std::function<void(EntryResponse response)> onResponse,
                             TextCallback onError) const;
    // The board (BoardEp).
    engine::Routine GetLeaderboard(int leaderboardId, std::function<void(BoardResponse response)> onResponse,
                                   TextCallback onError) const;
    // operation "set" or "incr" with score as the body's "score" (PlayerScoreEp, "{id}"
    // the leaderboard id).
    engine::Routine UpdateScore(const QuorvaneSocial::Model::BoardPlayer& boardPlayer, int leaderboardId,
                                std::string operation, int score,
                                std::function<void(EntryResponse response)> onResponse, TextCallback onError) const;
};

}  // namespace QuorvaneSocial::Leaderboard::Network
