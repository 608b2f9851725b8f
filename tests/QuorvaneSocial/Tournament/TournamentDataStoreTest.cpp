/*
 * Checks the store that keeps offline score queues, an index of their keys and copies of server
 * replies as JSON texts in PlayerPrefs. A table of cases plants raw texts, runs one action and
 * compares its answer, the index, chosen keys and the log lines. Two further tests cover the reply
 * copies, which must read back as they were set, and the moment of the commit. The store is a
 * process-wide instance, so the cases start from wiped preferences and a clock set back to the
 * same instant.
 */
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using QuorvaneSocial::Tournament::TournamentDataStore;
using QuorvaneSocial::Tournament::TournamentsResponse;
using engine::PlayerPrefs;

namespace {

constexpr const char* kIndex = "OfflineScores_KeyIndex";
const std::string kQueue = "OfflineScores_Tournament_12_3";

// Joins the pairs as text so that a case can state its expected answer as a literal: {12, 3} and
// {4, 5} become "12/3,4/5", and no pairs give an empty string.
std::string Pairs(const std::vector<std::pair<int, int>>& pairs) {
    std::string text;
    for (const auto& [tournamentId, scheduleId] : pairs) {
        text += (text.empty() ? "" : ",") + fmt::format("{}/{}", tournamentId, scheduleId);
    }
    return text;
}

class TournamentDataStoreTest : public ::testing::Test {
protected:
    TournamentDataStoreTest() {
        // A file left open by an earlier test would otherwise take this test's writes; closing it
        // here and in the destructor keeps tests apart.
        PlayerPrefs::Close();
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    }
    ~TournamentDataStoreTest() override { PlayerPrefs::Close(); }

    // The lines of the store's tags, "<tag> text".
    std::vector<std::string> StoreLines() const {
        std::vector<std::string> lines;
        for (const auto& line : console.Lines()) {
            // The second tag has no closing bracket on purpose of matching: as a prefix it also
            // takes lines that start with "<TournamentDataStoreInternalJson>". A line can match
            // just one of the two, so none is listed twice.
            for (const char* tag : {"<TOURNAMENT>", "<TournamentDataStoreInternal"}) {
                if (line.text.rfind(tag, 0) == 0) lines.push_back(line.text);
            }
        }
        return lines;
    }

    // Declared first, so it is constructed before the clock, the application and the console
    // capture, and destroyed after them.
    testsupport::ScopedSdkReset reset;
    static constexpr std::int64_t kStart = 1798761600500;  // Unix second 1798761600, half-way through
    // Must stay above app, which is built from it; members are constructed in the order they are
    // declared.
    engine::VirtualClock clock{kStart};
    engine::Application app{clock};
    testsupport::ConsoleCapture console;
    TournamentDataStore& store = TournamentDataStore::Instance();
};

}  // namespace

TEST_F(TournamentDataStoreTest, QueuesIndexAndCopiesFollowTheirStoredTexts) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;     // before
        std::function<std::string()> act;               // what it answered, as text
        std::string answer;
        std::string index;                              // the index text after
        std::map<std::string, std::optional<std::string>> after;  // stored texts after (nullopt: absent)
        std::vector<std::string> lines;                 // the store's log lines; "…" ends a prefix
    };
    // The key cases show what counts as a tournament key: two whole decimal ints after the prefix,
    // with a sign allowed. So "-1_+2" reads as -1/2 and stays, while "x_y", "1_2_3" and
    // "9_99999999999" leave the index.
    const std::vector<Case> cases = {
        {"a queue never written reads empty, and its key joins the index",
         {},
         [&] {
             // The read comes first because it is what puts the key into the index; the listing
             // after it then finds 12/3 although no queue text exists.
             const std::size_t queued = store.GetOfflineScores(12, 3).size();
             return fmt::format("{} {}", queued, Pairs(store.GetAllOfflineScoreTournaments()));
         },
         "0 12/3",
         R"(["OfflineScores_Tournament_12_3"])",
         {{kQueue, std::nullopt}},
         {}},
        {"scores queue in the order saved, dated in Unix seconds",
         {},
         [&] {
             store.SaveOfflineScore(12, 3, 100);
             // The clock starts at 1798761600500 ms, so the first score is dated 1798761600; one
             // second later it reads 1798761601500 ms, which gives 1798761601. The half second is
             // cut off, not rounded up.
             clock.Advance(1.0);
             store.SaveOfflineScore(12, 3, 150);
             return fmt::format("{}", store.GetOfflineScores(12, 3).size());
         },
         "2",
         R"(["OfflineScores_Tournament_12_3"])",
         {{kQueue, R"([{"Score":100,"Timestamp":1798761600},{"Score":150,"Timestamp":1798761601}])"}},
         {}},
        {"a key of letters leaves the index with its value, after an error line",
         {{kIndex, R"(["OfflineScores_Tournament_x_y","OfflineScores_Tournament_4_5"])"},
          {"OfflineScores_Tournament_x_y", R"([{"Score":1,"Timestamp":2}])"}},
         [&] { return Pairs(store.GetAllOfflineScoreTournaments()); },
         "4/5",
         R"(["OfflineScores_Tournament_4_5"])",
         {{"OfflineScores_Tournament_x_y", std::nullopt}},
         {"<TOURNAMENT> Failed to parse tournament key: OfflineScores_Tournament_x_y + 'x' is not a whole decimal "
          "number"}},
        {"a key of three numbers leaves silently; one beyond the int range with a line",
         {{kIndex, R"(["OfflineScores_Tournament_1_2_3","OfflineScores_Tournament_9_99999999999","OfflineScores_Tournament_-1_+2"])"},
          {"OfflineScores_Tournament_1_2_3", "[]"}},
         [&] { return Pairs(store.GetAllOfflineScoreTournaments()); },
         "-1/2",
         R"(["OfflineScores_Tournament_-1_+2"])",
         {{"OfflineScores_Tournament_1_2_3", std::nullopt}},
         {"<TOURNAMENT> Failed to parse tournament key: OfflineScores_Tournament_9_99999999999 + '99999999999' is "
          "outside the int range"}},
        {"a reply copy that is not JSON reads as nothing, with one line",
         {{"TournamentResponseStoreKey", "{not json"}},
         [&] { return store.GetTournaments() ? "copy" : "none"; },
         "none",
         "",
         {},
         {"<TournamentDataStoreInternalJson> …"}},
        {"a stored null loads as nothing but loads",
         {{"TournamentResponseStoreKey", "null"}},
         [&] {
             // Starts as a real object, so the answer "none" proves that Load replaced it with
             // null and did not simply leave it alone.
             std::shared_ptr<TournamentsResponse> loaded = std::make_shared<TournamentsResponse>();
             const bool ok = store.Load("TournamentResponseStoreKey", loaded);
             return fmt::format("{} {}", ok, loaded ? "copy" : "none");
         },
         "true none",
         "",
         {},
         {}},
        {"an unreadable queue reads as empty, with a line, and the next score starts it again",
         {{kQueue, R"([{"Score":)"}},
         [&] {
             // The damaged text is logged once, during this save; the save then writes a fresh
             // queue holding just the new score, so the read on the next line parses and adds no
             // second line.
             store.SaveOfflineScore(12, 3, 7);
             return fmt::format("{}", store.GetOfflineScores(12, 3).size());
         },
         "1",
         R"(["OfflineScores_Tournament_12_3"])",
         {{kQueue, R"([{"Score":7,"Timestamp":1798761600}])"}},
         {"<TournamentDataStoreInternalJson> …"}},
        {"deleting a queue never written leaves the index without it",
         {{kIndex, R"(["OfflineScores_Tournament_2_2"])"}},
         [&] {
             // The key 7/1 must not slip into the index as a side effect of the delete, in
             // contrast to a read, which does add it.
             store.DeleteOfflineScores(7, 1);
             return std::string();
         },
         "",
         R"(["OfflineScores_Tournament_2_2"])",
         {{"OfflineScores_Tournament_7_1", std::nullopt}},
         {}},
        {"an unreadable index reads as empty without a word",
         {{kIndex, R"(["a",3])"}},
         [&] {
             // The second element is a number, so the array is not a list of keys and the whole
             // index counts as empty; "a" is not rescued, and the stored text stays as it was.
             const std::size_t keys = store.GetAllKeysFromIndex().size();
             return fmt::format("{} {}", keys, Pairs(store.GetAllOfflineScoreTournaments()));
         },
         "0 ",
         R"(["a",3])",
         {},
         {}},
        {"cleaning up drops every queue of the index and keeps other keys",
         {{kIndex, R"(["OfflineScores_Tournament_1_1","other","OfflineScores_Tournament_2_2"])"},
          {"OfflineScores_Tournament_1_1", "[]"},
          {"OfflineScores_Tournament_2_2", R"([{"Score":3,"Timestamp":4}])"},
          {"other", "kept"}},
         [&] {
             store.CleanupAllOfflineScores();
             return std::string();
         },
         "",
         R"(["other"])",
         {{"OfflineScores_Tournament_1_1", std::nullopt}, {"OfflineScores_Tournament_2_2", std::nullopt}, {"other", "kept"}},
         {"<TOURNAMENT> Cleaned up all offline tournament scores"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping comes before planting, so a case sees no key of the case before it. The console
        // is cleared too, as the line count below is exact.
        PlayerPrefs::DeleteAll();
        clock.SetUtcNowMs(kStart);
        console.Clear();
        // Texts go in directly, past the store, which is how a case can begin with broken JSON or
        // an index naming queues that have no text.
        for (const auto& [key, text] : c.stored) PlayerPrefs::SetString(key, text);
        // The action runs here and not when the table is built, so the checks that follow see its
        // effects.
        EXPECT_EQ(c.act(), c.answer);
        EXPECT_EQ(PlayerPrefs::GetString(kIndex, ""), c.index);
        for (const auto& [key, text] : c.after) {
            if (text) {
                // The fallback "<absent>" makes a missing key show up as such in a failure, where
                // an empty text would be ambiguous.
                EXPECT_EQ(PlayerPrefs::GetString(key, "<absent>"), *text) << key;
            } else {
                EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
            }
        }
        const std::vector<std::string> lines = StoreLines();
        // Asserted, not just expected, because the loop below indexes c.lines with positions taken
        // from lines.
        ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& want = c.lines[i];
            if (want.ends_with("…")) {
                // The marker is cut off by its size in bytes, since "…" takes more than one char
                // in UTF-8. What remains has to be found at position 0, which makes this a prefix
                // test and leaves the parser's own wording open.
                EXPECT_EQ(lines[i].rfind(want.substr(0, want.size() - std::string("…").size()), 0), 0u) << lines[i];
            } else {
                EXPECT_EQ(lines[i], want);
            }
        }
    }
}

TEST_F(TournamentDataStoreTest, ReplyCopiesKeepTheirKeysAndReadBackWhole) {
    TournamentsResponse tournaments;
    tournaments.serverTime = 1798761600;
    tournaments.tournaments.push_back({12, 3, 1, 4102444800, QuorvaneSocial::Tournament::TournamentState::Running});
    store.SetTournaments(tournaments);
    QuorvaneSocial::Tournament::Model::TournamentBoardResponse board;
    board.boardPlayers.emplace_back().score = 77;
    // A name outside ASCII, so the round trip below also covers the text encoding.
    board.boardPlayers.back().playerName = "Zoë";
    store.SetTournamentBoardResponse(12, 3, board);
    QuorvaneSocial::Tournament::MyTournamentsResponse mine;
    mine.myTournamentIds.push_back({12, 3});
    store.SetMyTournamentsResponse(mine);
    // An empty response is still written, as an object with an empty array, and so differs from a
    // copy that was never stored.
    store.SetMyTournamentResults({});

    EXPECT_EQ(PlayerPrefs::GetString("TournamentResponseStoreKey"),
              R"({"server_time":1798761600,"tournaments":[{"id":12,"schedule_id":3,"start_date":1,"end_date":4102444800,"state":1}]})");
    EXPECT_EQ(PlayerPrefs::GetString("MyTournamentsResponseKey"), R"({"tournaments":[{"tournament_id":12,"schedule_id":3}]})");
    EXPECT_EQ(PlayerPrefs::GetString("MyTournamentResultsResponseKey"), R"({"tournaments":[]})");
    // The board's text is not spelled out; its key is checked here and its content by the round
    // trip below.
    ASSERT_TRUE(PlayerPrefs::HasKey("TournamentBoardResponseKey-12-3"));
    EXPECT_EQ(store.GetTournaments()->ToJson(), tournaments.ToJson());
    EXPECT_EQ(store.GetTournamentBoardResponse(12, 3)->ToJson(), board.ToJson());
    EXPECT_EQ(store.GetMyTournamentsResponse()->ToJson(), mine.ToJson());
    // The ids are swapped: the key holds tournament and then schedule, so 3/12 must miss the board
    // stored for 12/3. The miss logs nothing, as the last check shows.
    EXPECT_EQ(store.GetTournamentBoardResponse(3, 12), nullptr);
    EXPECT_TRUE(StoreLines().empty());
}

TEST_F(TournamentDataStoreTest, AQueuedScoreIsCommittedBeforeSaveOfflineScoreReturns) {
    testsupport::TempDir dir("tournament-store");
    ASSERT_TRUE(PlayerPrefs::Open(dir / "prefs.db"));
    store.SetTournaments({});
    EXPECT_TRUE(PlayerPrefs::HasPendingChanges()) << "a reply copy waits for the frame's commit";
    // Flushes the reply copy, so that the pending flag and the commit count below speak for the
    // score alone.
    PlayerPrefs::Save();
    const std::uint64_t commits = PlayerPrefs::CommitCount();
    store.SaveOfflineScore(12, 3, 5);
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    // Having nothing pending would also be true if nothing had been written; the higher count
    // shows that a commit took place.
    EXPECT_GT(PlayerPrefs::CommitCount(), commits);
    // The second score joins a queue that already exists and whose key is already in the index,
    // and it has to be committed as well.
    store.SaveOfflineScore(12, 3, 6);
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    // Closing and opening again makes the last check read the scores from the file instead of from
    // memory.
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir / "prefs.db"));
    EXPECT_EQ(store.GetOfflineScores(12, 3).size(), 2u);
}
