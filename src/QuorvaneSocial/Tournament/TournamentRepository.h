#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Tournament/Model/Requests/ScoreUpdate.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentResultsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentBoardResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentJoinResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/TournamentMatchItem.h"
#include "QuorvaneSocial/Tournament/Network/TournamentOps.h"

namespace QuorvaneSocial::Tournament {

// The tournament objects' way to the backend: starts each request on the SDK core,
// turns the outcomes into plain callbacks, answers the four reads from the stored
// copies (TournamentDataStore) when the network fails, and sends scores offline-first.
// Each callback is called at most once per call. Repositories share nothing but the
// store (and the one-sync-per-queue rule below), so any number may exist. Main thread.
//
// A run "has ended" when an HTTP error's status, or its error body's error_code, is
// 4002 to 4005: the backend reports an ended run as 500 with {"error_code":4003}.
class TournamentRepository {
public:
    template <typename R>
    using Answer = std::function<void(std::shared_ptr<R> response)>;

    TournamentRepository() = default;

    // The four reads always answer, exactly once: the reply's data (which becomes the
    // stored copy), or else a new record holding the stored copy's list (empty when
    // there is none). GetTournaments' fallback carries the device's UTC now, in Unix
    // seconds, as its server time.
    void GetTournaments(Answer<TournamentsResponse> onResponse);
    void GetMyTournaments(Answer<MyTournamentsResponse> onResponse);
    void GetMyTournamentResults(Answer<MyTournamentResultsResponse> onResponse);
    void GetBoard(int tournamentId, int scheduleId, Answer<Model::TournamentBoardResponse> onResponse);

    // These pass the request layer's error texts through and store nothing. Join hands
    // on the reply's data, null for a reply without a body.
    void JoinTournament(int tournamentId, int scheduleId, int segmentId,
                        Answer<Model::TournamentJoinResponse> onResponse, TextCallback onError);
    void ClaimTournament(int tournamentId, int scheduleId, std::function<void()> onResponse, TextCallback onError);
    void AddMatch(int tournamentId, int scheduleId, std::optional<std::vector<Model::ScoreUpdate>> updates,
                  std::function<void()> onSuccess, TextCallback onError);
    // An empty list when the reply has none.
    void ListMatches(int tournamentId, int scheduleId,
                     std::function<void(std::vector<Model::TournamentMatchItem> matches)> onResponse,
                     TextCallback onError);

    // Sends the score with the remote "tournament_add_score_timeout" (default 5)
    // seconds. onError hears only "Tournament has ended" (and the queue of that run is
    // deleted); otherwise onSuccess hears the score the backend counted, or, when the
    // backend did not take it (a transport failure, any other HTTP error, a non-2xx
    // reply without data), the caller's own score once it is queued and committed. A
    // 2xx without data (201, 204) was taken: onSuccess(score), nothing queued.
    void AddScore(int tournamentId, int scheduleId, int score, std::function<void(int addedScore)> onSuccess,
                  TextCallback onError);

    // Sends the run's queue as one batch (dated, "online" false) with the remote
    // "tournament_add_scores_timeout" (default 5) seconds; nothing when it is empty or
    // when a sync of the same run is still under way in this process. A completed reply
    // takes the sent scores off the head of the queue (SaveOfflineScore's later ones
    // stay); an ended run loses its queue; a transport failure is logged ("Failed to sync
    // scores for Tournament {id}: {error}") and any other failure keeps the queue quietly.
    //
    // The wire has no score id: a batch (or a single score) that timed out after the
    // backend counted it is sent again, and a batch refused for another reason (a 400)
    // stays queued and is sent again by every later sync.
    void SyncOfflineScores(int tournamentId, int scheduleId);
    // Whether a sync of the run is under way in this process.
    static bool IsSyncInFlight(int tournamentId, int scheduleId);

private:
    Network::TournamentOps _tournamentOps;
};

}  // namespace QuorvaneSocial::Tournament
