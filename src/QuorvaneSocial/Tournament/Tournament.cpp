/*
 * Carries out the actions of one tournament run: join, score, match and board requests, plus the
 * time left. Join, AddScore and AddMatch test the run's state first and refuse through onError
 * without asking the repository. Replies come back through a weak pointer and are dropped once the
 * Tournament is gone, so the object must be owned by a shared_ptr; otherwise that pointer is empty
 * from the start and no reply gets through. AddScore also chains a board read and stores the
 * adjusted board in TournamentDataStore.
 */
#include "QuorvaneSocial/Tournament/Tournament.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "QuorvaneSocial/TournamentManager.h"

namespace QuorvaneSocial::Tournament {

namespace {

// A board row cannot wrap round: the sum stops at the ends of int.
int AddClamped(int a, int b) {
    // Summed in a wider type, since int overflow is undefined: 2147483647 + 5 gives 2147483652,
    // which is clamped back to 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void Tournament::Join(BoardCallback onResponse, TextCallback onError, int segmentId) {
    if (!IsRunning()) {
        if (onError) onError("Tournament is not in a running state.");
        return;
    }
    std::weak_ptr<Tournament> weak = weak_from_this();
    _tournamentRepository.JoinTournament(
        TournamentId(), TournamentData.scheduleID, segmentId,
        [weak, onResponse](std::shared_ptr<Model::TournamentJoinResponse> response) {
            const auto self = weak.lock();
            if (!self) return;
            // Set before the event and the callback, so that code run by either can add a score or
            // match without being refused for not having joined.
            self->HasJoined = true;
            OnTournamentJoined.Raise();
            // A null response still counts as a join and gives the caller an empty board.
            if (onResponse) onResponse(response ? response->boardPlayers : std::vector<QuorvaneSocial::Model::BoardPlayer>{});
        },
        [weak, onError](const std::string& error) {
            if (weak.lock() && onError) onError(error);
        });
}

void Tournament::AddScore(int score, std::function<void()> onResponse, TextCallback onError) {
    const int tournamentId = TournamentId();
    const int scheduleId = TournamentData.scheduleID;
    if (!HasJoined || !IsRunning()) {
        if (onError) onError("Cannot add score to this tournament.");
        // Refusal also deletes the offline scores kept for this run. The local ids are used, so
        // this works even if onError released the last reference to the object.
        TournamentDataStore::Instance().DeleteOfflineScores(tournamentId, scheduleId);
        return;
    }
    std::weak_ptr<Tournament> weak = weak_from_this();
    _tournamentRepository.AddScore(
        tournamentId, scheduleId, score,
        [weak, onResponse](int serverScore) {
            const auto self = weak.lock();
            if (!self) return;
            // Fixed when the board is requested, so the result is stored under these ids even if
            // TournamentData changes before the reply.
            const int boardTournament = self->TournamentId();
            const int boardSchedule = self->TournamentData.scheduleID;
            self->GetBoard([weak, onResponse, serverScore, boardTournament,
                            boardSchedule](std::vector<QuorvaneSocial::Model::BoardPlayer> board) {
                if (!weak.lock()) return;
                const std::optional<std::string> me = Social::Instance().GetPlayer().socialId;
                // Without a social id there is no row to adjust, and the board is stored as
                // received. Otherwise a row of 120 with a serverScore of 30 is stored as 150.
                if (me) {
                    for (auto& row : board) {
                        if (row.socialId == me) row.score = AddClamped(row.score, serverScore);
                    }
                }
                Model::TournamentBoardResponse copy;
                copy.boardPlayers = std::move(board);
                // Stored before onResponse, which carries no board, so the caller can read the
                // adjusted one from the store in that callback.
                TournamentDataStore::Instance().SetTournamentBoardResponse(boardTournament, boardSchedule, copy);
                if (onResponse) onResponse();
            });
        },
        [weak, onError](const std::string& error) {
            if (weak.lock() && onError) onError(error);
        });
}

void Tournament::AddMatch(std::optional<std::vector<Model::ScoreUpdate>> scoreUpdates,
                          std::function<void()> onResponse, TextCallback onError) {
    if (!HasJoined || !IsRunning()) {
        if (onError) onError("Cannot add match to this tournament.");
        return;
    }
    std::weak_ptr<Tournament> weak = weak_from_this();
    _tournamentRepository.AddMatch(
        TournamentId(), TournamentData.scheduleID, std::move(scoreUpdates),
        [weak, onResponse] {
            if (weak.lock() && onResponse) onResponse();
        },
        [weak, onError](const std::string& error) {
            if (weak.lock() && onError) onError(error);
        });
}

void Tournament::ListMatches(std::function<void(std::vector<Model::TournamentMatchItem> matches)> onResponse,
                             TextCallback onError) {
    // There is no state or HasJoined test here, so the matches of a completed run can be requested
    // too.
    std::weak_ptr<Tournament> weak = weak_from_this();
    _tournamentRepository.ListMatches(
        TournamentId(), TournamentData.scheduleID,
        [weak, onResponse](std::vector<Model::TournamentMatchItem> matches) {
            if (weak.lock() && onResponse) onResponse(std::move(matches));
        },
        [weak, onError](const std::string& error) {
            if (weak.lock() && onError) onError(error);
        });
}

// Takes the owner's liveness as a predicate, not a Tournament, so it can serve code that has no
// such object. A null response becomes an empty board; a dead owner or an empty onResponse gets no
// answer.
void AnswerBoard(TournamentRepository& repository, int tournamentId, int scheduleId, std::function<bool()> alive,
                 BoardCallback onResponse) {
    repository.GetBoard(tournamentId, scheduleId,
                        [alive = std::move(alive), onResponse = std::move(onResponse)](
                            std::shared_ptr<Model::TournamentBoardResponse> response) {
                            if (!alive() || !onResponse) return;
                            onResponse(response ? response->boardPlayers
                                                : std::vector<QuorvaneSocial::Model::BoardPlayer>{});
                        });
}

void Tournament::GetBoard(BoardCallback onResponse) {
    std::weak_ptr<Tournament> weak = weak_from_this();
    AnswerBoard(_tournamentRepository, TournamentId(), TournamentData.scheduleID,
                [weak] { return !weak.expired(); }, std::move(onResponse));
}

std::int64_t Tournament::GetRemainingSeconds() const {
    const std::int64_t now = TournamentManager::GetServerTime();
    std::int64_t remaining = 0;
    // With an end at 1000 and a server time of 940, a running tournament gives 60; at 1010 the -10
    // becomes 0. The stored state is used and not advanced here, so a pending run past its start
    // gives 0, not the time to its end.
    switch (TournamentData.tournamentState) {
        case TournamentState::Pending: remaining = StartTime() - now; break;
        case TournamentState::Running: remaining = EndTime() - now; break;
        default: remaining = 0; break;
    }
    return std::max<std::int64_t>(remaining, 0);
}

}  // namespace QuorvaneSocial::Tournament
