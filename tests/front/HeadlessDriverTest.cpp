/*
 * Runs the headless driver inside the test process and judges it by its exit code, its two output
 * streams and the files it leaves. Most driver tests use a fixture that writes a one-scene game to
 * a temporary directory, so a script can press a button without the real assets; the trace test
 * plays the real ones. Text scripts pass through ParseInputScript, which is also tested alone for
 * its commands and its error messages. The driver's store is opened again after a run to see what
 * was kept.
 */
#include "front/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/MetaDataKeys.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using namespace front;

namespace {

// Counts its launches in stored preferences and its button presses in memory.
struct LaunchCounter : engine::Component {
    // Static, so it outlives the component and the scene: presses from before and after a relaunch
    // add up, while the launches have to come back from the store.
    static inline int presses = 0;
    void Start() override { engine::PlayerPrefs::SetInt("launches", engine::PlayerPrefs::GetInt("launches") + 1); }
};

// Builds a game of one scene with a launch counter and a button named Go. Assets and data have
// separate directories, so a test can replace the scene or empty the data without touching the
// other.
class HeadlessDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ComponentRegistry::Instance().Register<LaunchCounter>("LaunchCounter");
        // The counter is shared by the whole process, so each test has to start it from zero.
        LaunchCounter::presses = 0;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a driver reads it.
        std::ofstream(assets.path() / "build.json") << R"({"scenes": ["only.json"]})";
        std::ofstream(assets.path() / "only.json") << R"({"objects": [
            {"name": "Counter", "components": [{"type": "LaunchCounter"}]},
            {"name": "Go", "ui": {"kind": "button", "rect": [0, 0, 100, 100]}}]})";
        options.boot.assetsDir = assets.path();
        options.boot.dataDir = data.path();
    }
    // Writes the script to a file, runs it in a new driver and returns the exit code. `out` and
    // `err` keep growing from call to call, so a test that runs more than once clears them in
    // between.
    int Run(const std::string& script) {
        std::ofstream(assets.path() / "script.txt") << script;
        options.scriptFile = assets.path() / "script.txt";
        HeadlessDriver driver(options, out, err);
        // A relaunch loads the scene anew and with it a new button, so the listener has to be
        // added at each boot. Any scene used with Run() needs an object "Go" with a button, as the
        // result is used unchecked.
        driver.onBoot = [](GameSession&) {
            auto* button = engine::SceneManager::Instance().Find("Go")->GetComponent<engine::Button>();
            button->onClick.AddListener([] { ++LaunchCounter::presses; });
        };
        return driver.Run();
    }
    testsupport::TempDir assets{"assets"};
    testsupport::TempDir data{"data"};
    HeadlessOptions options;
    std::ostringstream out, err;
};

}  // namespace

TEST_F(HeadlessDriverTest, ARelaunchKeepsWhatTheFirstRunStored) {
    // One press falls on each side of the relaunch, so two presses and two launches are expected.
    ASSERT_EQ(Run("wait 1\npress Go\nrelaunch\npress Go\nwait 0.5\n"), 0) << err.str();
    EXPECT_EQ(LaunchCounter::presses, 2);
    EXPECT_NE(out.str().find("2 launches"), std::string::npos) << out.str();
    engine::PlayerPrefs::Open(data.path() / "prefs.db");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("launches"), 2);
    engine::PlayerPrefs::Close();
}

TEST(InputScript, ParsesEveryCommandAndNamesTheFirstBadLine) {
    // Eight lines give seven commands, since the blank one yields none and the comment is cut from
    // the first. A drag may end at a named object (index 2) or at a point (index 3).
    auto ok = ParseInputScript("tap 10 20 # a comment\n\npress Buy\ndrag Item to Car\ndrag Item to 5 6\nwait 2.5\nrelaunch\nquit\n");
    ASSERT_FALSE(ok.error) << *ok.error;
    ASSERT_EQ(ok.commands.size(), 7u);
    EXPECT_EQ(ok.commands[0].kind, ScriptCommand::Kind::Tap);
    EXPECT_EQ(ok.commands[0].y, 20.0f);
    EXPECT_EQ(ok.commands[2].targetObject, "Car");
    EXPECT_EQ(ok.commands[3].x, 5.0f);
    EXPECT_EQ(ok.commands[4].seconds, 2.5);

    // Each expected text is only the beginning of the message. 10000001 is one past the longest
    // wait allowed, and "nan" is refused although it can be read as a float.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"tap 1", "line 1: expected 'tap X Y'"},
        {"wait 1\nwait -2", "line 2: expected 'wait SECONDS'"},
        {"drag A B", "line 1: expected 'drag OBJECT to OBJECT'"},
        {"jump", "line 1: unknown command"},
        {"tap 1 nan", "line 1: expected 'tap X Y'"},
        {"wait 10000001", "line 1: expected 'wait SECONDS' with SECONDS from 0 to 10000000"},
        {"background 1e9", "line 1: expected 'background SECONDS'"},
    };
    for (const auto& [text, expected] : bad) {
        auto r = ParseInputScript(text);
        ASSERT_TRUE(r.error) << text;
        EXPECT_EQ(r.error->rfind(expected, 0), 0u) << *r.error;
    }
}

TEST_F(HeadlessDriverTest, ABadScriptIsAUsageErrorThatNamesTheLine) {
    EXPECT_EQ(Run("wait 1\nfly away\n"), 2);
    EXPECT_NE(err.str().find("line 2: unknown command"), std::string::npos) << err.str();
}

TEST(HeadlessTrace, TheMusicStartsAfterTheBootSceneAndEffectsFollowPlay) {
    testsupport::TempDir data{"trace-sounds"};
    HeadlessOptions options;
    options.boot = {GameSession::DefaultAssetsDir(), data.path(), 1};
    options.trace = true;
    std::ostringstream out, err;
    HeadlessDriver driver(options, out, err);
    // Past the studio logo (1 s) and the splash screen (1.5 s).
    const auto script = ParseInputScript("wait 2.6\npress BuyButton\nwait 0.5\n");
    ASSERT_FALSE(script.error) << *script.error;
    ASSERT_EQ(driver.Run(script.commands), 0) << err.str();
    const std::string trace = out.str();
    const auto boot = trace.find("scene quorvane_scene (0)");
    const auto music = trace.find("sound play background_music (loop)");
    const auto level = trace.find("scene Level1 (3)");
    const auto click = trace.find("sound one-shot button_click");
    ASSERT_NE(music, std::string::npos) << trace;
    // npos is the largest value, so a missing click would pass the comparison with `level` below
    // unless it is ruled out here.
    ASSERT_NE(click, std::string::npos) << trace;
    EXPECT_LT(boot, music);
    EXPECT_LT(music, level);
    EXPECT_LT(level, click);
}

TEST_F(HeadlessDriverTest, BackgroundStartsANewSessionOnlyAfterALongAbsenceAndAwayTimeIsNotPlayTime) {
    // Replaces the scene from SetUp with one that holds the SDK core. The button stays because the
    // boot hook in Run() looks it up.
    std::ofstream(assets.path() / "only.json") << R"({"objects": [
        {"name": "SDK", "components": [{"type": "QuorvaneCore"}]},
        {"name": "Go", "ui": {"kind": "button", "rect": [0, 0, 100, 100]}}]})";
    struct Case {
        const char* script;
        int sessions;
    };
    // Ten seconds away continue the session and 400 start a second one, so the limit lies between
    // them.
    for (const Case& c : {Case{"wait 1\nbackground 10\nwait 1\n", 1}, Case{"wait 1\nbackground 400\nwait 1\n", 2}}) {
        SCOPED_TRACE(c.script);
        testsupport::ScopedSdkReset fresh;  // a new process: no SDK singletons yet
        // Without this the second case would count on from the session the first one stored.
        std::filesystem::remove_all(data.path());
        std::filesystem::create_directories(data.path());
        ASSERT_EQ(Run(c.script), 0) << err.str();
        engine::PlayerPrefs::Open(data.path() / "prefs.db");
        EXPECT_EQ(engine::PlayerPrefs::GetInt(MetaDataKeys::KeyTotalSessionCount), c.sessions);
        engine::PlayerPrefs::Close();
        std::ifstream in(data.path() / QuorvaneCore::TimeSpendFileName);
        // Stays -1 when the file is missing or empty, which fails the lower bound below.
        long long spent = -1;
        in >> spent;
        // Two waits of one second make 2000 ms of play. With the absence counted, the cases would
        // come to about 12000 and 402000.
        EXPECT_GE(spent, 2000);
        EXPECT_LT(spent, 3000) << "the time away is not play";
    }
}

TEST(InputScript, ABadLineIsSaidBackShortAndPrintable) {
    const std::string line = "jump \x1b[2J\x01" + std::string(300, 'z');
    const auto r = ParseInputScript(line);
    ASSERT_TRUE(r.error);
    // The quoted line is cut after 200 of its own characters, before escaping. "jump ", the escape
    // byte, "[2J" and the last control byte make 10, which leaves 190 of the 300 z.
    const std::string expected = "line 1: unknown command: 'jump \\x1b[2J\\x01" + std::string(200 - 10, 'z') + "...'";
    EXPECT_EQ(*r.error, expected);
}

TEST_F(HeadlessDriverTest, ScriptMendsADirectoryIsRefusedSecondsCapTheRunAndADisabledPressIsSaid) {
    options.scriptFile = assets.path();
    {
        // The driver is made by hand because Run() would put its own script file in place of the
        // directory.
        HeadlessDriver driver(options, out, err);
        EXPECT_EQ(driver.Run(), 2);
    }
    EXPECT_NE(err.str().find("is a directory"), std::string::npos) << err.str();

    // --seconds ends a longer script at its time.
    err.str("");
    out.str("");
    options.seconds = 2;
    ASSERT_EQ(Run("wait 5\npress Go\n"), 0) << err.str();
    // The cap of 2 seconds falls inside the wait of 5, so the press is never reached, and the run
    // still counts as a success.
    EXPECT_EQ(LaunchCounter::presses, 0);
    EXPECT_NE(out.str().find("headless run: 2.00 s simulated"), std::string::npos) << out.str();

    // A press on a button that is not interactable says why nothing happened.
    err.str("");
    options.seconds = 0;
    std::ofstream(assets.path() / "script.txt") << "press Go\n";
    options.scriptFile = assets.path() / "script.txt";
    HeadlessDriver driver(options, out, err);
    // This hook takes the place of the one in Run(), which is why the driver is again made by
    // hand. A press on the disabled button is reported on `err` but leaves the exit code at 0.
    driver.onBoot = [](GameSession&) {
        engine::SceneManager::Instance().Find("Go")->GetComponent<engine::Button>()->interactable = false;
    };
    ASSERT_EQ(driver.Run(), 0);
    EXPECT_NE(err.str().find("script line 1: 'Go' is disabled"), std::string::npos) << err.str();
}
