#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QuorvaneSocial/Tournament/Tournament.h"
#include "QuorvaneSocial/Tournament/TournamentManagerService.h"
#include "QuorvaneSocial/Tournament/TournamentResult.h"
#include "engine/StaticEvent.h"

namespace QuorvaneSocial {

// The host's way to tournaments: one TournamentManagerService, made at the first use of
// any of these and kept for the process (see there for the refresh loop). Main thread only.
class TournamentManager {
public:
    TournamentManager() = delete;

    static Tournament::TournamentManagerService& Service();

    // onInitialized once the first fetch is merged.
    static void Init(std::function<void()> onInitialized);
    static std::optional<std::vector<std::shared_ptr<Tournament::Tournament>>> GetTournaments();
    static std::shared_ptr<Tournament::Tournament> GetTournamentById(int tournamentId);
    static std::shared_ptr<Tournament::TournamentResult> GetTournamentResultById(int tournamentId);
    static std::int64_t GetServerTime();
    static void IsOnline(std::function<void(bool online)> onResult);
    // The service's event: subscribe with Add, unsubscribe with Remove(token).
    static engine::StaticEvent<>& OnTournamentsUpdated();

    // Test only: drops the service with its loop, its subscriptions and its state (and
    // the host's handlers of OnTournamentsUpdated); the next use makes a new one.
    static void ResetForTests();
};

}  // namespace QuorvaneSocial
