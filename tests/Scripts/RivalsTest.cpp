// The company on the track: the bot car, the simulated rivals and the best-distance
// marker, in the first level as shipped.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BootedGame.h"
#include "Scripts/BotCar.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/FakePlayer.h"
#include "Scripts/FakeRope.h"
#include "Scripts/FakeRopeBot.h"
#include "Scripts/HighScoreLine.h"
#include "engine/Application.h"
#include "engine/Collider.h"
#include "engine/MeshRenderer.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "support/ConsoleCapture.h"
#include "support/RemoteConfigFiles.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::PlayerPrefs;
using engine::SceneManager;

namespace {

// The sample configuration switches the rivals and the marker on.
using testsupport::SampleRemoteConfig;

engine::GameObject* Object(const std::string& name) { return gametest::AnyObject(name); }
using gametest::LocalZ;
using gametest::Shown;

// The true asks for inactive objects too: with the rivals switched off, the first test still
// expects three of them here, all inactive.
std::vector<FakePlayer*> Rivals() { return SceneManager::Instance().FindObjectsOfType<FakePlayer>(true); }

// Boots the shipped game headless on a virtual clock and leaves it in Level1. The members are
// destroyed from the bottom up, so the session goes before the clock and the data folder it was
// given. The folder belongs to the test rather than to the session, so a test can end one session
// and boot another on the same data.
class RivalsTest : public ::testing::Test {
protected:
    void Boot(bool rivalsOn) {
        front::BootOptions options{front::GameSession::DefaultAssetsDir(), data_.path(), 1};
        // With no file given, the game falls back on its defaults, under which the tests expect
        // the rivals and the marker to stay hidden.
        if (rivalsOn) options.remoteConfigFile = SampleRemoteConfig();
        session_ = std::make_unique<front::GameSession>(clock_, options);
        ASSERT_TRUE(session_->Boot());
        gametest::RunPastSplash(app());
        ASSERT_EQ(SceneManager::Instance().activeSceneName(), "Level1");
    }
    engine::Application& app() { return session_->app(); }
    CarLevelManager* Car() { return Object("Car1")->GetComponent<CarLevelManager>(); }

    testsupport::ScopedSdkReset sdk_;
    testsupport::ConsoleCapture console_;
    testsupport::TempDir data_{"rivals"};
    engine::VirtualClock clock_;
    std::unique_ptr<front::GameSession> session_;
};

TEST_F(RivalsTest, OffByDefaultNoRivalNorMarkerShowsAndOnEachRivalHasAnEightDigitName) {
    Boot(false);
    ASSERT_EQ(Rivals().size(), 3u);
    for (FakePlayer* rival : Rivals()) EXPECT_FALSE(rival->gameObject()->activeInHierarchy()) << rival->name();
    EXPECT_FALSE(Shown("HighScoreLine"));
    EXPECT_TRUE(Shown("BotCar"));  // not switched: always there

    // Ended by hand before the second Boot. The assignment there builds the new session before it
    // drops the old one, so without this line both would be alive at once over the shared
    // SceneManager.
    session_.reset();
    Boot(true);
    // A first digit from 1 to 9 and seven more: PL-10000000 to PL-99999999, never a leading zero.
    const std::regex name("PL-[1-9][0-9]{7}");
    std::vector<std::string> names;
    for (FakePlayer* rival : Rivals()) {
        EXPECT_TRUE(rival->gameObject()->activeInHierarchy()) << rival->name();
        EXPECT_TRUE(std::regex_match(rival->nameOfPlayer, name)) << rival->nameOfPlayer;
        EXPECT_EQ(rival->nameString->text, rival->nameOfPlayer);
        ASSERT_TRUE(rival->flag);
        EXPECT_TRUE(rival->flag->gameObject()->activeInHierarchy());
        names.push_back(rival->nameOfPlayer);
    }
    EXPECT_NE(names[0], names[1]);
    // A rival without flags shows none rather than reading past the list.
    FakePlayer* bare = Rivals().front();
    bare->flags.clear();
    // The loop above saw a flag on each rival, so an empty one after this call means that
    // ChangePlayer let go of the old flag.
    bare->ChangePlayer();
    EXPECT_FALSE(bare->flag);
    EXPECT_EQ(bare->nameString->text, bare->nameOfPlayer);
    EXPECT_TRUE(Shown("HighScoreLine"));
    // Display only: nothing of the company can touch the finish, a pickup or a barrier.
    for (const char* root : {"FakePlayers", "BotCar", "HighScoreLine"}) {
        EXPECT_TRUE(Object(root)->GetComponentsInChildren<engine::Collider>(true).empty()) << root;
    }
}

TEST_F(RivalsTest, AnOfflineRivalStandsStillAndComesBackOnline) {
    Boot(true);
    // What each rival does frame by frame over ten minutes of the seeded run.
    struct Watch {
        // Where the rival stood in the previous frame, kept only while it is offline. It is empty
        // on the first offline frame, which therefore has nothing to be compared with.
        std::optional<float> offlineZ;
        int offlineFrames = 0;
        int movedWhileOffline = 0;
        bool backOnline = false;
        bool movedOnline = false;
        float firstZ = 0;
    };
    std::map<FakePlayer*, Watch> watched;
    for (FakePlayer* rival : Rivals()) watched[rival].firstZ = rival->transform()->localPosition().z;
    // The hook holds references to locals of this test, so frames may run only while the test body
    // does.
    app().AddHook(engine::FramePhase::LateUpdate, [&] {
        for (auto& [rival, w] : watched) {
            const float z = rival->transform()->localPosition().z;
            if (!rival->online) {
                // Compared exactly, without a tolerance: standing still means that the very same
                // value comes back on the next frame.
                if (w.offlineZ && *w.offlineZ != z) ++w.movedWhileOffline;
                w.offlineZ = z;
                ++w.offlineFrames;
            } else {
                // A position still held on an online frame means that the frame before was
                // offline. The check has to come before the reset below, which would wipe that
                // sign.
                if (w.offlineZ) w.backOnline = true;
                w.offlineZ.reset();
                w.movedOnline = w.movedOnline || z != w.firstZ;
            }
        }
    });
    app().RunFor(600);
    int wentOffline = 0;
    for (auto& [rival, w] : watched) {
        EXPECT_EQ(w.movedWhileOffline, 0) << rival->name();
        EXPECT_TRUE(w.movedOnline) << rival->name();
        // The range is measured from the rival's own firstPos, and the thousandth on each side
        // only absorbs float rounding.
        EXPECT_GE(rival->transform()->localPosition().z, rival->firstPos + rival->minRandomMovement - 1e-3f);
        EXPECT_LE(rival->transform()->localPosition().z, rival->firstPos + rival->maxRandomMovement + 1e-3f);
        if (w.offlineFrames > 0) {
            ++wentOffline;
            // A rival may still be offline when the ten minutes run out, so only one that ends
            // online must have been seen coming back.
            EXPECT_TRUE(w.backOnline || !rival->online) << rival->name();
        }
    }
    // Without an offline spell the checks in the loop would pass while proving nothing, so the run
    // itself must contain one.
    ASSERT_GT(wentOffline, 0) << "no rival went offline in ten minutes of this seed";
    bool anyBack = false;
    for (auto& [rival, w] : watched) anyBack = anyBack || w.backOnline;
    // The loop accepts rivals that end offline, so at least one return is asked for here.
    EXPECT_TRUE(anyBack);
}

TEST_F(RivalsTest, TheBotCarDropsToThePlayersLevelsOrOneBelowAndNeverRises) {
    Boot(false);
    auto* bot = Object("BotCar")->GetComponent<BotCar>();
    // The bot starts above the player's 3, so it has to drop, and either 3 or 2 is a valid result.
    bot->nitroLevel = 4;
    bot->rollerLevel = 4;
    Car()->SetNitroLevel(3);
    Car()->SetRollerLevel(3);
    app().RunFor(BotCar::kLevelsSeconds);
    EXPECT_GE(bot->nitroLevel, 2);
    EXPECT_LE(bot->nitroLevel, 3);
    EXPECT_GE(bot->rollerLevel, 2);
    EXPECT_LE(bot->rollerLevel, 3);
    // Lists the indexes of the models that are switched on. Comparing the list with a vector
    // holding just the level demands one visible model at that index: for level 2 the list must be
    // {2}, and {2, 3} or an empty list fails.
    auto shown = [](const ModelList& models) {
        std::vector<int> out;
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (models[i]->activeSelf()) out.push_back(static_cast<int>(i));
        }
        return out;
    };
    EXPECT_EQ(shown(bot->nitros), std::vector<int>{bot->nitroLevel});
    EXPECT_EQ(shown(bot->rollers), std::vector<int>{bot->rollerLevel});

    const int nitro = bot->nitroLevel;
    // The player now outranks the bot, and four more level periods pass in which the bot must not
    // climb after it.
    Car()->SetNitroLevel(4);
    app().RunFor(4 * BotCar::kLevelsSeconds);
    EXPECT_LE(bot->nitroLevel, nitro);
    EXPECT_TRUE(Object("BotRope")->activeSelf());
    // It trails the player's car within its stretch of the track.
    const float z = LocalZ("BotCar");
    EXPECT_GE(z, bot->minZ);
    EXPECT_LE(z, bot->maxZ);
    EXPECT_LT(std::abs(z - LocalZ("Car1")), 8.0f);
}

TEST_F(RivalsTest, TheMarkerStaysUntilTheCarPassesItThenRidesAheadAndTheBestIsKept) {
    // A best distance from an earlier run: the marker waits there.
    {
        Boot(true);
        // Saved while a session is up. That session ends before the next Boot, so the marker has
        // to take its place from the stored value.
        PlayerPrefs::SetFloat("highScore", 12);
        session_.reset();
    }
    Boot(true);
    auto* line = Object("HighScoreLine")->GetComponent<HighScoreLine>();
    const float length = line->carlenght;
    // The marker stands one car length beyond the stored best, since the best is compared with the
    // car's front and not with its origin.
    EXPECT_FLOAT_EQ(LocalZ("HighScoreLine"), 12 + length);
    app().RunFor(1);
    EXPECT_FLOAT_EQ(LocalZ("HighScoreLine"), 12 + length);  // the car, at 0, is behind it
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("highScore", 0), 12);

    Object("Car1")->transform()->SetLocalPosition({0, 0, 10});  // past it: 10 + length > 12
    app().RunFrames(2);
    // The new best is the car's front, 10 + length, and the marker rides one more length ahead.
    // With a length of 4 the front is at 14, which beats 12, and the marker goes to 18.
    EXPECT_FLOAT_EQ(LocalZ("HighScoreLine"), 10 + 2 * length);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("highScore", 0), 10 + length);

    session_.reset();
    Boot(true);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("highScore", 0), 10 + length);
    EXPECT_FLOAT_EQ(LocalZ("HighScoreLine"), 10 + 2 * length);
}

TEST_F(RivalsTest, TheRopesTurnTheRollerAndScrollWithTheDistanceTheirCarHasGone) {
    Boot(false);
    auto* rope = Object("Car1")->GetComponent<FakeRope>();
    ASSERT_NE(rope, nullptr);
    Object("Car1")->transform()->SetLocalPosition({0, 0, 1.25f});
    app().RunFrames(1);
    EXPECT_NEAR(Object("RollerSpin")->transform()->localEulerAngles().x, rope->rotateSens * 1.25f, 1e-2f);
    const auto offset = Object("FakeRope")->GetComponent<engine::MeshRenderer>()->GetTextureOffset("_MainTex");
    EXPECT_FLOAT_EQ(offset.x, 0);
    EXPECT_FLOAT_EQ(offset.y, 1.25f * rope->tilingSens);

    // The bot's follows the bot, whose rope shows from the start.
    auto* botRope = Object("BotCar")->GetComponent<FakeRopeBot>();
    ASSERT_NE(botRope, nullptr);
    EXPECT_TRUE(Shown("BotRope"));
    // No frame runs between this reading and the texture offset below, so both belong to the same
    // moment even though the bot moves.
    const float botZ = LocalZ("BotCar");
    EXPECT_FLOAT_EQ(Object("BotRope")->GetComponent<engine::MeshRenderer>()->GetTextureOffset("_MainTex").y,
                    botZ * botRope->tilingSens);
}

// The automatic player's first level, with the company on or off: the game's draws and
// so its money come out the same. Both runs have the sample's ads, which the bot meets
// alike.
TEST(RivalsPlay, ALevelPlayedWithRivalsOnEndsWithTheSameMoneyAsWithThemOff) {
    testsupport::TempDir configs{"rivals-configs"};
    const std::filesystem::path companyOff = configs / "off.json";
    {
        nlohmann::json sample = nlohmann::json::parse(std::ifstream(SampleRemoteConfig()));
        auto& keys = sample["data"]["keys"];
        auto& values = sample["data"]["values"];
        // The keys and values are parallel arrays, so a switch is turned off by changing the value
        // at its key's index. The other entries stay as they are, which keeps the two
        // configurations equal in everything else.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == "competition_enabled" || keys[i] == "is_highscore_line_enabled") values[i] = "false";
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a run reads it.
        std::ofstream(companyOff) << sample.dump();
    }
    // Plays one whole run and returns its money and its printed output. The SDK state and the data
    // folder are fresh for each call, so the second run cannot start with the money of the first.
    auto play = [&](bool rivalsOn) {
        testsupport::ScopedSdkReset sdk;
        testsupport::TempDir data{"rivals-play"};
        front::HeadlessOptions options;
        options.boot = {front::GameSession::DefaultAssetsDir(), data.path(), 7};
        options.boot.remoteConfigFile = rivalsOn ? SampleRemoteConfig() : companyOff;
        options.bot = true;
        options.untilLevel = 1;
        std::pair<float, std::string> result{0, ""};
        std::ostringstream out, err;
        front::HeadlessDriver driver(options, out, err);
        driver.onBoot = [&](front::GameSession& session) {
            session.app().AddHook(engine::FramePhase::LateUpdate, [&] {
                // Copied on each frame, so the value of the last frame is still at hand once the
                // driver has returned.
                result.first = PlayerPrefs::GetFloat("money", 0);
                if (rivalsOn && Object("FakePlayer1") != nullptr) {
                    // The rival has to be visible only in Level1; in another scene the second half
                    // of the condition lets it pass.
                    EXPECT_TRUE(Shown("FakePlayer1") || SceneManager::Instance().activeSceneName() != "Level1");
                }
            });
        };
        EXPECT_EQ(driver.Run(), 0) << err.str();
        result.second = out.str();
        return result;
    };
    const auto off = play(false);
    const auto on = play(true);
    // Two runs that earned nothing would also be equal, so the money must be above zero for the
    // comparison to mean something.
    EXPECT_GT(off.first, 0);
    EXPECT_EQ(on.first, off.first);
    EXPECT_EQ(on.second, off.second);  // the completion line with its simulated time
}

}  // namespace
