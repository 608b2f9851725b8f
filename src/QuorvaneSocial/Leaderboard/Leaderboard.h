#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QuorvaneSocial/CachingSystem/LeaderboardContainerCache.h"
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardContainer.h"
#include "QuorvaneSocial/Leaderboard/Network/LeaderboardOps.h"
#include "QuorvaneSocial/Model/BoardPlayer.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"

namespace QuorvaneSocial::Leaderboard {

// The client of one server-side leaderboard: the player's own entry, the board behind a
// time-window cache ("social_lb_caching_interval_seconds", default 30) and score
// updates. Every caller of GetLeaderboard gets the one cached container, with the
// player's latest entry merged into its lists and each list sorted by score, highest
// first (ties keep the server's order). The player's entry object itself can stand in
// those lists, so later local score changes show there.
//
// States: created → entry fetched (Init's entry reply: the cache exists) → initialised
// (the first board fetch succeeded). A failed entry fetch leaves it created; a new Init
// before initialisation drops the old cache with its waiters. A Leaderboard that is
// destroyed, or a cache that a new Init dropped, with a request in flight: the reply
// runs nothing. Failures are logged under "Leaderboard". Main thread only.
class Leaderboard : public GenericResponseOps {
public:
    using EntryCallback = std::function<void(std::shared_ptr<QuorvaneSocial::Model::BoardPlayer> entry)>;
    using BoardCallback = std::function<void(const std::shared_ptr<Model::LeaderboardContainer>& board)>;

    explicit Leaderboard(int leaderboardId);
    ~Leaderboard() = default;
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    // Fetches the entry, makes the cache and fetches the board into it; onResponse when
    // the board has come. An entry fetch that fails, or answers without an entry
    // ("Leaderboard entry missing in reply"), reaches onError. A failed board fetch is
    // only logged (under "Leaderboard" and "LeaderboardCache"): Init then completes with
    // the next board fetch that succeeds. After completion a further Init logs "Multiple
    // init requested" and calls nothing.
    void Init(std::function<void()> onResponse, TextCallback onError);
    // Sets the local entry's score, then sends "set"; 200 or 201 answers with a copy of the
    // local entry. Refused without an entry and on a scheduled board (next ≠ 0).
    void SetScore(int score, EntryCallback onResponse, TextCallback onError);
    // Adds to the local entry's score (kept within the 32-bit range), then sends "incr"
    // with the increment; answers with a copy of the local entry, which then takes a 200
    // reply's score. Refused only without an entry.
    void AddScore(int scoreToAdd, EntryCallback onResponse, TextCallback onError);
    // The cached board, merged and sorted; before Init made a cache, onError("Leaderboard
    // caching system is not initialized.").
    void GetLeaderboard(BoardCallback onResponse, TextCallback onError);
    // The global list's "next" of the last board handed out.
    std::int64_t GetNextUnixSeconds() const { return nextUnixSeconds; }
    // A copy of the refreshed entry; null (with an error line) before Init completed.
    std::shared_ptr<QuorvaneSocial::Model::BoardPlayer> GetBoardPlayer();

private:
    using Cache = CachingSystem::LeaderboardContainerCache;

    void RequestBoard(Cache::ResponseCallback onSuccess, Cache::ErrorCallback onError) const;
    void OnEntry(std::shared_ptr<QuorvaneSocial::Model::BoardPlayer> entry, std::function<void()> onResponse);
    // Copies the stored player's summary into the entry (its score and team stay).
    void RefreshBoardPlayer();
    void MergeAndSort(Model::LeaderboardContainer& board);
    void MergeInto(Model::LeaderboardRecords& list) const;
    void SendScore(const char* operation, int score, std::function<void(Network::LeaderboardOps::EntryResponse)> reply,
                   TextCallback onError) const;
    void Refuse(const char* message, const TextCallback& onError) const;
    std::weak_ptr<int> Alive() const { return _lifetime; }
    // onError, while this Leaderboard lives.
    TextCallback WhileAlive(TextCallback onError) const;

    const Network::LeaderboardOps _leaderboardOps;
    std::shared_ptr<Cache> _leaderboardContainerCache;
    int leaderboardId;
    std::shared_ptr<QuorvaneSocial::Model::BoardPlayer> boardPlayer;
    bool _isInitializeRequested = false;
    std::int64_t nextUnixSeconds = 0;
    // Replies hold it weakly: they act only while this Leaderboard lives.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace QuorvaneSocial::Leaderboard
