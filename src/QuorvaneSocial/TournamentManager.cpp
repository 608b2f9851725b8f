/*
 * Forwards static calls to one shared service kept in a single slot, which Service() fills when it
 * finds it empty and ResetForTests() empties again.
 */
#include "QuorvaneSocial/TournamentManager.h"

#include <utility>

namespace QuorvaneSocial {

namespace {

std::shared_ptr<Tournament::TournamentManagerService>& Slot() {
    static std::shared_ptr<Tournament::TournamentManagerService> service;
    return service;
}

}  // namespace

Tournament::TournamentManagerService& TournamentManager::Service() {
    // A reference to the slot itself, not a copy of the pointer, so the assignment below is what
    // later calls find.
    auto& service = Slot();
    if (!service) service = Tournament::TournamentManagerService::Create();
    return *service;
}

void TournamentManager::Init(std::function<void()> onInitialized) { Service().Init(std::move(onInitialized)); }

std::optional<std::vector<std::shared_ptr<Tournament::Tournament>>> TournamentManager::GetTournaments() {
    return Service().GetTournaments();
}

std::shared_ptr<Tournament::Tournament> TournamentManager::GetTournamentById(int tournamentId) {
    return Service().GetTournamentById(tournamentId);
}

std::shared_ptr<Tournament::TournamentResult> TournamentManager::GetTournamentResultById(int tournamentId) {
    return Service().GetTournamentResultById(tournamentId);
}

std::int64_t TournamentManager::GetServerTime() { return Service().GetServerTime(); }

void TournamentManager::IsOnline(std::function<void(bool online)> onResult) { Service().IsOnline(std::move(onResult)); }

engine::StaticEvent<>& TournamentManager::OnTournamentsUpdated() { return Service().OnTournamentsUpdated; }

// Empties the slot without creating a service. If the slot was the last owner, references kept
// from Service() or OnTournamentsUpdated() dangle afterwards.
void TournamentManager::ResetForTests() { Slot().reset(); }

}  // namespace QuorvaneSocial
