/*
 * Starts backend requests for tournaments and makes sure that one request leads to one outcome,
 * although success and failure can reach it by several routes. The reads go through Read, which
 * either stores the reply or builds an answer from the stored copy. Join, claim and the match
 * calls wrap their two callbacks with Guarded around one shared Once. AddScore and
 * SyncOfflineScores write their handlers out, because the outcome also decides whether scores are
 * queued, removed or kept. Besides TournamentDataStore, the state shared between repositories is
 * the map of syncs in flight, which SyncHold fills and empties.
 */
#include "QuorvaneSocial/Tournament/TournamentRepository.h"

#include <cstdint>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "QuorvaneSocial/Network/SocialUtils.h"
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"

namespace QuorvaneSocial::Tournament {

namespace {

using Network::TournamentOps;
using OfflineScore = TournamentDataStore::OfflineScore;

constexpr const char* kEnded = "Tournament has ended";

// Both ends count: 4002 and 4005 are ended, 4001 and 4006 are not.
bool EndedCode(std::int64_t code) { return code >= 4002 && code <= 4005; }

// The code may sit in either place, so both are tested. For a status of 500 with error_code 4003
// in the body, the first test fails and the second one matches.
bool HasEnded(const platform::WebRequest& request) {
    return EndedCode(request.responseCode()) || EndedCode(SocialUtils::GetTournamentErrorResponse(request).ErrorCode);
}

// The first outcome of a call wins: the request layer reports a callback that throws
// to onError as well, which must not answer (or queue) a second time.
class Once {
public:
    // exchange hands back the old flag while setting it, so the first call sees false and returns
    // true, and later calls see true and return false. Asking uses the outcome up: call it only
    // when ready to act on the answer.
    bool First() { return !std::exchange(done_, true); }

private:
    bool done_ = false;
};

// The runs whose sync is in flight, each with the token of the sync that holds it.
std::map<std::pair<int, int>, std::uint64_t>& SyncsInFlight() {
    // A function-local static, so all repositories in the process see the same map. It has no lock
    // and relies on the main-thread rule.
    static std::map<std::pair<int, int>, std::uint64_t> inFlight;
    return inFlight;
}

// One sync's hold on its run, let go when the sync has its outcome or when its routine
// goes without one (a stopped core), whichever comes first.
class SyncHold {
public:
    // Writes its token over whatever entry the run has, so the caller must first check that no
    // sync of the run is in flight. Tokens start at 1 and are not reused.
    explicit SyncHold(std::pair<int, int> run) : run_(run) {
        static std::uint64_t nextToken = 0;
        token_ = ++nextToken;
        SyncsInFlight()[run_] = token_;
    }
    // The hold is shared by a sync's callbacks, so this runs when the last of them is destroyed.
    // Without it, a routine dropped before any outcome would block its run from syncing again.
    ~SyncHold() { Release(); }
    SyncHold(const SyncHold&) = delete;
    SyncHold& operator=(const SyncHold&) = delete;

    // Safe to call twice, and harmless to a later sync. If hold 1 is released and hold 2 then
    // registers the same run, the destructor of hold 1 finds token 2, not its own, and leaves the
    // entry alone.
    void Release() {
        auto found = SyncsInFlight().find(run_);
        if (found != SyncsInFlight().end() && found->second == token_) SyncsInFlight().erase(found);
    }

private:
    std::pair<int, int> run_;
    std::uint64_t token_ = 0;
};

// The four reads: the reply's data, kept as the stored copy, or else the fallback.
template <typename R>
void Read(const std::function<engine::Routine(TournamentOps::ResponseCallback<R>, TextCallback)>& request,
          std::function<void(const R&)> keep, std::function<std::shared_ptr<R>()> fallback,
          TournamentRepository::Answer<R> onResponse) {
    // Shared by both callbacks below, so an answer from the network rules out a later one from the
    // store, and the other way round.
    auto once = std::make_shared<Once>();
    // The fallback is built when the failure arrives, not when the request starts, so it reflects
    // the store at that moment.
    TextCallback answerFromStore = [once, fallback = std::move(fallback), onResponse](const std::string&) {
        if (once->First() && onResponse) onResponse(fallback());
    };
    TournamentOps::ResponseCallback<R> answer = [once, keep = std::move(keep), answerFromStore,
                                                 onResponse](TournamentOps::Response<R> response) {
        // This check comes before First because answerFromStore asks First itself. Using it up
        // here would leave the caller with no answer.
        if (!response.data) {
            answerFromStore("");
            return;
        }
        if (!once->First()) return;
        // Stored before the caller is told, so a callback that looks in the store finds the new
        // reply there.
        keep(*response.data);
        if (onResponse) onResponse(response.data);
    };
    // answerFromStore is copied into the request and given to StartOnCore too, so a failure
    // reported by either one reaches the caller.
    generic_network::StartOnCore(request(std::move(answer), answerFromStore), answerFromStore);
}

// A new reply holding the stored copy's list, or an empty one.
template <typename R, typename Item>
std::shared_ptr<R> WithListOf(const std::shared_ptr<R>& stored, std::vector<Item> R::*list) {
    // A new record is filled instead of handing out the stored one. Only the named list is copied;
    // the other fields of R keep their defaults, and a caller that needs one must set it
    // afterwards.
    auto fresh = std::make_shared<R>();
    if (stored) (*fresh).*list = (*stored).*list;
    return fresh;
}

// Once the first outcome is in: calls the callback, if any.
template <typename... Args>
auto Guarded(std::shared_ptr<Once> once, std::function<void(Args...)> callback) {
    // First is asked before the callback is tested, so an empty callback still uses up the
    // outcome. With no success callback, a success followed by an error report stays silent.
    return [once = std::move(once), callback = std::move(callback)](Args... args) {
        if (once->First() && callback) callback(std::forward<Args>(args)...);
    };
}

}  // namespace

void TournamentRepository::GetTournaments(Answer<TournamentsResponse> onResponse) {
    Read<TournamentsResponse>(
        [this](auto answer, TextCallback onError) {
            return _tournamentOps.GetTournaments(std::move(answer), std::move(onError));
        },
        [](const TournamentsResponse& data) { TournamentDataStore::Instance().SetTournaments(data); },
        [] {
            auto fresh = WithListOf(TournamentDataStore::Instance().GetTournaments(), &TournamentsResponse::tournaments);
            // Set by hand because WithListOf copies just the list. The division turns milliseconds
            // into whole seconds: 1700000000999 becomes 1700000000.
            fresh->serverTime = Utils::Timestamp() / 1000;
            return fresh;
        },
        std::move(onResponse));
}

void TournamentRepository::GetMyTournaments(Answer<MyTournamentsResponse> onResponse) {
    Read<MyTournamentsResponse>(
        [this](auto answer, TextCallback onError) {
            return _tournamentOps.GetMyTournaments(std::move(answer), std::move(onError));
        },
        [](const MyTournamentsResponse& data) { TournamentDataStore::Instance().SetMyTournamentsResponse(data); },
        [] {
            return WithListOf(TournamentDataStore::Instance().GetMyTournamentsResponse(),
                              &MyTournamentsResponse::myTournamentIds);
        },
        std::move(onResponse));
}

void TournamentRepository::GetMyTournamentResults(Answer<MyTournamentResultsResponse> onResponse) {
    Read<MyTournamentResultsResponse>(
        [this](auto answer, TextCallback onError) {
            return _tournamentOps.GetMyTournamentResults(std::move(answer), std::move(onError));
        },
        [](const MyTournamentResultsResponse& data) { TournamentDataStore::Instance().SetMyTournamentResults(data); },
        [] {
            return WithListOf(TournamentDataStore::Instance().GetMyTournamentResults(),
                              &MyTournamentResultsResponse::myTournamentResults);
        },
        std::move(onResponse));
}

void TournamentRepository::GetBoard(int tournamentId, int scheduleId,
                                    Answer<Model::TournamentBoardResponse> onResponse) {
    // The request lambda may capture by reference because Read calls it before returning. The
    // other two run when the outcome arrives, after the parameters are gone, so they hold the ids
    // by value.
    Read<Model::TournamentBoardResponse>(
        [&](auto answer, TextCallback onError) {
            return _tournamentOps.GetBoard(tournamentId, scheduleId, std::move(answer), std::move(onError));
        },
        [tournamentId, scheduleId](const Model::TournamentBoardResponse& data) {
            TournamentDataStore::Instance().SetTournamentBoardResponse(tournamentId, scheduleId, data);
        },
        [tournamentId, scheduleId] {
            return WithListOf(TournamentDataStore::Instance().GetTournamentBoardResponse(tournamentId, scheduleId),
                              &Model::TournamentBoardResponse::boardPlayers);
        },
        std::move(onResponse));
}

void TournamentRepository::JoinTournament(int tournamentId, int scheduleId, int segmentId,
                                          Answer<Model::TournamentJoinResponse> onResponse, TextCallback onError) {
    // One Once for both wrappers is what makes success and failure exclude each other; one apiece
    // would let both callbacks run.
    auto once = std::make_shared<Once>();
    auto answer = Guarded(once, std::move(onResponse));
    TextCallback fail = Guarded(once, std::move(onError));
    generic_network::StartOnCore(
        _tournamentOps.JoinTournament(
            tournamentId, scheduleId, segmentId,
            [answer](TournamentOps::Response<Model::TournamentJoinResponse> response) { answer(response.data); }, fail),
        fail);
}

// The reply's content is not looked at: a call to the response callback counts as claimed, with or
// without data.
void TournamentRepository::ClaimTournament(int tournamentId, int scheduleId, std::function<void()> onResponse,
                                           TextCallback onError) {
    auto once = std::make_shared<Once>();
    auto answer = Guarded(once, std::move(onResponse));
    TextCallback fail = Guarded(once, std::move(onError));
    generic_network::StartOnCore(
        _tournamentOps.ClaimTournament(
            tournamentId, scheduleId, [answer](TournamentOps::Response<Model::TournamentFinishResponse>) { answer(); },
            fail),
        fail);
}

// An absent updates list is passed on as absent, not turned into an empty one. The reply's JSON is
// ignored.
void TournamentRepository::AddMatch(int tournamentId, int scheduleId,
                                    std::optional<std::vector<Model::ScoreUpdate>> updates,
                                    std::function<void()> onSuccess, TextCallback onError) {
    auto once = std::make_shared<Once>();
    auto answer = Guarded(once, std::move(onSuccess));
    TextCallback fail = Guarded(once, std::move(onError));
    generic_network::StartOnCore(
        _tournamentOps.AddMatch(
            tournamentId, scheduleId, std::move(updates),
            [answer](TournamentOps::Response<nlohmann::json>) { answer(); }, fail),
        fail);
}

void TournamentRepository::ListMatches(int tournamentId, int scheduleId,
                                       std::function<void(std::vector<Model::TournamentMatchItem> matches)> onResponse,
                                       TextCallback onError) {
    auto once = std::make_shared<Once>();
    auto answer = Guarded(once, std::move(onResponse));
    TextCallback fail = Guarded(once, std::move(onError));
    generic_network::StartOnCore(
        _tournamentOps.ListMatches(
            tournamentId, scheduleId,
            [answer](TournamentOps::Response<std::vector<Model::TournamentMatchItem>> response) {
                // The list is moved out of the reply, so nothing may read response.data after
                // this.
                answer(response.data ? std::move(*response.data) : std::vector<Model::TournamentMatchItem>{});
            },
            fail),
        fail);
}

void TournamentRepository::AddScore(int tournamentId, int scheduleId, int score,
                                    std::function<void(int addedScore)> onSuccess, TextCallback onError) {
    // Read on each call, so a changed remote value applies from the next score on.
    const int timeout = RemoteConfig::GetInstance().GetInt("tournament_add_score_timeout", 5);
    auto once = std::make_shared<Once>();
    const auto accept = [onSuccess = std::move(onSuccess)](int added) {
        if (onSuccess) onSuccess(added);
    };
    // Committed before the score is reported accepted.
    const auto queueAndAccept = [accept, tournamentId, scheduleId, score] {
        TournamentDataStore::Instance().SaveOfflineScore(tournamentId, scheduleId, score);
        accept(score);
    };
    // Queues without calling onError, since a queued score counts as accepted. The First test
    // matters here: if onSuccess throws after the backend took the score, the failure report that
    // follows must not queue it as well.
    TextCallback onTransportFailure = [once, queueAndAccept](const std::string&) {
        if (once->First()) queueAndAccept();
    };
    // For a score of 50: a reply with addedScore 40 reports 40, a 204 without data reports 50 and
    // queues nothing, and a 304 without data queues 50 and then reports 50.
    TournamentOps::ResponseCallback<Model::TournamentAddScoreResponse> onResponse =
        [once, accept, queueAndAccept, score](TournamentOps::Response<Model::TournamentAddScoreResponse> response) {
            if (!once->First()) return;
            if (response.data) {
                accept(response.data->addedScore);
            } else if (response.responseCode >= 200 && response.responseCode < 300) {
                accept(score);  // taken, with nothing to say: queueing it would count it twice
            } else {
                queueAndAccept();
            }
        };
    TournamentOps::FailedResponseCallback onFailed = [once, onError = std::move(onError), queueAndAccept, tournamentId,
                                                      scheduleId](const platform::WebRequest& request) {
        if (!once->First()) return;
        // A 503 without an ended code queues the score for a later sync. An ended run takes no
        // more scores, so this one is not queued.
        if (!HasEnded(request)) {
            queueAndAccept();
            return;
        }
        // The queue is dropped before onError runs, so a callback that looks at the store no
        // longer finds scores for the ended run.
        TournamentDataStore::Instance().DeleteOfflineScores(tournamentId, scheduleId);
        if (onError) onError(kEnded);
    };
    generic_network::StartOnCore(_tournamentOps.AddScore(score, tournamentId, scheduleId, timeout,
                                                         std::move(onResponse), onTransportFailure,
                                                         std::move(onFailed)),
                                 onTransportFailure);
}

bool TournamentRepository::IsSyncInFlight(int tournamentId, int scheduleId) {
    return SyncsInFlight().contains({tournamentId, scheduleId});
}

void TournamentRepository::SyncOfflineScores(int tournamentId, int scheduleId) {
    const std::pair<int, int> run{tournamentId, scheduleId};
    // Without this check, a second call before the first reply would read the same queue and send
    // the same scores twice.
    if (IsSyncInFlight(tournamentId, scheduleId)) return;
    TournamentDataStore& store = TournamentDataStore::Instance();
    std::vector<OfflineScore> sent = store.GetOfflineScores(tournamentId, scheduleId);
    // Returns before a SyncHold exists, so an empty queue leaves no entry in the map.
    if (sent.empty()) return;
    // Taken together with the snapshot, before the request starts, because both describe the queue
    // as it was sent. Reading it in the reply handler could describe a queue that has changed
    // since.
    const std::uint64_t generation = store.QueueGeneration(tournamentId, scheduleId);
    std::vector<Model::PlayerScore> scores;
    scores.reserve(sent.size());
    for (const OfflineScore& offline : sent) scores.push_back(Model::PlayerScore{offline.Score, offline.Timestamp, false});
    const int timeout = RemoteConfig::GetInstance().GetInt("tournament_add_scores_timeout", 5);

    // Captured by all three handlers, so it lives as long as any of them. They also release it
    // explicitly, since a handler may outlive the outcome.
    auto hold = std::make_shared<SyncHold>(run);
    auto once = std::make_shared<Once>();
    TournamentOps::ResponseCallback<Model::TournamentBulkAddScoresResponse> onResponse =
        [hold, once, run, sent = std::move(sent), generation](TournamentOps::Response<Model::TournamentBulkAddScoresResponse>) {
            if (!once->First()) return;
            // The reply's data is not examined; a completed reply means the whole batch was taken.
            // If 10 and 20 were sent and 30 was saved meanwhile, only 10 and 20 are in sent.
            // Removal precedes Release so that the next sync cannot pick them up again.
            TournamentDataStore::Instance().RemoveSentOfflineScores(run.first, run.second, sent, generation);
            hold->Release();
        };
    // The queue is left untouched, and releasing the hold lets a later call send it again.
    TextCallback onError = [hold, once, tournamentId](const std::string& error) {
        if (!once->First()) return;
        QuorvaneLog::LogError("TOURNAMENT", fmt::format("Failed to sync scores for Tournament {0}: {1}", tournamentId, error),
                              false);
        hold->Release();
    };
    TournamentOps::FailedResponseCallback onFailed = [hold, once, run](const platform::WebRequest& request) {
        if (!once->First()) return;
        // Any other HTTP error falls through to Release with the queue intact and nothing logged.
        if (HasEnded(request)) TournamentDataStore::Instance().DeleteOfflineScores(run.first, run.second);
        hold->Release();
    };
    // onError is copied, not moved, because it is needed twice: by the request and by StartOnCore.
    generic_network::StartOnCore(_tournamentOps.AddScores(tournamentId, scheduleId, std::move(scores), timeout,
                                                          std::move(onResponse), onError, std::move(onFailed)),
                                 onError);
}

}  // namespace QuorvaneSocial::Tournament
