/*
 * Sends the leaderboard calls as POST routines. Each method takes the endpoint table of the
 * current environment, turns its request into a body string, wraps onError for HTTP error bodies
 * and hands all of it to PostSocial, whose type argument sets the record type of the reply. The
 * request id is stamped when the method is called, not when the returned routine runs.
 */
#include "QuorvaneSocial/Leaderboard/Network/LeaderboardOps.h"

#include <utility>

#include "QuorvaneSocial/Leaderboard/Model/LeaderboardPlayerRequest.h"
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardRequest.h"

namespace QuorvaneSocial::Leaderboard::Network {

namespace {
using EntryPtr = std::shared_ptr<QuorvaneSocial::Model::BoardPlayer>;
using BoardPtr = std::shared_ptr<Model::LeaderboardContainer>;
}  // namespace

engine::Routine LeaderboardOps::GetScore(int leaderboardId, std::function<void(EntryResponse response)> onResponse,
                                         TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    std::string body = PrepareBodyJson(Model::LeaderboardRequest(leaderboardId));
    // Must come before the PostSocial call, which moves onError away. ErrorBodyMessageTo receives
    // its own copy, so both failure paths end in the same callback.
    auto onFailed = ErrorBodyMessageTo(onError);
    return PostSocial<EntryPtr>(table, table.UserEp, std::move(body), std::move(onResponse), std::move(onError), 0,
                                false, std::move(onFailed));
}

engine::Routine LeaderboardOps::GetLeaderboard(int leaderboardId,
                                               std::function<void(BoardResponse response)> onResponse,
                                               TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    // The body has the same shape as GetScore's; the endpoint and the reply type make the
    // difference.
    std::string body = PrepareBodyJson(Model::LeaderboardRequest(leaderboardId));
    auto onFailed = ErrorBodyMessageTo(onError);
    return PostSocial<BoardPtr>(table, table.BoardEp, std::move(body), std::move(onResponse), std::move(onError), 0,
                                false, std::move(onFailed));
}

engine::Routine LeaderboardOps::UpdateScore(const QuorvaneSocial::Model::BoardPlayer& boardPlayer, int leaderboardId,
                                            std::string operation, int score,
                                            std::function<void(EntryResponse response)> onResponse,
                                            TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    Model::LeaderboardPlayerRequest request(leaderboardId, boardPlayer, std::move(operation));
    // The constructor has already copied boardPlayer.score, so this has to stand between it and
    // PrepareBodyJson: an entry holding 50 with a score argument of 70 sends 70. No other member
    // of boardPlayer enters the body.
    request.score = score;
    std::string body = PrepareBodyJson(request);
    auto onFailed = ErrorBodyMessageTo(onError);
    // The same leaderboardId goes into the path here and into the body as leaderboard_id, so the
    // two agree.
    return PostSocial<EntryPtr>(table, WithId(table.PlayerScoreEp, leaderboardId), std::move(body),
                                std::move(onResponse), std::move(onError), 0, false, std::move(onFailed));
}

}  // namespace QuorvaneSocial::Leaderboard::Network
