#pragma once

#include <functional>
#include <memory>

#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Tournament/Model/TournamentData.h"
#include "QuorvaneSocial/Tournament/Tournament.h"
#include "QuorvaneSocial/Tournament/TournamentRepository.h"
#include "engine/StaticEvent.h"

namespace QuorvaneSocial::Tournament {

// One finished run of the player: its board and its reward. Shared and held weakly by
// its replies, as Tournament is. Main thread only.
class TournamentResult : public std::enable_shared_from_this<TournamentResult> {
public:
    ::QuorvaneSocial::Tournament::TournamentData TournamentData;

    // (tournament id, schedule id) after every successful claim, after the claimer's
    // onResponse.
    static inline engine::StaticEvent<int, int> OnTournamentClaimed;

    explicit TournamentResult(::QuorvaneSocial::Tournament::TournamentData tournamentData) : TournamentData(tournamentData) {}

    int TournamentId() const { return TournamentData.tournamentID; }

    void GetBoard(BoardCallback onResponse);
    // Refused with "Tournament is not completed." unless Completed.
    void Claim(std::function<void()> onResponse, TextCallback onError);

private:
    TournamentRepository _tournamentRepository;
};

}  // namespace QuorvaneSocial::Tournament
