#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentResultsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentBoardResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentsResponse.h"
#include "engine/PlayerPrefs.h"

namespace QuorvaneSocial::Tournament {

// The last good copy of each tournament reply, and the offline score queues (one per
// tournament and schedule, oldest first) with the index of the queues that exist, all
// as JSON texts in the engine's stored preferences. Every operation reads and writes
// the store, so what it says survives the process; the only thing held in memory is
// how often each queue was deleted in this process, which lets a sync in flight see
// that the queue it read is gone (RemoveSentOfflineScores).
//
// What reaches the disk when: a score is committed (PlayerPrefs::Save) before
// SaveOfflineScore returns, and so is every index change and every deletion; the reply
// copies ride on the end-of-frame commit. Nothing throws: unreadable copies and queues
// are logged and read as missing (a queue as empty), an unreadable index reads as empty
// without a word. Main thread only.
class TournamentDataStore {
public:
    static constexpr const char* TournamentResponseDataStoreKey = "TournamentResponseStoreKey";
    static constexpr const char* MyTournamentsResponseDataStoreKey = "MyTournamentsResponseKey";
    static constexpr const char* MyTournamentResultsDataStoreKey = "MyTournamentResultsResponseKey";
    // Followed by the tournament id, "-" and the schedule id.
    static constexpr const char* TournamentBoardResponseStoreKey = "TournamentBoardResponseKey-";
    // Followed by the tournament id, "_" and the schedule id.
    static constexpr const char* OfflineScoresKeyPrefix = "OfflineScores_Tournament_";
    static constexpr const char* OfflineScoresKeyIndex = "OfflineScores_KeyIndex";

    // One queued score: {"Score": 150, "Timestamp": <Unix seconds when it was queued>}.
    class OfflineScore {
    public:
        int Score = 0;
        std::int64_t Timestamp = 0;

        bool operator==(const OfflineScore&) const = default;
        static OfflineScore FromJson(const nlohmann::json& json);
        nlohmann::ordered_json ToJson() const { return {{"Score", Score}, {"Timestamp", Timestamp}}; }
    };

    static TournamentDataStore& Instance();

    TournamentDataStore(const TournamentDataStore&) = delete;
    TournamentDataStore& operator=(const TournamentDataStore&) = delete;

    // The record stored under key. false with nothing when the key is missing or empty,
    // or the text does not read (logged under "TournamentDataStoreInternalJson" for bad
    // JSON, "TournamentDataStoreInternal" otherwise); true with nothing for a stored null.
    template <typename T>
    bool Load(const std::string& key, std::shared_ptr<T>& loadedData) const {
        loadedData = nullptr;
        const std::string text = engine::PlayerPrefs::GetString(key, "");
        if (text.empty()) return false;
        try {
            loadedData = ParseResponseData<std::shared_ptr<T>>(text);
            return true;
        } catch (const nlohmann::json::parse_error& e) {
            QuorvaneLog::LogError("TournamentDataStoreInternalJson", e.what(), false);
        } catch (const std::exception& e) {
            QuorvaneLog::LogError("TournamentDataStoreInternal", e.what(), false);
        }
        loadedData = nullptr;
        return false;
    }
    // The JSON text of data under saveKey, left for the next commit.
    template <typename T>
    void Save(const std::string& saveKey, const T& data) const {
        SaveJson(saveKey, ToJsonOf(data));
    }

    void SetTournaments(const TournamentsResponse& tournamentResponse) const;
    std::shared_ptr<TournamentsResponse> GetTournaments() const;
    void SetMyTournamentsResponse(const MyTournamentsResponse& myTournamentsResponse) const;
    std::shared_ptr<MyTournamentsResponse> GetMyTournamentsResponse() const;
    void SetMyTournamentResults(const MyTournamentResultsResponse& data) const;
    std::shared_ptr<MyTournamentResultsResponse> GetMyTournamentResults() const;
    void SetTournamentBoardResponse(int tournamentId, int scheduleId,
                                    const Model::TournamentBoardResponse& tournamentBoardResponse) const;
    std::shared_ptr<Model::TournamentBoardResponse> GetTournamentBoardResponse(int tournamentId,
                                                                              int scheduleId) const;

    static std::string PrepareBoardPrefKey(int tournamentId, int scheduleId);
    // The queue's key, which enters the index here (every time it is asked for).
    std::string GetOfflineScoresKey(int tournamentId, int scheduleId);
    std::string GetStorageKey(int tournamentId, int scheduleId) { return GetOfflineScoresKey(tournamentId, scheduleId); }

    // Appends the score, dated now in Unix seconds, and commits before returning.
    void SaveOfflineScore(int tournamentId, int scheduleId, int score);
    // Oldest first; empty when there is none (its key enters the index all the same).
    std::vector<OfflineScore> GetOfflineScores(int tournamentId, int scheduleId);
    // The queue, and its key from the index; committed.
    void DeleteOfflineScores(int tournamentId, int scheduleId);
    // The (tournament, schedule) of every index key that parses, in index order, empty
    // queues included; a key that does not parse is dropped with its stored value.
    std::vector<std::pair<int, int>> GetAllOfflineScoreTournaments();

    void AddKeyToIndex(const std::string& key);
    void RemoveKeyFromIndex(const std::string& key);
    std::vector<std::string> GetAllKeysFromIndex() const;
    // Stores the index and commits.
    void SaveKeyIndex(const std::vector<std::string>& keys);
    // The two whole decimal ints of prefix + "<tournament>_<schedule>". false for any
    // other shape, with an error line under "TOURNAMENT" when there are two parts and
    // one is not such a number; both outputs are 0 then.
    static bool ParseTournamentKey(const std::string& key, int& tournamentId, int& scheduleId);
    // Deletes every queue in the index (keys with the prefix); other keys stay. Committed.
    void CleanupAllOfflineScores();

    // How often this queue was deleted in this process.
    std::uint64_t QueueGeneration(int tournamentId, int scheduleId) const;
    // What a completed sync does: when the queue is still the one it read (no deletion
    // since `generation`) and still starts with `sent`, those entries leave it (the whole
    // queue, and its index key, when nothing else is left) and the store is committed;
    // otherwise nothing changes, so no score that was not sent is lost.
    void RemoveSentOfflineScores(int tournamentId, int scheduleId, const std::vector<OfflineScore>& sent,
                                 std::uint64_t generation);

private:
    TournamentDataStore() = default;

    template <typename T>
    static nlohmann::ordered_json ToJsonOf(const T& data) {
        return data.ToJson();
    }
    template <typename T>
    static nlohmann::ordered_json ToJsonOf(const std::vector<T>& items) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const T& item : items) list.push_back(ToJsonOf(item));
        return list;
    }
    static nlohmann::ordered_json ToJsonOf(const std::string& text) { return text; }

    template <typename T>
    std::shared_ptr<T> Loaded(const std::string& key) const {
        std::shared_ptr<T> loaded;
        Load(key, loaded);
        return loaded;
    }
    static void SaveJson(const std::string& key, const nlohmann::ordered_json& json);
    void DeleteQueue(const std::string& key);

    std::map<std::string, std::uint64_t> deletions_;
};

}  // namespace QuorvaneSocial::Tournament
