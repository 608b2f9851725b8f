/*
 * Sends board and claim requests for a finished run to its repository. The callbacks hold the
 * result weakly, so a reply that comes after its last owner let go is dropped.
 */
#include "QuorvaneSocial/Tournament/TournamentResult.h"

#include <utility>

namespace QuorvaneSocial::Tournament {

void TournamentResult::GetBoard(BoardCallback onResponse) {
    std::weak_ptr<TournamentResult> weak = weak_from_this();
    AnswerBoard(_tournamentRepository, TournamentId(), TournamentData.scheduleID,
                [weak] { return !weak.expired(); }, std::move(onResponse));
}

void TournamentResult::Claim(std::function<void()> onResponse, TextCallback onError) {
    if (TournamentData.tournamentState != TournamentState::Completed) {
        if (onError) onError("Tournament is not completed.");
        return;
    }
    const int tournamentId = TournamentId();
    const int scheduleId = TournamentData.scheduleID;
    std::weak_ptr<TournamentResult> weak = weak_from_this();
    _tournamentRepository.ClaimTournament(
        tournamentId, scheduleId,
        [weak, onResponse, tournamentId, scheduleId] {
            // The lock lasts only for this test, so onResponse may release the result. The lines
            // after it use just the captured ids and the static event, which stay valid.
            if (!weak.lock()) return;
            if (onResponse) onResponse();
            OnTournamentClaimed.Raise(tournamentId, scheduleId);
        },
        [weak, onError](const std::string& error) {
            if (weak.lock() && onError) onError(error);
        });
}

}  // namespace QuorvaneSocial::Tournament
