#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Model/BoardPlayer.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Tournament/Model/Requests/ScoreUpdate.h"
#include "QuorvaneSocial/Tournament/Model/TournamentData.h"
#include "QuorvaneSocial/Tournament/Model/TournamentMatchItem.h"
#include "QuorvaneSocial/Tournament/TournamentRepository.h"
#include "engine/StaticEvent.h"

namespace QuorvaneSocial::Tournament {

using BoardCallback = std::function<void(std::vector<QuorvaneSocial::Model::BoardPlayer> boardPlayers)>;

// The board of a run through repository, to onResponse while alive() holds.
void AnswerBoard(TournamentRepository& repository, int tournamentId, int scheduleId, std::function<bool()> alive,
                 BoardCallback onResponse);

// One live tournament run as the host sees it. Made only as a shared object: the manager
// service keeps it across fetches (replacing its data and HasJoined as it merges) and a
// host may hold it too. Replies hold it weakly: once nobody holds it, a reply that lands
// calls nothing. Every operation uses the data of the moment. Missing callbacks are
// skipped. Main thread only.
class Tournament : public std::enable_shared_from_this<Tournament> {
public:
    // After every successful join of any tournament, before the joiner's onResponse.
    static inline engine::StaticEvent<> OnTournamentJoined;

    ::QuorvaneSocial::Tournament::TournamentData TournamentData;
    bool HasJoined = false;

    explicit Tournament(::QuorvaneSocial::Tournament::TournamentData tournamentData) : TournamentData(tournamentData) {}

    int TournamentId() const { return TournamentData.tournamentID; }
    std::int64_t StartTime() const { return TournamentData.startDateUnix; }
    std::int64_t EndTime() const { return TournamentData.endDateUnix; }

    bool IsRunning() const { return TournamentData.tournamentState == TournamentState::Running; }

    // Refused with "Tournament is not in a running state." unless Running. On success
    // HasJoined is set, OnTournamentJoined raised, then onResponse hears the board (empty
    // when the reply had no body).
    void Join(BoardCallback onResponse, TextCallback onError, int segmentId);
    // Refused with "Cannot add score to this tournament." unless joined and Running, and
    // the run's offline queue is deleted then (nothing is sent). Otherwise offline-first
    // (TournamentRepository::AddScore): the score the backend counted (or the own score,
    // queued) is added to the local player's rows of the board fetched next, which is
    // stored as the run's board copy, then onResponse(). onError hears only "Tournament
    // has ended".
    void AddScore(int score, std::function<void()> onResponse, TextCallback onError);
    // Refused with "Cannot add match to this tournament." unless joined and Running.
    void AddMatch(std::optional<std::vector<Model::ScoreUpdate>> scoreUpdates, std::function<void()> onResponse,
                  TextCallback onError);
    // No check of state or membership.
    void ListMatches(std::function<void(std::vector<Model::TournamentMatchItem> matches)> onResponse,
                     TextCallback onError);
    // From the network, else the stored copy, else empty.
    void GetBoard(BoardCallback onResponse);
    // Until the start (Pending) or the end (Running) on TournamentManager::GetServerTime();
    // 0 when Completed or past, never below 0.
    std::int64_t GetRemainingSeconds() const;

private:
    TournamentRepository _tournamentRepository;
};

}  // namespace QuorvaneSocial::Tournament
