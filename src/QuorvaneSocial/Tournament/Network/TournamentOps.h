#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Tournament/Model/Requests/PlayerScore.h"
#include "QuorvaneSocial/Tournament/Model/Requests/ScoreUpdate.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentResultsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentAddScoreResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentBoardResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentBulkAddScoresResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentFinishResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentJoinResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/TournamentMatchItem.h"
#include "engine/Routine.h"
#include "platform/WebRequest.h"

namespace QuorvaneSocial::Tournament::Network {

// Every tournament call and the server health check. Each operation builds its body when
// called and returns the signed POST's routine, which sends nothing until the caller
// starts it on the SDK core (generic_network::StartOnCore). Reply data is held as a
// std::shared_ptr, null when the body was empty (or "null"). Stateless; main thread only.
//
// The operations with onResponse and onError (all but AddScore and AddScores) route
// their outcomes through MakeRequest: 200 and 201 hand onResponse the whole response
// (data parsed for both), any other success status reaches onError with the response's
// error text, an HTTP error status onError as "Error {code}: {msg}" from the error body,
// and a transport failure onError with the transport's text.
class TournamentOps : public GenericResponseOps {
public:
    template <typename R>
    using Response = GenericResponse<std::shared_ptr<R>>;
    template <typename R>
    using ResponseCallback = std::function<void(Response<R> response)>;
    using FailedResponseCallback = std::function<void(const platform::WebRequest& request)>;

    TournamentOps() = default;

    engine::Routine GetTournaments(ResponseCallback<TournamentsResponse> onResponse, TextCallback onError) const;
    engine::Routine GetMyTournaments(ResponseCallback<MyTournamentsResponse> onResponse, TextCallback onError) const;
    engine::Routine GetMyTournamentResults(ResponseCallback<MyTournamentResultsResponse> onResponse,
                                           TextCallback onError) const;
    engine::Routine GetBoard(int tournamentId, int scheduleId,
                             ResponseCallback<Model::TournamentBoardResponse> onResponse, TextCallback onError) const;
    engine::Routine JoinTournament(int tournamentId, int scheduleId, int segmentId,
                                   ResponseCallback<Model::TournamentJoinResponse> onResponse,
                                   TextCallback onError) const;
    engine::Routine ClaimTournament(int tournamentId, int scheduleId,
                                    ResponseCallback<Model::TournamentFinishResponse> onResponse,
                                    TextCallback onError) const;
    // A missing list is sent as [].
    engine::Routine AddMatch(int tournamentId, int scheduleId,
                             std::optional<std::vector<Model::ScoreUpdate>> scoreUpdates,
                             ResponseCallback<nlohmann::json> onResponse, TextCallback onError) const;
    // The reply is a bare JSON list.
    engine::Routine ListMatches(int tournamentId, int scheduleId,
                                ResponseCallback<std::vector<Model::TournamentMatchItem>> onResponse,
                                TextCallback onError) const;

    // One score, "online", with the caller's time-out in whole seconds. The three
    // callbacks are GenericNetworkManager's own, so the caller judges every status.
    engine::Routine AddScore(int score, int tournamentId, int scheduleId, int timeout,
                             ResponseCallback<Model::TournamentAddScoreResponse> onResponse, TextCallback onError,
                             FailedResponseCallback onFailedResponse) const;
    // A batch of scores, as AddScore.
    engine::Routine AddScores(int tournamentId, int scheduleId, std::vector<Model::PlayerScore> scores, int timeout,
                              ResponseCallback<Model::TournamentBulkAddScoresResponse> onResponse,
                              TextCallback onError, FailedResponseCallback onFailedResponse) const;

    // Starts, on the SDK core, an unsigned GET of the REST host's root with the remote
    // "tournament_health_check_timeout" (default 5) seconds. Exactly one of the two is
    // called (unless the core stops the routine), then a "TOURNAMENT" line is logged:
    // "Server is healthy: " + the reply body, or the error line "Server health check
    // failed: " + the request's error text.
    void TournamentHealthCheck(std::function<void()> onSuccess, std::function<void()> onError) const;

    // The routing described above, with the remote "tournament_base_timeout" (default
    // 30) seconds read at each call.
    template <typename R, typename Body>
    engine::Routine MakeRequest(const SocialEndpointTable& table, std::string url, const Body& data,
                                ResponseCallback<R> onResponse, TextCallback onError) const {
        const int timeout = RemoteConfig::GetInstance().GetInt("tournament_base_timeout", 30);
        std::string body = PrepareBodyJson(data);
        typename GenericNetworkManager<std::shared_ptr<R>>::ResponseCallback onSuccess =
            [onResponse = std::move(onResponse), onError](Response<R> response) {
                if (response.responseCode == 200 || response.responseCode == 201) {
                    if (onResponse) onResponse(std::move(response));
                } else if (onError) {
                    onError(response.errorMessage.value_or(""));
                }
            };
        FailedResponseCallback onFailed = ErrorCodeAndMessageTo(onError);
        return PostSocial<std::shared_ptr<R>>(table, std::move(url), std::move(body), std::move(onSuccess),
                                              std::move(onError), timeout, false, std::move(onFailed));
    }
};

}  // namespace QuorvaneSocial::Tournament::Network
