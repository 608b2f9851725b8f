/*
 * Builds the tournament REST calls and runs the server health check. Each call picks its URL from
 * the endpoint table, wraps its arguments in a request body and returns a routine for the caller
 * to start. Most go through MakeRequest, which sorts outcomes by status; AddScore and AddScores
 * post directly, so their caller receives the response and the failed request unsorted. The health
 * check starts its own routine instead, so its caller gets no handle and learns the result through
 * a callback.
 */
#include "QuorvaneSocial/Tournament/Network/TournamentOps.h"

#include <exception>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Tournament/Model/Requests/GeneralTournamentRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentAddMatchRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentAddScoreRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentAddScoresRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentFinishRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentJoinRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentListMatchesRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/TournamentRequest.h"
#include "engine/Scheduler.h"

namespace QuorvaneSocial::Tournament::Network {

namespace {

constexpr const char* kTag = "TOURNAMENT";

// A health-check callback that fails is logged: the check itself has no caller to tell.
void Call(const std::function<void()>& callback) {
    if (!callback) return;
    // An exception let through here would leave HealthCheckRoutine before its log line and its
    // Dispose, and would skip the log in HealthCheckFailed too.
    try {
        callback();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Health check callback failed: ") + e.what(), false);
    } catch (...) {
        QuorvaneLog::LogError(kTag, "Health check callback failed", false);
    }
}

// Shared by the three ways a check can fail: no REST host, an unsuccessful request and a message
// from StartOnCore. The callback runs before the log line, so anything it logs comes first.
void HealthCheckFailed(const std::function<void()>& onError, const std::string& error) {
    Call(onError);
    QuorvaneLog::LogError(kTag, "Server health check failed: " + error, false);
}

// Takes its arguments by value because the coroutine can outlive the call that creates it;
// references to the caller's string or callbacks could dangle once it suspends.
engine::Routine HealthCheckRoutine(std::string url, int timeout, std::function<void()> onSuccess,
                                   std::function<void()> onError) {
    platform::HttpRequest get;
    get.method = "GET";
    get.url = std::move(url);
    platform::WebRequest request(std::move(get));
    request.SetTimeout(timeout);
    request.SendWebRequest();
    // Polls by yielding a frame between checks instead of blocking the thread; a request that is
    // already done skips the loop.
    while (!request.isDone()) {
        co_await engine::NextFrame{};
    }
    if (request.result() == platform::WebRequestResult::Success) {
        Call(onSuccess);
        QuorvaneLog::Log(kTag, "Server is healthy: " + request.text());
    } else {
        // error() may hold nothing; the log line then ends after "failed: ".
        HealthCheckFailed(onError, request.error().value_or(""));
    }
    // Reached after either outcome, once text() or error() has been read from the request.
    request.Dispose();
}

}  // namespace

// The request takes no ids; the endpoint and reply type set this call apart from GetMyTournaments
// and GetMyTournamentResults, which send the same kind of body.
engine::Routine TournamentOps::GetTournaments(ResponseCallback<TournamentsResponse> onResponse,
                                              TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<TournamentsResponse>(table, table.TournamentsAll, Model::GeneralTournamentRequest(),
                                            std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::GetMyTournaments(ResponseCallback<MyTournamentsResponse> onResponse,
                                                TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<MyTournamentsResponse>(table, table.TournamentsMine, Model::GeneralTournamentRequest(),
                                              std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::GetMyTournamentResults(ResponseCallback<MyTournamentResultsResponse> onResponse,
                                                      TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<MyTournamentResultsResponse>(table, table.TournamentsResult, Model::GeneralTournamentRequest(),
                                                    std::move(onResponse), std::move(onError));
}

// Both ids are plain ints, so swapping them compiles. The order is tournament first, then
// schedule, here and in the other calls that take the pair.
engine::Routine TournamentOps::GetBoard(int tournamentId, int scheduleId,
                                        ResponseCallback<Model::TournamentBoardResponse> onResponse,
                                        TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<Model::TournamentBoardResponse>(table, table.TournamentGetBoardEp,
                                                       Model::TournamentRequest(tournamentId, scheduleId),
                                                       std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::JoinTournament(int tournamentId, int scheduleId, int segmentId,
                                              ResponseCallback<Model::TournamentJoinResponse> onResponse,
                                              TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<Model::TournamentJoinResponse>(table, table.TournamentJoinEp,
                                                      Model::TournamentJoinRequest(tournamentId, scheduleId, segmentId),
                                                      std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::ClaimTournament(int tournamentId, int scheduleId,
                                               ResponseCallback<Model::TournamentFinishResponse> onResponse,
                                               TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    return MakeRequest<Model::TournamentFinishResponse>(table, table.TournamentClaimEp,
                                                        Model::TournamentFinishRequest(tournamentId, scheduleId),
                                                        std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::AddMatch(int tournamentId, int scheduleId,
                                        std::optional<std::vector<Model::ScoreUpdate>> scoreUpdates,
                                        ResponseCallback<nlohmann::json> onResponse, TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    // With nlohmann::json as the reply type, the data keeps the shape the backend sent and is not
    // mapped to a response class.
    return MakeRequest<nlohmann::json>(
        table, table.TournamentAddMatchEp,
        Model::TournamentAddMatchRequest(tournamentId, scheduleId, std::move(scoreUpdates)), std::move(onResponse),
        std::move(onError));
}

engine::Routine TournamentOps::ListMatches(int tournamentId, int scheduleId,
                                           ResponseCallback<std::vector<Model::TournamentMatchItem>> onResponse,
                                           TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    // Data arrives as a shared pointer to a vector, so a null pointer (no body) and an empty list
    // are two different results for the caller.
    return MakeRequest<std::vector<Model::TournamentMatchItem>>(
        table, table.TournamentListMatchesEp, Model::TournamentListMatchesRequest(tournamentId, scheduleId),
        std::move(onResponse), std::move(onError));
}

engine::Routine TournamentOps::AddScore(int score, int tournamentId, int scheduleId, int timeout,
                                        ResponseCallback<Model::TournamentAddScoreResponse> onResponse,
                                        TextCallback onError, FailedResponseCallback onFailedResponse) const {
    const SocialEndpointTable& table = Endpoints();
    // The score comes first in this method's parameters but last in the request's, and all three
    // are ints, so the compiler would not catch a mix-up.
    std::string body = PrepareBodyJson(Model::TournamentAddScoreRequest(tournamentId, scheduleId, score));
    // The caller's timeout is used as given; the remote "tournament_base_timeout" that MakeRequest
    // reads plays no part.
    return PostSocial<std::shared_ptr<Model::TournamentAddScoreResponse>>(
        table, table.TournamentAddScoreEp, std::move(body), std::move(onResponse), std::move(onError), timeout,
        false, std::move(onFailedResponse));
}

engine::Routine TournamentOps::AddScores(int tournamentId, int scheduleId, std::vector<Model::PlayerScore> scores,
                                         int timeout,
                                         ResponseCallback<Model::TournamentBulkAddScoresResponse> onResponse,
                                         TextCallback onError, FailedResponseCallback onFailedResponse) const {
    const SocialEndpointTable& table = Endpoints();
    // The whole batch goes into one body, built when the method is called; scores is moved from
    // and must not be used below.
    std::string body =
        PrepareBodyJson(Model::TournamentAddScoresRequest(tournamentId, scheduleId, std::move(scores)));
    return PostSocial<std::shared_ptr<Model::TournamentBulkAddScoresResponse>>(
        table, table.TournamentAddScoresEp, std::move(body), std::move(onResponse), std::move(onError), timeout,
        false, std::move(onFailedResponse));
}

void TournamentOps::TournamentHealthCheck(std::function<void()> onSuccess, std::function<void()> onError) const {
    const SocialEndpointTable& table = Endpoints();
    // Without a configured host there is nothing to ask, so onError runs inside this call and no
    // routine is started.
    if (!table.RestHostConfigured()) {
        HealthCheckFailed(onError, table.RestHostMissingError());
        return;
    }
    const int timeout = RemoteConfig::GetInstance().GetInt("tournament_health_check_timeout", 5);
    // onError is copied into the routine, not moved, because the lambda captures it as well and
    // the order in which arguments are evaluated is unspecified: a move could empty it before the
    // capture.
    generic_network::StartOnCore(HealthCheckRoutine(table.HealthCheckEp, timeout, std::move(onSuccess), onError),
                                 [onError](const std::string& message) { HealthCheckFailed(onError, message); });
}

}  // namespace QuorvaneSocial::Tournament::Network
