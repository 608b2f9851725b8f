/*
 * Keeps the host's list of tournaments and results in step with the backend. Init runs a first
 * fetch and then starts a loop that repeats it at an interval depending on how soon a tournament
 * ends. A fetch compares the new list with the held one and, only when they differ, asks for the
 * joined ids and the results before merging everything at once. Merging reuses existing objects,
 * so pointers held by a host see the new data. Callbacks hold the service weakly, and
 * fetchesInFlight_ keeps the loop from starting a fetch while another is open.
 */
#include "QuorvaneSocial/Tournament/TournamentManagerService.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Social/SocialInternal.h"
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Time.h"

namespace QuorvaneSocial::Tournament {

namespace {

constexpr const char* kTag = "SocialTournament";

// Refuses zero, negative, infinite and NaN settings, because the value becomes the wait of the
// refresh loop and zero would leave it without a pause.
double IntervalSetting(const char* key, double fallback) {
    const double value = RemoteConfig::GetInstance().GetFloat(key, static_cast<float>(fallback));
    if (std::isfinite(value) && value > 0) return value;
    QuorvaneLog::LogError(kTag,
                          fmt::format("Remote \"{0}\" is \"{1}\", not a positive number of seconds: {2} is used", key,
                                      RemoteConfig::GetInstance().Get(key, ""), fallback),
                          false);
    return fallback;
}

// One shared object per record, in the same order. They have to be made shared because Tournament
// relies on shared_from_this.
template <typename T>
std::vector<std::shared_ptr<T>> Wrap(const std::vector<TournamentData>& data) {
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(data.size());
    for (const TournamentData& one : data) objects.push_back(std::make_shared<T>(one));
    return objects;
}

// The first of the list with that id.
std::shared_ptr<Tournament> FirstWithId(const std::vector<std::shared_ptr<Tournament>>& list, int id) {
    for (const auto& tournament : list) {
        if (tournament->TournamentId() == id) return tournament;
    }
    return nullptr;
}

}  // namespace

// A fetch counted in flight from its start until its chain has its outcome, or until the
// chain's requests go without one (a stopped core drops their callbacks, and this with them).
class TournamentManagerService::FetchHold {
public:
    // The callbacks of one chain share a single hold through a shared_ptr, so the count goes up
    // once per fetch however often the callbacks are copied.
    explicit FetchHold(std::weak_ptr<TournamentManagerService> service) : service_(std::move(service)) {
        if (auto self = service_.lock()) ++self->fetchesInFlight_;
    }
    ~FetchHold() { Release(); }
    FetchHold(const FetchHold&) = delete;
    FetchHold& operator=(const FetchHold&) = delete;

    void Release() {
        // The chain releases explicitly at its outcome and the destructor calls this again later;
        // the flag makes the count drop only once.
        if (std::exchange(released_, true)) return;
        if (auto self = service_.lock()) --self->fetchesInFlight_;
    }

private:
    std::weak_ptr<TournamentManagerService> service_;
    bool released_ = false;
};

// Both settings are read when the config is built: by default 30 seconds between fetches, and 5
// while a tournament is about to end.
TournamentManagerService::UpdateConfig::UpdateConfig()
    : CheckInterval(IntervalSetting("tournament_update_interval", 30)),
      EndingSoonInterval(IntervalSetting("tournament_ending_soon_update_interval", 5)) {}

// Subscribes here and not in the constructor, because a weak pointer to the service exists only
// once a shared_ptr owns it. The handlers hold it weakly: a strong pointer inside the static
// events would keep the service alive, and the destructor that removes them would never run.
std::shared_ptr<TournamentManagerService> TournamentManagerService::Create() {
    std::shared_ptr<TournamentManagerService> service(new TournamentManagerService());
    std::weak_ptr<TournamentManagerService> weak = service;
    service->claimedToken_ = TournamentResult::OnTournamentClaimed.Add([weak](int tournamentId, int scheduleId) {
        if (auto self = weak.lock()) self->HandleTournamentClaimed(tournamentId, scheduleId);
    });
    service->joinedToken_ = Tournament::OnTournamentJoined.Add([weak] {
        if (auto self = weak.lock()) self->HandleTournamentJoined();
    });
    return service;
}

TournamentManagerService::~TournamentManagerService() {
    // The events are static and outlive the service, so its handlers have to be taken out by
    // token.
    TournamentResult::OnTournamentClaimed.Remove(claimedToken_);
    Tournament::OnTournamentJoined.Remove(joinedToken_);
    // Without an Application every routine is gone already.
    if (loop_ && engine::Application::Current() != nullptr) engine::StopRoutine(loop_);
}

// Makes the first fetch, which raises no OnTournamentsUpdated; onComplete is the host's signal
// instead. It comes after an empty or missing reply too, since the fetch treats that as an empty
// list.
void TournamentManagerService::Init(std::function<void()> onComplete) {
    std::weak_ptr<TournamentManagerService> weak = weak_from_this();
    FetchTournamentData(true, [weak, onComplete = std::move(onComplete)] {
        const auto self = weak.lock();
        if (!self) return;
        // Set before the callback, so a host can use the getters inside it, and before the loop
        // starts, because the routine ends at once when it finds this false.
        self->_tournamentManagerState.IsInitialized = true;
        if (onComplete) SocialInternal::RunGuarded("TournamentManager Init callback", onComplete);
        // One loop however often a host calls Init; one that ended with its core is not running.
        if (self->IsLoopRunning()) return;
        self->loop_ = generic_network::StartOnCore(UpdateTournamentsRoutine(weak), [](const std::string& error) {
            QuorvaneLog::LogError(kTag, "The tournament refresh loop did not start: " + error, false);
        });
    });
}

bool TournamentManagerService::IsLoopRunning() const {
    // The Application test comes before the engine is asked about the routine, as routines do not
    // outlive the Application.
    return loop_ && engine::Application::Current() != nullptr && engine::IsRoutineRunning(loop_);
}

// Takes the weak pointer by value so that the coroutine frame owns its copy, and ends at the first
// turn that finds the service gone.
engine::Routine TournamentManagerService::UpdateTournamentsRoutine(std::weak_ptr<TournamentManagerService> weak) {
    for (;;) {
        double interval = 0;
        {
            // The strong pointer lives only in this block. Held across the wait below, it would
            // keep the service alive for as long as the loop runs.
            const auto self = weak.lock();
            if (!self || !self->_tournamentManagerState.IsInitialized) co_return;
            // An older list merged after a newer one would undo it: this turn only waits.
            if (self->fetchesInFlight_ == 0) self->FetchTournamentData(false, {});
            // Computed from the state held now; a reply that lands during the wait affects the
            // interval of the next turn.
            interval = self->GetUpdateInterval();
        }
        co_await engine::WaitForSecondsRealtime(interval);
    }
}

// Works from the server time of the last reply, without the seconds passed since. With intervals
// of 30 and 5, a tournament ending at 1000 gives 30 at server time 960 (40 left) and 5 at 980 (20
// left). One such tournament is enough for the short interval, and those already past their end
// are ignored.
double TournamentManagerService::GetUpdateInterval() const {
    for (const auto& tournament : _tournamentManagerState.Tournaments) {
        const std::int64_t left = tournament->EndTime() - _tournamentManagerState.ServerTime;
        if (left > 0 && static_cast<double>(left) <= _config.CheckInterval) return _config.EndingSoonInterval;
    }
    return _config.CheckInterval;
}

std::int64_t TournamentManagerService::GetServerTime() const {
    // Whole seconds since the last reply are added, so 1000 and 7.9 seconds give 1007. The clamp
    // keeps the clock from running behind the reply and keeps the cast within the range of int64.
    const double elapsed = std::clamp(engine::Time::realtimeSinceStartup() - _lastServerTimeUpdateTime, 0.0, 1e12);
    return _tournamentManagerState.ServerTime + static_cast<std::int64_t>(elapsed);
}

// The two values belong together: GetServerTime adds the time elapsed since the second to the
// first, so setting one alone would shift the clock.
void TournamentManagerService::SetServerTime(std::int64_t time) {
    _tournamentManagerState.ServerTime = time;
    _lastServerTimeUpdateTime = engine::Time::realtimeSinceStartup();
}

void TournamentManagerService::RaiseUpdated() const {
    SocialInternal::RunGuarded("OnTournamentsUpdated", [this] { OnTournamentsUpdated.Raise(); });
}

// The list comes first; if nothing in it changed, only the clock is set and the chain ends.
// Otherwise the joined ids and then the results are requested, and the held state is touched only
// in the last callback, so hosts never see a half-merged list between replies. The hold travels
// through all the callbacks and keeps the loop from fetching until the chain is done.
void TournamentManagerService::FetchTournamentData(bool isInitialFetch, std::function<void()> onComplete) {
    std::weak_ptr<TournamentManagerService> weak = weak_from_this();
    auto hold = std::make_shared<FetchHold>(weak);
    _tournamentRepository.GetTournaments([weak, hold, isInitialFetch,
                                          onComplete = std::move(onComplete)](std::shared_ptr<TournamentsResponse> reply) {
        const auto self = weak.lock();
        if (!self) return;
        // A missing reply is handled as an empty list, so the chain still reaches onComplete.
        if (!reply) reply = std::make_shared<TournamentsResponse>();
        auto fresh = Wrap<Tournament>(reply->tournaments);
        if (!self->CheckTournamentStates(fresh)) {
            self->SetServerTime(reply->serverTime);
            // Released by hand, since the callback that owns the hold may live longer than the
            // outcome.
            hold->Release();
            if (onComplete) onComplete();
        } else {
            const std::int64_t serverTime = reply->serverTime;
            self->_tournamentRepository.GetMyTournaments([weak, hold, isInitialFetch, onComplete, serverTime,
                                                          fresh = std::move(fresh)](
                                                             std::shared_ptr<MyTournamentsResponse> mine) {
                const auto self = weak.lock();
                if (!self) return;
                self->_tournamentRepository.GetMyTournamentResults(
                    [weak, hold, isInitialFetch, onComplete, serverTime, fresh,
                     mine](std::shared_ptr<MyTournamentResultsResponse> results) {
                        const auto self = weak.lock();
                        if (!self) return;
                        // The merge has to come first: it puts the new objects in the list that
                        // ProcessJoinedTournaments then marks, and JoinedTournaments reads those
                        // marks.
                        self->UpdateTournamentState(fresh, serverTime);
                        if (mine && !mine->myTournamentIds.empty()) {
                            self->ProcessJoinedTournaments(mine->myTournamentIds);
                            const auto joined = self->JoinedTournaments();
                            // Nothing waits for the boards; the update is raised and onComplete
                            // called whether or not they have arrived.
                            if (!joined.empty()) self->FetchBoardsForJoinedTournaments(joined, {});
                        }
                        // Without a reply the results already held stay as they are.
                        if (results) self->RebuildResults(*results);
                        hold->Release();
                        if (!isInitialFetch) self->RaiseUpdated();
                        if (onComplete) onComplete();
                    });
            });
        }
        // Runs after every list reply, changed or not, and does not wait for the joined ids or the
        // results.
        self->SyncOfflineScores();
    });
}

// These five fields decide what counts as a change, both for starting the longer chain and for
// copying new data into a held tournament. A field added to TournamentData goes unnoticed until it
// is compared here.
bool TournamentManagerService::AreTournamentDatasEqual(const TournamentData& a, const TournamentData& b) {
    return a.tournamentID == b.tournamentID && a.scheduleID == b.scheduleID && a.startDateUnix == b.startDateUnix &&
           a.endDateUnix == b.endDateUnix && a.tournamentState == b.tournamentState;
}

bool TournamentManagerService::CheckTournamentStates(
    const std::vector<std::shared_ptr<Tournament>>& newTournaments) const {
    const auto& current = _tournamentManagerState.Tournaments;
    // Looks for vanished tournaments, which the second loop cannot see: with 1 and 2 held and only
    // 1 in the reply, that loop finds nothing different. Order is not compared, so a mere
    // reordering counts as unchanged.
    for (const auto& old : current) {
        if (!FirstWithId(newTournaments, old->TournamentId())) return true;
    }
    for (const auto& fresh : newTournaments) {
        const auto old = FirstWithId(current, fresh->TournamentId());
        if (!old || old->TournamentData.scheduleID != fresh->TournamentData.scheduleID ||
            !AreTournamentDatasEqual(old->TournamentData, fresh->TournamentData)) {
            return true;
        }
    }
    return false;
}

// Builds the list in the order of the reply but keeps the held object wherever the id is known.
// With 1 and 2 held and 2 and 3 in the reply, 1 is marked Completed and leaves, 2 stays the same
// object with fresh data, and 3 is new.
void TournamentManagerService::UpdateTournamentState(std::vector<std::shared_ptr<Tournament>> newTournaments,
                                                     std::int64_t time) {
    auto& current = _tournamentManagerState.Tournaments;
    // A host still holding a vanished one sees it Completed.
    for (const auto& old : current) {
        if (!FirstWithId(newTournaments, old->TournamentId())) {
            old->TournamentData.tournamentState = TournamentState::Completed;
        }
    }
    std::vector<std::shared_ptr<Tournament>> merged;
    merged.reserve(newTournaments.size());
    for (auto& fresh : newTournaments) {
        const auto old = FirstWithId(current, fresh->TournamentId());
        if (!old) {
            merged.push_back(std::move(fresh));
            continue;
        }
        if (old->TournamentData.scheduleID != fresh->TournamentData.scheduleID) {
            // A new schedule is a new run, so the membership of the old one does not carry over;
            // ProcessJoinedTournaments sets it again if the new run is joined.
            old->HasJoined = false;
            old->TournamentData = fresh->TournamentData;
        } else if (!AreTournamentDatasEqual(old->TournamentData, fresh->TournamentData)) {
            old->TournamentData = fresh->TournamentData;
        }
        merged.push_back(old);
    }
    // Replaced only after the loop, because FirstWithId searches the old list until then.
    current = std::move(merged);
    SetServerTime(time);
}

// Clears HasJoined as well as setting it, so it needs the complete list of joined runs. Both ids
// must match: an entry for tournament 7, schedule 2 does not mark tournament 7 once it is on
// schedule 3.
void TournamentManagerService::ProcessJoinedTournaments(const std::vector<TournamentAndScheduleId>& tournamentIds) {
    for (const auto& tournament : _tournamentManagerState.Tournaments) {
        tournament->HasJoined = std::any_of(tournamentIds.begin(), tournamentIds.end(), [&](const auto& entry) {
            return entry.tournamentId == tournament->TournamentId() &&
                   entry.scheduleId == tournament->TournamentData.scheduleID;
        });
    }
}

std::vector<std::shared_ptr<Tournament>> TournamentManagerService::JoinedTournaments() const {
    std::vector<std::shared_ptr<Tournament>> joined;
    for (const auto& tournament : _tournamentManagerState.Tournaments) {
        if (tournament->HasJoined) joined.push_back(tournament);
    }
    return joined;
}

// The callbacks share one counter, and the one that brings it to the size of the list calls
// onComplete. The list must not be empty when onComplete matters, as without a board request
// nothing would reach that test.
void TournamentManagerService::FetchBoardsForJoinedTournaments(
    const std::vector<std::shared_ptr<Tournament>>& joinedTournaments, std::function<void()> onComplete) {
    auto answered = std::make_shared<std::size_t>(0);
    const std::size_t expected = joinedTournaments.size();
    for (const auto& tournament : joinedTournaments) {
        tournament->GetBoard([answered, expected, onComplete](std::vector<QuorvaneSocial::Model::BoardPlayer>) {
            if (++*answered == expected && onComplete) onComplete();
        });
    }
}

// Makes the held results match the reply: entries missing from it are dropped, and known ones keep
// their object and take the new data. Tournament and schedule are matched together, since one
// tournament can have a result for each of its schedules.
void TournamentManagerService::RebuildResults(const MyTournamentResultsResponse& results) {
    std::vector<std::shared_ptr<TournamentResult>> rebuilt;
    rebuilt.reserve(results.myTournamentResults.size());
    for (const TournamentData& data : results.myTournamentResults) {
        std::shared_ptr<TournamentResult> kept;
        for (const auto& existing : _tournamentManagerState.TournamentResults) {
            if (existing->TournamentId() == data.tournamentID && existing->TournamentData.scheduleID == data.scheduleID) {
                kept = existing;
                break;
            }
        }
        if (kept) {
            kept->TournamentData = data;
        } else {
            kept = std::make_shared<TournamentResult>(data);
        }
        rebuilt.push_back(std::move(kept));
    }
    // Assigned at the end because the search above reads the old results.
    _tournamentManagerState.TournamentResults = std::move(rebuilt);
}

void TournamentManagerService::SyncOfflineScores() {
    TournamentDataStore& store = TournamentDataStore::Instance();
    const auto stored = store.GetTournaments();
    // Without a readable list nothing can be told running: every queue stays.
    if (!stored) return;
    // The pairs are a copy, so deleting queues during the loop does not disturb it.
    for (const auto& [tournamentId, scheduleId] : store.GetAllOfflineScoreTournaments()) {
        const bool running = std::any_of(stored->tournaments.begin(), stored->tournaments.end(), [&](const auto& data) {
            return data.tournamentID == tournamentId && data.scheduleID == scheduleId &&
                   data.tournamentState == TournamentState::Running;
        });
        // If the stored list has tournament 7 running on schedule 3, the queue for 7 and 3 is
        // sent, while one left from schedule 2 is deleted unsent.
        if (running) {
            _tournamentRepository.SyncOfflineScores(tournamentId, scheduleId);
        } else {
            store.DeleteOfflineScores(tournamentId, scheduleId);
        }
    }
}

// The event does not say which tournament was joined, so the full list of joined ids is requested
// and all marks are set again.
void TournamentManagerService::HandleTournamentJoined() {
    std::weak_ptr<TournamentManagerService> weak = weak_from_this();
    _tournamentRepository.GetMyTournaments([weak](std::shared_ptr<MyTournamentsResponse> mine) {
        const auto self = weak.lock();
        if (!self) return;
        if (mine && !mine->myTournamentIds.empty()) {
            self->ProcessJoinedTournaments(mine->myTournamentIds);
            const auto joined = self->JoinedTournaments();
            // The first joined of the list, which need not be the one just joined.
            if (!joined.empty()) self->FetchBoardsForJoinedTournaments({joined.front()}, {});
        }
        // Raised even without a reply, so listeners hear of every join while the service lives.
        self->RaiseUpdated();
    });
}

// The ids are not needed, because the whole list of results is fetched again. As with a join, the
// update is raised even when no results came back.
void TournamentManagerService::HandleTournamentClaimed(int, int) {
    std::weak_ptr<TournamentManagerService> weak = weak_from_this();
    _tournamentRepository.GetMyTournamentResults([weak](std::shared_ptr<MyTournamentResultsResponse> results) {
        const auto self = weak.lock();
        if (!self) return;
        if (results) self->RebuildResults(*results);
        self->RaiseUpdated();
    });
}

// Turns the two outcomes of the health check into one flag. Once the service is gone, onResult is
// not called at all.
void TournamentManagerService::IsOnline(std::function<void(bool online)> onResult) const {
    std::weak_ptr<const TournamentManagerService> weak = weak_from_this();
    _tournamentOps.TournamentHealthCheck(
        [weak, onResult] {
            if (weak.lock() && onResult) onResult(true);
        },
        [weak, onResult] {
            if (weak.lock() && onResult) onResult(false);
        });
}

namespace {
bool EnsureInitialized(bool initialized) {
    if (!initialized) QuorvaneLog::LogError(kTag, "TournamentManager is not initialized.", false);
    return initialized;
}
}  // namespace

// No value means not initialized, while an empty list means there are no tournaments. The vector
// is a copy that later merges leave alone, but its objects are the shared ones and do change.
std::optional<std::vector<std::shared_ptr<Tournament>>> TournamentManagerService::GetTournaments() const {
    if (!EnsureInitialized(_tournamentManagerState.IsInitialized)) return std::nullopt;
    return _tournamentManagerState.Tournaments;
}

// Null means either not initialized, which is logged, or an unknown id, which is not.
std::shared_ptr<Tournament> TournamentManagerService::GetTournamentById(int tournamentId) const {
    if (!EnsureInitialized(_tournamentManagerState.IsInitialized)) return nullptr;
    return FirstWithId(_tournamentManagerState.Tournaments, tournamentId);
}

std::shared_ptr<TournamentResult> TournamentManagerService::GetTournamentResultById(int tournamentId) const {
    if (!EnsureInitialized(_tournamentManagerState.IsInitialized)) return nullptr;
    std::shared_ptr<TournamentResult> best;
    for (const auto& result : _tournamentManagerState.TournamentResults) {
        if (result->TournamentId() != tournamentId) continue;
        // With several results for one tournament the highest schedule id wins: of 4, 9 and 6 it
        // is 9.
        if (!best || result->TournamentData.scheduleID > best->TournamentData.scheduleID) best = result;
    }
    return best;
}

}  // namespace QuorvaneSocial::Tournament
