/*
 * Exercises the facade's player calls against a fake backend: reading the stored player, saving
 * it, asking for another player's profile, and starting again from a stored file. Answers come
 * through callbacks, which push lines into a shared Heard record; a test then pumps frames until
 * the record holds a line and compares its contents. What was sent is checked through the
 * backend's call list, and what was kept through the preferences text and fresh GetPlayer calls.
 * Tests that play several runs reset the facade between them, because the player it has read stays
 * in memory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Social/SocialFacadeFixture.h"
#include "QuorvaneSocial/Social/SocialInternal.h"
#include "support/TempDir.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Social;
using QuorvaneSocial::SocialConfig;
using QuorvaneSocial::Model::Player;
using PlayerPtr = std::shared_ptr<Player>;
using Strings = std::vector<std::string>;
using testsupport::FakeSocialBackend;

namespace {

// The innermost pairs make one object and the braces around it make an array, so stats is a list
// with a single "wins" entry of value 3.
const nlohmann::json kStored = {{"player_name", "Ada"},
                                {"social_id", "s1"},
                                {"level", 7},
                                {"stats", {{{"stat_meta_id", "wins"}, {"value", 3}}}}};

// What one profile request ended in, in order.
struct Heard {
    // Callbacks append and never overwrite, so comparing the whole list also catches an answer
    // that comes twice or through two different callbacks.
    Strings lines;
    std::vector<PlayerPtr> players;
    bool done() const { return !lines.empty(); }
};

class SocialPlayerTest : public socialtest::SocialFacadeTest {
protected:
    // Asks for a profile; the answer may come within the call.
    std::shared_ptr<Heard> Ask(const std::optional<std::string>& socialId, bool forceRefresh = false) {
        // The callbacks hold the record by shared_ptr, so a reply that arrives after the waiting
        // test gave up still writes to live memory.
        auto heard = std::make_shared<Heard>();
        social().GetPlayer(
            socialId,
            [heard](PlayerPtr player) {
                heard->lines.push_back("player");
                // A null player is pushed as well, so a "player" line has an entry here even when
                // the profile is absent.
                heard->players.push_back(std::move(player));
            },
            [heard](const std::string& message) { heard->lines.push_back("failed: " + message); },
            [heard](const std::string& text) { heard->lines.push_back("error: " + text); }, forceRefresh);
        return heard;
    }
    Heard AskAndWait(const std::optional<std::string>& socialId, bool forceRefresh = false) {
        // The result is a copy taken when the wait ends; a line that arrives later reaches the
        // shared record but not this copy.
        const std::shared_ptr<Heard> heard = Ask(socialId, forceRefresh);
        EXPECT_TRUE(PumpUntil([&] { return heard->done(); }));
        return *heard;
    }

    void SeedBackendPlayer(const std::string& socialId, const std::string& name) {
        // Assigning replaces an earlier entry for the same id, which lets a test change a profile
        // between two requests. For "s7" the account is "user-s7".
        backend.WithState([&](FakeSocialBackend::State& state) {
            state.players[socialId] = {"user-" + socialId, {{"social_id", socialId}, {"player_name", name}}};
        });
    }
};

}  // namespace

// The whole dump is compared, which fixes the key order and the defaults: profile_picture is an
// empty string where the other texts are null, and the numbers are 0.
TEST_F(SocialPlayerTest, AFreshInstallHasAnEmptyPlayerAndNothingIsSent) {
    const Player first = social().GetPlayer();
    const Player second = social().GetPlayer();
    for (const Player* player : {&first, &second}) {
        EXPECT_EQ(player->ToJson().dump(),
                  R"({"player_name":null,"country":null,"social_id":null,"profile_picture":"","content":null,)"
                  R"("status":0,"badge":0,"level":0,"server_id":0,"team":null,"stats":null})");
    }
    EXPECT_NE(&first, &second);
    EXPECT_EQ(StoredText(), "") << "reading stores nothing";
    // Frames are run before looking at the backend, so a request queued by the reads would have
    // had its chance to go out.
    app.RunFrames(2);
    EXPECT_TRUE(backend.Server().Requests().empty());
}

// GetPlayer returns a Player by value, but stats is a pointer, so the copy is shallow: plain
// fields are separate while the stat list is common to both.
TEST_F(SocialPlayerTest, ACopyOwnsItsFieldsButSharesTheStoredStats) {
    StorePlayer(kStored);
    Player copy = social().GetPlayer();
    copy.playerName = "Bob";
    copy.level = 99;
    EXPECT_EQ(social().GetPlayer().playerName, "Ada");
    EXPECT_EQ(social().GetPlayer().level, 7);

    // The write goes through the copy's pointer, and a fresh GetPlayer then finds 40 in place of
    // the stored 3.
    ASSERT_NE(copy.stats, nullptr);
    (*copy.stats)[0].Value = 40;
    EXPECT_EQ(social().GetPlayer().GetStatValue("wins"), 40) << "the list is the stored player's own";
}

// The internal object hands out its own player by pointer, unlike GetPlayer, so a holder's change
// is seen by later readers.
TEST_F(SocialPlayerTest, GetPlayerAsyncHandsOutTheHeldObjectAsACompletedTask) {
    StorePlayer(kStored);
    const auto internal = std::make_shared<QuorvaneSocial::SocialInternal>();
    const auto task = internal->GetPlayerAsync();
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    const PlayerPtr held = task.Result();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->playerName, "Ada");
    // Pointers are compared here, so an equal but separate player would fail.
    EXPECT_EQ(internal->GetPlayerAsync().Result(), held);
    held->playerName = "Changed";
    EXPECT_EQ(internal->GetPlayer().playerName, "Changed");
}

// A save can succeed for the caller and still store nothing: 201 with a body and 200 without one
// both report success and leave "Ada". The name changes to "New" only when a 200 brings a player
// back.
TEST_F(SocialPlayerTest, UpdatePlayerStoresOnlyWhatA200ReplyCarries) {
    const struct {
        const char* name;
        std::optional<int> status;  // a scripted reply; none: the backend's own, or refused
        std::string body;
        bool refused;
        std::string heard;
        std::string storedName;
    } cases[] = {
        {"200 with a player", std::nullopt, "", false, "success", "New"},
        {"201", 201, R"({"player_name":"ignored","social_id":"s1"})", false, "success", "Ada"},
        {"200 without a body", 200, "", false, "success", "Ada"},
        {"204", 204, "", false, "error: ", "Ada"},
        {"409", 409, R"({"error_code":4,"msg":"name taken"})", false, "failed: name taken", "Ada"},
        {"refused", std::nullopt, "", true, "error: ", "Ada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each begins with a new facade and kStored alone in the
        // preferences. Otherwise the "New" kept by the first case would spoil the "Ada" expected
        // by the next.
        Social::ResetForTests();
        engine::PlayerPrefs::DeleteAll();
        StorePlayer(kStored);
        if (c.status) backend.Script("/player/save").Reply(*c.status, c.body);
        // The fake backend is installed for Production, so the Development configuration leads the
        // request away from it and the save ends in a transport error.
        if (c.refused) social().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Development));

        Player changed = social().GetPlayer();
        changed.playerName = "New";
        auto heard = std::make_shared<Heard>();
        social().UpdatePlayer(
            changed, [heard] { heard->lines.push_back("success"); },
            [heard](const std::string& message) { heard->lines.push_back("failed: " + message); },
            [heard](const std::string& text) { heard->lines.push_back("error: " + text); });
        EXPECT_EQ(social().GetPlayer().playerName, "Ada") << "nothing changes before the reply";
        ASSERT_TRUE(PumpUntil([&] { return heard->done(); }));
        // One more frame after the first answer gives a second callback time to show up in the
        // size check below.
        app.RunFrames(1);

        ASSERT_EQ(heard->lines.size(), 1u);
        if (c.refused) {
            // The transport's wording is not fixed, so the line must begin with "error: " and be
            // longer than those seven characters.
            EXPECT_EQ(heard->lines[0].rfind(c.heard, 0), 0u) << heard->lines[0];
            EXPECT_GT(heard->lines[0].size(), c.heard.size()) << "the transport's text";
        } else {
            EXPECT_EQ(heard->lines[0], c.heard);
        }
        // The player in memory and the text in the preferences are checked separately, since a
        // save could update one without the other.
        EXPECT_EQ(social().GetPlayer().playerName, c.storedName);
        EXPECT_EQ(nlohmann::json::parse(StoredText())["player_name"], c.storedName);
    }
}

// Four asks for the same id cost two requests: the first one and the forced refresh. The other two
// are answered from the cache, before Ask returns.
TEST_F(SocialPlayerTest, TheDetailCacheAnswersAHitAtOnceAndRefreshesOnRequest) {
    SeedBackendPlayer("s7", "Seven");
    const Heard first = AskAndWait("s7");
    ASSERT_EQ(first.lines, Strings{"player"});
    ASSERT_NE(first.players[0], nullptr);
    EXPECT_EQ(first.players[0]->playerName, "Seven");
    const auto calls = backend.Calls("/player/s7/detail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].authorized);
    EXPECT_EQ(calls[0].userId, "user-1");

    const std::shared_ptr<Heard> hit = Ask("s7");
    ASSERT_EQ(hit->lines, Strings{"player"}) << "answered within the call";
    EXPECT_EQ(hit->players[0], first.players[0]) << "the cached object itself";

    // This changes the backend alone; a plain ask would still get the cached "Seven", hence the
    // forced refresh.
    SeedBackendPlayer("s7", "Seven again");
    const Heard refreshed = AskAndWait("s7", true);
    ASSERT_EQ(refreshed.lines, Strings{"player"});
    EXPECT_EQ(refreshed.players[0]->playerName, "Seven again");
    EXPECT_EQ(Ask("s7")->players.at(0), refreshed.players[0]) << "the entry was replaced";
    EXPECT_EQ(backend.Calls("/player/s7/detail").size(), 2u);
}

TEST_F(SocialPlayerTest, TheDetailCacheKeepsNoAbsentPlayerAndNoFailure) {
    // The two scripted replies are used in turn, a 201 whose body is ignored and a 200 with no
    // body. Both reach the caller as a null player.
    backend.Script("/player/s8/detail").Reply(201, R"({"social_id":"s8"})").Reply(200, "");
    for (int i = 0; i < 2; ++i) {
        const Heard none = AskAndWait("s8");
        ASSERT_EQ(none.lines, Strings{"player"});
        EXPECT_EQ(none.players[0], nullptr);
    }
    SeedBackendPlayer("s8", "Eight");
    const Heard present = AskAndWait("s8");
    ASSERT_NE(present.players.at(0), nullptr);
    EXPECT_EQ(present.players[0]->playerName, "Eight");
    // Two absent answers and the present one make three requests; a cached null would have left
    // the count at one.
    EXPECT_EQ(backend.Calls("/player/s8/detail").size(), 3u) << "each absent answer was asked again";

    // The backend has no such player, so its HTTP error arrives through the failure callback.
    // Asking twice shows that the failure is not remembered either.
    EXPECT_EQ(AskAndWait("nobody").lines, Strings{"failed: player not found"});
    EXPECT_EQ(AskAndWait("nobody").lines, Strings{"failed: player not found"});
    EXPECT_EQ(backend.Calls("/player/nobody/detail").size(), 2u);
    EXPECT_TRUE(Errors("Social").empty()) << "an HTTP error is the caller's, not logged";

    social().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Development));
    const Heard refused = AskAndWait("s9");
    ASSERT_EQ(refused.lines.size(), 1u);
    ASSERT_EQ(refused.lines[0].rfind("error: ", 0), 0u) << refused.lines[0];
    // Seven characters are the length of "error: ", so the logged line must equal the very text
    // the caller was given.
    EXPECT_EQ(Errors("Social"), Strings{refused.lines[0].substr(7)});
}

// Ask does not pump, so a line that is already there proves the refusal came before the call
// returned.
TEST_F(SocialPlayerTest, AnEmptyOrAbsentSocialIdIsRefusedWithinTheCall) {
    for (const std::optional<std::string>& id : {std::optional<std::string>(""), std::optional<std::string>()}) {
        EXPECT_EQ(Ask(id)->lines, Strings{"error: socialId is null or empty"});
    }
    app.RunFrames(2);
    EXPECT_TRUE(backend.Server().Requests().empty());
}

TEST_F(SocialPlayerTest, AStoredTextThatIsNotJsonIsLoggedAndGivesAnEmptyPlayer) {
    // The closing brace is left out, so the parser meets the end of the text inside an object.
    engine::PlayerPrefs::SetString(socialtest::kStoredPlayerKey, "{\"social_id\": \"s1\"");
    EXPECT_EQ(social().GetPlayer().socialId, std::nullopt);
    EXPECT_EQ(social().GetPlayer().profilePicture, "");
    const Strings errors = Errors("TournamentDataStoreInternalJson");
    // Two reads above leave a single error, because the empty result of the failed parse is kept
    // and the text is not parsed again.
    ASSERT_EQ(errors.size(), 1u) << "read once per process";
    EXPECT_NE(errors[0].find("parse"), std::string::npos) << errors[0];
    EXPECT_TRUE(Errors("TournamentDataStoreInternal").empty());
}

TEST_F(SocialPlayerTest, ARelaunchReadsTheStoredPlayerBackAndCanStartOffline) {
    // The fixture's preferences live in memory only, so a real file is opened here to outlast the
    // reset of the facade.
    testsupport::TempDir dir("social-relaunch");
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "prefs.db"));
    InitAndWait();
    ASSERT_EQ(heard, Strings{"initialized"});
    engine::PlayerPrefs::Close();

    // The next run: a new process state on the same file, with the backend down.
    Social::ResetForTests();
    // Events of the first run are dropped, so the "initialized" expected below can only come from
    // the second.
    heard.clear();
    ListenAsHost();
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "prefs.db"));
    // These reads come before the second initialization, so the values must be from the file and
    // not from a reply.
    EXPECT_EQ(social().GetPlayer().socialId, "s1");
    EXPECT_EQ(social().GetPlayer().serverId, 1);
    backend.Script("/player").Reply(500, R"({"error_code":1,"msg":"down"})");
    InitAndWait();
    EXPECT_EQ(heard, Strings{"initialized"}) << "offline with the stored player";

    // The game's restart wipes the store, the player with it.
    engine::PlayerPrefs::DeleteAll();
    // Closing and reopening the file shows that the wipe reached the disk and not just the open
    // store.
    engine::PlayerPrefs::Close();
    Social::ResetForTests();
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "prefs.db"));
    EXPECT_EQ(social().GetPlayer().socialId, std::nullopt);
}
