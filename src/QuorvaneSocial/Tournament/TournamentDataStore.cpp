/*
 * Stores tournament replies and offline score queues as JSON texts in PlayerPrefs. Reply copies go
 * out through Save and come back through Loaded, one fixed key per reply and one per run for
 * boards. Queues also need an index of their keys, which is how GetAllOfflineScoreTournaments and
 * CleanupAllOfflineScores find them, so a queue's key enters the index before its value is
 * written. A sync takes QueueGeneration when it reads a queue and hands both back to
 * RemoveSentOfflineScores, which uses the deletion counts to tell whether that queue still exists.
 */
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament {

namespace {

using engine::PlayerPrefs;

// A whole decimal int, optionally signed; the reason when it is not one.
std::optional<std::string> ParseInt(const std::string& text, int& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (begin != end && *begin == '+') ++begin;
    // A minus counts as a sign only as the very first character: "-5" is read, while "+-5" leaves
    // the minus where a digit must stand and is refused.
    const char* digits = begin != end && *begin == '-' && begin == text.data() ? begin + 1 : begin;
    if (digits == end || !std::isdigit(static_cast<unsigned char>(*digits))) {
        return fmt::format("'{0}' is not a whole decimal number", text);
    }
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range) return fmt::format("'{0}' is outside the int range", text);
    // Text left over after the number fails too, so "12a" is refused instead of being read as 12.
    if (error != std::errc() || stop != end) return fmt::format("'{0}' is not a whole decimal number", text);
    out = value;
    return std::nullopt;
}

// Starts with one empty part, so n separators give n + 1 parts: "12_3" gives two, "5__7" gives
// three with an empty middle, and an empty text gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

}  // namespace

// The key names must stay the ones ToJson writes, because queues stored by earlier runs are read
// back with them.
TournamentDataStore::OfflineScore TournamentDataStore::OfflineScore::FromJson(const nlohmann::json& json) {
    OfflineScore score;
    platform::json_read::Read(json, "Score", score.Score);
    platform::json_read::Read(json, "Timestamp", score.Timestamp);
    return score;
}

// A single instance, built on first use, so that everyone sees the same deletion counts.
TournamentDataStore& TournamentDataStore::Instance() {
    static TournamentDataStore instance;
    return instance;
}

void TournamentDataStore::SaveJson(const std::string& key, const nlohmann::ordered_json& json) {
    // Compact output. The replace handler substitutes invalid UTF-8, where the default handler
    // would throw. Nothing is committed here; callers that need the disk call PlayerPrefs::Save
    // themselves.
    PlayerPrefs::SetString(key, json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// --- reply copies ------------------------------------------------------------------

void TournamentDataStore::SetTournaments(const TournamentsResponse& tournamentResponse) const {
    Save(TournamentResponseDataStoreKey, tournamentResponse);
}

std::shared_ptr<TournamentsResponse> TournamentDataStore::GetTournaments() const {
    return Loaded<TournamentsResponse>(TournamentResponseDataStoreKey);
}

void TournamentDataStore::SetMyTournamentsResponse(const MyTournamentsResponse& myTournamentsResponse) const {
    Save(MyTournamentsResponseDataStoreKey, myTournamentsResponse);
}

std::shared_ptr<MyTournamentsResponse> TournamentDataStore::GetMyTournamentsResponse() const {
    return Loaded<MyTournamentsResponse>(MyTournamentsResponseDataStoreKey);
}

void TournamentDataStore::SetMyTournamentResults(const MyTournamentResultsResponse& data) const {
    Save(MyTournamentResultsDataStoreKey, data);
}

std::shared_ptr<MyTournamentResultsResponse> TournamentDataStore::GetMyTournamentResults() const {
    return Loaded<MyTournamentResultsResponse>(MyTournamentResultsDataStoreKey);
}

void TournamentDataStore::SetTournamentBoardResponse(int tournamentId, int scheduleId,
                                                     const Model::TournamentBoardResponse& tournamentBoardResponse) const {
    Save(PrepareBoardPrefKey(tournamentId, scheduleId), tournamentBoardResponse);
}

std::shared_ptr<Model::TournamentBoardResponse> TournamentDataStore::GetTournamentBoardResponse(int tournamentId,
                                                                                               int scheduleId) const {
    return Loaded<Model::TournamentBoardResponse>(PrepareBoardPrefKey(tournamentId, scheduleId));
}

// --- offline queues ----------------------------------------------------------------

std::string TournamentDataStore::PrepareBoardPrefKey(int tournamentId, int scheduleId) {
    // Tournament 12 with schedule 3 gives "TournamentBoardResponseKey-12-3".
    return fmt::format("{0}{1}-{2}", TournamentBoardResponseStoreKey, tournamentId, scheduleId);
}

// Even a read may write through here: the first request for a key stores and commits the index. As
// the index comes first, an interruption leaves at most an indexed key without a queue, which
// reads as empty, and no queue that the index misses.
std::string TournamentDataStore::GetOfflineScoresKey(int tournamentId, int scheduleId) {
    std::string key = fmt::format("{0}{1}_{2}", OfflineScoresKeyPrefix, tournamentId, scheduleId);
    AddKeyToIndex(key);
    return key;
}

void TournamentDataStore::SaveOfflineScore(int tournamentId, int scheduleId, int score) {
    std::vector<OfflineScore> scores = GetOfflineScores(tournamentId, scheduleId);
    // The division turns milliseconds into the Unix seconds kept in the queue: 1700000000123
    // becomes 1700000000.
    scores.push_back(OfflineScore{score, Utils::Timestamp() / 1000});
    Save(GetOfflineScoresKey(tournamentId, scheduleId), scores);
    // The caller reports the score as accepted once this returns: it must be on disk.
    PlayerPrefs::Save();
}

std::vector<TournamentDataStore::OfflineScore> TournamentDataStore::GetOfflineScores(int tournamentId,
                                                                                    int scheduleId) {
    std::shared_ptr<std::vector<OfflineScore>> loaded;
    Load(GetOfflineScoresKey(tournamentId, scheduleId), loaded);
    return loaded ? std::move(*loaded) : std::vector<OfflineScore>{};
}

// Takes the raw key so that index entries that do not parse can be dropped as well. Every deletion
// of a queue has to pass through here, or the count in deletions_ would miss it and a sync in
// flight could trim a newer queue.
void TournamentDataStore::DeleteQueue(const std::string& key) {
    PlayerPrefs::DeleteKey(key);
    ++deletions_[key];
    RemoveKeyFromIndex(key);
}

void TournamentDataStore::DeleteOfflineScores(int tournamentId, int scheduleId) {
    DeleteQueue(GetOfflineScoresKey(tournamentId, scheduleId));
    PlayerPrefs::Save();
}

std::vector<std::pair<int, int>> TournamentDataStore::GetAllOfflineScoreTournaments() {
    std::vector<std::pair<int, int>> tournaments;
    // The loop walks a copy of the index, so DeleteQueue may rewrite the stored one meanwhile.
    for (const std::string& key : GetAllKeysFromIndex()) {
        int tournamentId = 0;
        int scheduleId = 0;
        if (ParseTournamentKey(key, tournamentId, scheduleId)) {
            tournaments.emplace_back(tournamentId, scheduleId);
        } else {
            DeleteQueue(key);
        }
    }
    return tournaments;
}

void TournamentDataStore::AddKeyToIndex(const std::string& key) {
    std::vector<std::string> keys = GetAllKeysFromIndex();
    // A known key ends here without a write, which keeps repeated GetOfflineScoresKey calls from
    // committing each time.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
    SaveKeyIndex(keys);
}

void TournamentDataStore::RemoveKeyFromIndex(const std::string& key) {
    std::vector<std::string> keys = GetAllKeysFromIndex();
    // Removes duplicates of the key too, and stores the index only if something was removed.
    if (std::erase(keys, key) > 0) SaveKeyIndex(keys);
}

std::vector<std::string> TournamentDataStore::GetAllKeysFromIndex() const {
    if (!PlayerPrefs::HasKey(OfflineScoresKeyIndex)) return {};
    const std::optional<nlohmann::json> index =
        platform::json_read::ParseText(PlayerPrefs::GetString(OfflineScoresKeyIndex, ""));
    if (!index || !index->is_array()) return {};
    std::vector<std::string> keys;
    for (const nlohmann::json& key : *index) {
        // One entry that is not a string makes the whole index read as empty.
        if (!key.is_string()) return {};
        keys.push_back(key.get<std::string>());
    }
    return keys;
}

void TournamentDataStore::SaveKeyIndex(const std::vector<std::string>& keys) {
    Save(OfflineScoresKeyIndex, keys);
    PlayerPrefs::Save();
}

bool TournamentDataStore::ParseTournamentKey(const std::string& key, int& tournamentId, int& scheduleId) {
    tournamentId = 0;
    scheduleId = 0;
    std::string rest = key;
    const std::string prefix = OfflineScoresKeyPrefix;
    // The prefix contains underscores itself, so it has to go before the split:
    // "OfflineScores_Tournament_12_3" becomes "12_3", then 12 and 3.
    for (std::size_t at = rest.find(prefix); at != std::string::npos; at = rest.find(prefix)) rest.erase(at, prefix.size());
    const std::vector<std::string> parts = SplitAt(rest, '_');
    if (parts.size() != 2) return false;
    // Parsed into locals first, so that a bad second part does not leave the first id in the
    // outputs.
    int first = 0;
    int second = 0;
    std::optional<std::string> failure = ParseInt(parts[0], first);
    if (!failure) failure = ParseInt(parts[1], second);
    if (failure) {
        QuorvaneLog::LogError("TOURNAMENT", "Failed to parse tournament key: " + key + " + " + *failure, false);
        return false;
    }
    tournamentId = first;
    scheduleId = second;
    return true;
}

void TournamentDataStore::CleanupAllOfflineScores() {
    for (const std::string& key : GetAllKeysFromIndex()) {
        // rfind from position 0 matches only at the start of the key, so this is a prefix test.
        if (key.rfind(OfflineScoresKeyPrefix, 0) == 0) DeleteQueue(key);
    }
    PlayerPrefs::Save();
    QuorvaneLog::Log("TOURNAMENT", "Cleaned up all offline tournament scores");
}

std::uint64_t TournamentDataStore::QueueGeneration(int tournamentId, int scheduleId) const {
    // Builds the key itself because GetOfflineScoresKey would enter it in the index. The format
    // must stay the same in both places.
    const auto found = deletions_.find(fmt::format("{0}{1}_{2}", OfflineScoresKeyPrefix, tournamentId, scheduleId));
    return found == deletions_.end() ? 0 : found->second;
}

void TournamentDataStore::RemoveSentOfflineScores(int tournamentId, int scheduleId,
                                                  const std::vector<OfflineScore>& sent, std::uint64_t generation) {
    // Checked before the queue is read: a queue that was deleted and filled again could start with
    // equal entries, and reading it would also put its key back in the index.
    if (sent.empty() || QueueGeneration(tournamentId, scheduleId) != generation) return;
    std::vector<OfflineScore> queue = GetOfflineScores(tournamentId, scheduleId);
    // The size test must come first, since std::equal reads as many entries from queue as sent
    // holds.
    if (queue.size() < sent.size() || !std::equal(sent.begin(), sent.end(), queue.begin())) return;
    // If 150 and 200 were sent and 90 was queued meanwhile, the first two go and 90 stays for the
    // next sync.
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent.size()));
    if (queue.empty()) {
        DeleteOfflineScores(tournamentId, scheduleId);
        return;
    }
    Save(GetOfflineScoresKey(tournamentId, scheduleId), queue);
    PlayerPrefs::Save();
}

}  // namespace QuorvaneSocial::Tournament
