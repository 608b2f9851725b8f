#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentResultsResponse.h"
#include "QuorvaneSocial/Tournament/Model/TournamentAndScheduleId.h"
#include "QuorvaneSocial/Tournament/Network/TournamentOps.h"
#include "QuorvaneSocial/Tournament/Tournament.h"
#include "QuorvaneSocial/Tournament/TournamentRepository.h"
#include "QuorvaneSocial/Tournament/TournamentResult.h"
#include "engine/Scheduler.h"
#include "engine/StaticEvent.h"

namespace QuorvaneSocial::Tournament {

// The live list of tournaments and of the player's results, the backend's clock, and
// the refresh loop that fetches the list again and merges it into the objects the host
// holds (a tournament is kept by id, a result by id and schedule), then sends or drops
// the offline score queues. Made only as a shared object (TournamentManager holds it):
// its replies, its loop and its two subscriptions hold it weakly, so once it is dropped
// nothing of it runs. Main thread only.
//
// The loop is a routine on the SDK core object, waiting on unscaled real time; it ends
// with its core. It starts no fetch while the previous one (with its my-tournaments and
// results chain) is in flight, and Init starts a loop only when none is running.
class TournamentManagerService : public std::enable_shared_from_this<TournamentManagerService> {
public:
    class TournamentManagerState {
    public:
        std::vector<std::shared_ptr<Tournament>> Tournaments;
        std::vector<std::shared_ptr<TournamentResult>> TournamentResults;
        std::int64_t ServerTime = 0;  // Unix s
        bool IsInitialized = false;
    };
    class UpdateConfig {
    public:
        // "tournament_update_interval" (30) and "tournament_ending_soon_update_interval"
        // (5) seconds; a value that is not a positive finite number is the default, with
        // an error line.
        UpdateConfig();
        double CheckInterval = 30;
        double EndingSoonInterval = 5;
    };

    // The list or the results changed: after a changed fetch that is not the first, after
    // the my-tournaments reply that follows a join, after the results reply that follows
    // a claim.
    engine::StaticEvent<> OnTournamentsUpdated;

    // Subscribes to Tournament::OnTournamentJoined and TournamentResult::OnTournamentClaimed.
    static std::shared_ptr<TournamentManagerService> Create();
    // Removes both subscriptions and stops the loop.
    ~TournamentManagerService();
    TournamentManagerService(const TournamentManagerService&) = delete;
    TournamentManagerService& operator=(const TournamentManagerService&) = delete;

    // Fetches and merges; then the service is initialised, onComplete runs and the loop
    // starts unless one is running.
    void Init(std::function<void()> onComplete);

    // Before Init completes these log "TournamentManager is not initialized." under
    // "SocialTournament" and return nothing.
    std::optional<std::vector<std::shared_ptr<Tournament>>> GetTournaments() const;
    // The first with that id.
    std::shared_ptr<Tournament> GetTournamentById(int tournamentId) const;
    // Of those with that id, the highest schedule (the first among equals).
    std::shared_ptr<TournamentResult> GetTournamentResultById(int tournamentId) const;

    // ServerTime plus the whole seconds of real time since it was set.
    std::int64_t GetServerTime() const;
    void IsOnline(std::function<void(bool online)> onResult) const;

    bool IsLoopRunning() const;
    bool IsFetchInFlight() const { return fetchesInFlight_ > 0; }
    const TournamentManagerState& State() const { return _tournamentManagerState; }
    const UpdateConfig& Config() const { return _config; }

private:
    TournamentManagerService() = default;

    class FetchHold;

    void FetchTournamentData(bool isInitialFetch, std::function<void()> onComplete);
    bool CheckTournamentStates(const std::vector<std::shared_ptr<Tournament>>& newTournaments) const;
    void UpdateTournamentState(std::vector<std::shared_ptr<Tournament>> newTournaments, std::int64_t time);
    static bool AreTournamentDatasEqual(const TournamentData& a, const TournamentData& b);
    void ProcessJoinedTournaments(const std::vector<TournamentAndScheduleId>& tournamentIds);
    void FetchBoardsForJoinedTournaments(const std::vector<std::shared_ptr<Tournament>>& joinedTournaments,
                                         std::function<void()> onComplete);
    void RebuildResults(const MyTournamentResultsResponse& results);
    std::vector<std::shared_ptr<Tournament>> JoinedTournaments() const;
    void SyncOfflineScores();
    static engine::Routine UpdateTournamentsRoutine(std::weak_ptr<TournamentManagerService> weak);
    double GetUpdateInterval() const;
    void HandleTournamentClaimed(int tournamentId, int scheduleId);
    void HandleTournamentJoined();
    void SetServerTime(std::int64_t time);
    void RaiseUpdated() const;

    TournamentRepository _tournamentRepository;
    TournamentManagerState _tournamentManagerState;
    UpdateConfig _config;
    double _lastServerTimeUpdateTime = 0;  // real seconds since start-up
    Network::TournamentOps _tournamentOps;

    engine::StaticEvent<>::Token joinedToken_ = 0;
    engine::StaticEvent<int, int>::Token claimedToken_ = 0;
    engine::RoutineHandle loop_;
    // Fetches whose chain is still in flight.
    int fetchesInFlight_ = 0;
};

}  // namespace QuorvaneSocial::Tournament
