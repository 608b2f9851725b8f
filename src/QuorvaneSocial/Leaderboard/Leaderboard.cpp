/*
 * Keeps the player's entry and a cached board together. Init fetches the entry, builds the cache
 * around RequestBoard and waits for the first board; GetLeaderboard then asks that cache and
 * merges the entry into the board it gets. Score calls change boardPlayer first and send the
 * request afterwards. Score calls therefore need the entry, board calls the cache, and refreshing
 * the entry a completed Init. Replies that use this object first test a weak handle to _lifetime,
 * since it may be gone when they arrive.
 */
#include "QuorvaneSocial/Leaderboard/Leaderboard.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Social/Social.h"

namespace QuorvaneSocial::Leaderboard {

namespace {

using QuorvaneSocial::Model::BoardPlayer;
using EntryPtr = std::shared_ptr<BoardPlayer>;
using BoardPtr = std::shared_ptr<Model::LeaderboardContainer>;

constexpr const char* kTag = "Leaderboard";
constexpr const char* kCacheTag = "LeaderboardCache";
constexpr const char* kNotInitialized = "Leaderboard not initialized!";
constexpr const char* kNoEntry = "Board player not initialized!";
constexpr const char* kEntryMissing = "Leaderboard entry missing in reply";
constexpr const char* kBoardMissing = "Leaderboard board missing in reply";

// Separates the stored entry from objects held elsewhere: a caller that changes the score in its
// copy does not change boardPlayer.
EntryPtr CopyOf(const BoardPlayer& entry) { return std::make_shared<BoardPlayer>(entry.Clone()); }

// Adds in 64 bits, since overflow of a signed int is undefined: 2147483600 + 100 gives 2147483700,
// which is cut to 2147483647.
int ClampedSum(int score, int add) {
    const std::int64_t sum = static_cast<std::int64_t>(score) + add;
    return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

Leaderboard::Leaderboard(int leaderboardId) : leaderboardId(leaderboardId) {}

void Leaderboard::Init(std::function<void()> onResponse, TextCallback onError) {
    // The flag is set when the first board has arrived, not when Init is called, so an earlier
    // repeat passes this test and fetches the entry again.
    if (_isInitializeRequested) {
        QuorvaneLog::LogError(kTag, "Multiple init requested", false);
        return;
    }
    auto onEntry = [this, alive = Alive(), onResponse = std::move(onResponse), onError](
                       Network::LeaderboardOps::EntryResponse response) {
        // Must come before any use of this: the raw pointer captured above dangles once the
        // Leaderboard is destroyed.
        if (alive.expired()) return;
        HandleResponse<EntryPtr>(
            response,
            [&](const EntryPtr& entry) {
                if (!entry) {
                    if (onError) onError(kEntryMissing);
                    return;
                }
                OnEntry(entry, onResponse);
            },
            onError);
    };
    // One wrapped callback serves both the request's errors and a failed start. The reply handler
    // keeps the unwrapped onError because it has made its own lifetime check by then.
    TextCallback replyError = WhileAlive(onError);
    generic_network::StartOnCore(_leaderboardOps.GetScore(leaderboardId, std::move(onEntry), replyError), replyError);
}

void Leaderboard::OnEntry(EntryPtr entry, std::function<void()> onResponse) {
    boardPlayer = CopyOf(*entry);
    const int interval = RemoteConfig::GetInstance().GetInt("social_lb_caching_interval_seconds", 30);
    // The cache calls this function when it needs a board. Once the Leaderboard is gone, the
    // function sends nothing and calls neither callback.
    _leaderboardContainerCache = Cache::CreateInstance(
        [this, alive = Alive()](Cache::ResponseCallback onSuccess, Cache::ErrorCallback onFailed) {
            if (!alive.expired()) RequestBoard(std::move(onSuccess), std::move(onFailed));
        },
        interval);
    // The first board is cached as it came: nothing is merged until Init has completed.
    _leaderboardContainerCache->GetData(
        [this, alive = Alive(), onResponse = std::move(onResponse)](const BoardPtr& board) {
            if (alive.expired() || !board) return;
            QuorvaneLog::Log(kTag, "Global Leaderboard cached");
            nextUnixSeconds = board->global.next;
            // Set before onResponse runs, so that the host can call GetBoardPlayer from inside it.
            // No member is touched after the callback, which may therefore destroy this
            // Leaderboard.
            _isInitializeRequested = true;
            if (onResponse) onResponse();
        },
        [](const std::string& error) {
            // This handler captures nothing, so it can run without a lifetime check.
            QuorvaneLog::LogError(kTag, error, false);
            QuorvaneLog::LogError(kCacheTag, error, false);
        });
}

void Leaderboard::RequestBoard(Cache::ResponseCallback onSuccess, Cache::ErrorCallback onError) const {
    // The handler captures only the cache's callbacks and not this, so it stays valid if the
    // Leaderboard goes first. onError is copied because the request and its start need it too.
    auto onBoard = [onSuccess = std::move(onSuccess), onError](Network::LeaderboardOps::BoardResponse response) {
        // A success without a board is a failed fetch: there is nothing to cache or hand out.
        HandleResponse<BoardPtr>(
            response,
            [&](const BoardPtr& board) {
                if (!board) {
                    if (onError) onError(kBoardMissing);
                    return;
                }
                if (onSuccess) onSuccess(board);
            },
            onError);
    };
    generic_network::StartOnCore(_leaderboardOps.GetLeaderboard(leaderboardId, std::move(onBoard), onError), onError);
}

void Leaderboard::GetLeaderboard(BoardCallback onResponse, TextCallback onError) {
    if (!_leaderboardContainerCache) {
        const char* message = "Leaderboard caching system is not initialized.";
        Refuse(message, onError);
        return;
    }
    // The cache may answer within this call; it is held so that a host callback
    // dropping this Leaderboard cannot end the cache under its own call.
    const std::shared_ptr<Cache> cache = _leaderboardContainerCache;
    cache->GetData(
        [this, alive = Alive(), onResponse = std::move(onResponse)](const BoardPtr& board) {
            if (alive.expired() || !board) return;
            nextUnixSeconds = board->global.next;
            // Changes the cached container in place and before the callback, so the host sees the
            // merged lists. Merging again on the next call is harmless to the length: the player's
            // record is found by socialId and replaced, not added.
            MergeAndSort(*board);
            if (onResponse) onResponse(board);
        },
        std::move(onError));
}

void Leaderboard::RefreshBoardPlayer() {
    // A set flag also guarantees that boardPlayer exists, because OnEntry stores the entry before
    // it asks for the board.
    if (!_isInitializeRequested) {
        QuorvaneLog::LogError(kTag, kNotInitialized, false);
        return;
    }
    boardPlayer->FillBaseData(Social::Instance().GetPlayer());
}

void Leaderboard::MergeAndSort(Model::LeaderboardContainer& board) {
    RefreshBoardPlayer();
    MergeInto(board.global);
    MergeInto(board.local);
}

// Builds a new record list and swaps it in. With scores 900, 700, 500 and the player's 700 now
// 950, the test against the last record passes (950 ≥ 500), the player's record is replaced, and
// sorting gives 950, 900, 500. With 400 the test fails and the records are only sorted.
void Leaderboard::MergeInto(Model::LeaderboardRecords& list) const {
    // The container is the host's too: a record it emptied out is left out, not read.
    const std::shared_ptr<Model::LeaderboardRecords::Records> records = list.GetRecords();
    auto merged = std::make_shared<Model::LeaderboardRecords::Records>();
    merged->reserve(records->size() + 1);
    std::copy_if(records->begin(), records->end(), std::back_inserter(*merged),
                 [](const EntryPtr& record) { return record != nullptr; });
    // Tested after the null records are dropped, which also keeps back() below from being called
    // on an empty vector. An empty list shows the player alone.
    if (merged->empty()) {
        merged->push_back(boardPlayer);
    } else if (boardPlayer->score >= merged->back()->score) {
        // Only an entry already on the list is replaced: the player's own latest score
        // shows, but a player who is not on it is never put there.
        const auto found = std::find_if(merged->begin(), merged->end(),
                                        [&](const EntryPtr& record) { return record->socialId == boardPlayer->socialId; });
        if (found != merged->end()) *found = boardPlayer;
    }
    // A stable sort is needed for ties: std::sort could reorder records with equal scores from one
    // call to the next.
    std::stable_sort(merged->begin(), merged->end(),
                     [](const EntryPtr& a, const EntryPtr& b) { return a->score > b->score; });
    // Only the pointer is exchanged, so a holder of the previous vector keeps it unchanged.
    list.records = std::move(merged);
}

void Leaderboard::SetScore(int score, EntryCallback onResponse, TextCallback onError) {
    if (!boardPlayer) return Refuse(kNoEntry, onError);
    if (nextUnixSeconds != 0) return Refuse("Can not set score to scheduled tournament!", onError);
    // The local score changes before the request goes out and is not put back if the request
    // fails.
    boardPlayer->score = score;
    auto reply = [this, alive = Alive(), onResponse = std::move(onResponse),
                  onError](Network::LeaderboardOps::EntryResponse response) {
        if (alive.expired()) return;
        HandleResponse<EntryPtr>(
            response,
            [&](const EntryPtr&) {
                // Copied when the reply arrives, not when the call was made: after SetScore(100)
                // and SetScore(200), a first reply that comes after the second call also answers
                // 200.
                if (onResponse) onResponse(CopyOf(*boardPlayer));
            },
            onError);
    };
    SendScore("set", score, std::move(reply), std::move(onError));
}

// With a local score of 100 and 50 to add, the entry becomes 150 at once and "incr" is sent with
// 50. If the server replies 170, the callback gets 150 and the entry moves to 170.
void Leaderboard::AddScore(int scoreToAdd, EntryCallback onResponse, TextCallback onError) {
    if (!boardPlayer) return Refuse(kNoEntry, onError);
    boardPlayer->score = ClampedSum(boardPlayer->score, scoreToAdd);
    auto reply = [this, alive = Alive(), onResponse = std::move(onResponse),
                  onError](Network::LeaderboardOps::EntryResponse response) {
        if (alive.expired()) return;
        HandleResponse<EntryPtr>(
            response,
            [&](const EntryPtr& entry) {
                // The caller hears the locally added score; the entry then follows the
                // server. The entry changes first so that the callback may drop this
                // Leaderboard.
                EntryPtr answer = CopyOf(*boardPlayer);
                // A reply without an entry leaves the local sum standing.
                if (entry) boardPlayer->score = entry->score;
                if (onResponse) onResponse(std::move(answer));
            },
            onError);
    };
    // The increment goes out as given, even when the local sum was clamped.
    SendScore("incr", scoreToAdd, std::move(reply), std::move(onError));
}

// Dereferences boardPlayer, so callers must have checked it first, as SetScore and AddScore do.
void Leaderboard::SendScore(const char* operation, int score,
                            std::function<void(Network::LeaderboardOps::EntryResponse)> reply,
                            TextCallback onError) const {
    // Only the error path is wrapped here; the reply passed in must test the lifetime itself.
    TextCallback replyError = WhileAlive(std::move(onError));
    generic_network::StartOnCore(
        _leaderboardOps.UpdateScore(*boardPlayer, leaderboardId, operation, score, std::move(reply), replyError),
        replyError);
}

std::shared_ptr<BoardPlayer> Leaderboard::GetBoardPlayer() {
    // Tests the flag and not the pointer, because the entry is already stored while the first
    // board is still on its way.
    if (!_isInitializeRequested) {
        QuorvaneLog::LogError(kTag, kNotInitialized, false);
        return nullptr;
    }
    RefreshBoardPlayer();
    return CopyOf(*boardPlayer);
}

// The wrapper captures the weak handle and not this, so it may be called after destruction, when
// it does nothing. It also absorbs an empty onError.
TextCallback Leaderboard::WhileAlive(TextCallback onError) const {
    return [alive = Alive(), onError = std::move(onError)](const std::string& text) {
        if (!alive.expired() && onError) onError(text);
    };
}

void Leaderboard::Refuse(const char* message, const TextCallback& onError) const {
    // Uses no member once the callback has run, so onError may drop this Leaderboard.
    if (onError) onError(message);
    QuorvaneLog::LogError(kTag, message, false);
}

}  // namespace QuorvaneSocial::Leaderboard
