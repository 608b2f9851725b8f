// The audio manager: its one kept instance, the music that starts when the SDK's boot
// scene unloads, the in-game sound setting, a missing or faulty configuration, and
// the game's calls that play its effects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EconomyFixture.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/Audio/AudioConfig.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/GameComponents.h"
#include "engine/AudioSource.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::AudioEvent;
using engine::AudioLog;
using engine::LogType;
using engine::SceneManager;
using nlohmann::json;
using Kind = engine::AudioEvent::Kind;

namespace {

namespace fs = std::filesystem;

// Checks what the audio manager plays by reading the engine's AudioLog, where music appears as
// Play and Stop events and effects as PlayOneShot events. The first fixture steps through small
// scenes written to a temporary folder, the start-up case runs whole game sessions, and the last
// fixture taps and drags in the economy's level. All of them touch process-wide state, such as the
// scene manager, the log, the resources folder and AudioManager::Instance, so they reset or
// restore it around each case. Order matters in the set-ups: the configuration and its folder come
// first, then the manager, then the first scene.
constexpr const char* kConfig = R"({"SfxVolume": 0.5, "MusicVolume": 0.25, "BackgroundMusic": "music",
  "ButtonClickSound": "click", "UpgradeSound": "up", "ItemUpgradeSound": "itemUp", "LevelCompletedSound": "done"})";
// Matched against the logged text, so a change to the manager's wording, dash included, has to be
// made here too.
constexpr const char* kMissingWarning = "[AudioManager] No AudioConfig found at Resources/AudioConfig — audio disabled.";

// Returns copies in the order they were recorded, so the result stays valid after the log is
// cleared.
std::vector<AudioEvent> EventsOf(Kind kind) {
    std::vector<AudioEvent> out;
    for (const AudioEvent& e : AudioLog::Events()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

// Keeps only the clip names in playing order, so one comparison checks which effects sounded, how
// often and in what order.
std::vector<std::string> OneShots() {
    std::vector<std::string> out;
    for (const AudioEvent& e : EventsOf(Kind::PlayOneShot)) out.push_back(e.clip);
    return out;
}

// Points the resources at a folder for the scope and puts the previous one back.
class ScopedResources {
public:
    // The old folder is read in the initialiser, before the body replaces it. Creating the
    // directory does nothing if it is already there, which lets this wrap an existing folder too.
    explicit ScopedResources(const fs::path& dir) : previous_(engine::Resources::ResourcesDirectory()) {
        fs::create_directories(dir);
        engine::Resources::SetResourcesDirectory(dir);
    }
    ~ScopedResources() { engine::Resources::SetResourcesDirectory(previous_); }
    // A copy would put the old folder back a second time, at the end of its own life.
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

private:
    fs::path previous_;
};

// Three scenes: 0 the SDK's boot scene "quorvane_scene", 1 "Level", 2 "Level2". The
// manager is made before the first scene, as the start-up does.
class AudioManagerTest : public ::testing::Test {
protected:
    // Component types are registered before any scene loads, because scene files name them by
    // string. WriteScenes comes after the scene manager's reset, which would otherwise act on the
    // new build list.
    void SetUp() override {
        SceneManager::Instance().ResetForTests();
        engine::PlayerPrefs::DeleteAll();
        AudioLog::ResetForTests();
        runtime_ = std::make_unique<engine::Runtime>(clock_);
        RegisterGameComponents(engine::ComponentRegistry::Instance());
        WriteScenes();
    }
    // The runtime goes first, so that whatever its shutdown logs or stores is wiped by the two
    // lines after it.
    void TearDown() override {
        runtime_.reset();
        AudioLog::ResetForTests();
        engine::PlayerPrefs::DeleteAll();
    }

    void WriteConfig(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the cache is cleared and the asset can be read again.
        std::ofstream(dir_ / "resources" / "AudioConfig.json") << text;
        engine::Resources::ClearCache();
    }
    // Can be called again before Boot to put objects into "Level": it rewrites the three files and
    // replaces the build list.
    void WriteScenes(const json& levelObjects = json::array()) {
        const std::vector<std::pair<std::string, json>> scenes = {
            {"quorvane_scene", json::array()}, {"Level", levelObjects}, {"Level2", json::array()}};
        std::vector<engine::SceneInfo> build;
        for (const auto& [name, objects] : scenes) {
            const fs::path file = dir_ / (name + ".json");
            std::ofstream(file) << json{{"objects", objects}}.dump();
            // The size is read before the push, so the scenes get the indices 0, 1 and 2 in list
            // order.
            build.push_back({name, file, static_cast<int>(build.size())});
        }
        SceneManager::Instance().SetBuild(build);
    }
    // The manager first, then the scene, then a frame.
    void Boot(int firstScene = 0) {
        AudioManager::CreateBeforeFirstScene();
        ASSERT_TRUE(SceneManager::Instance().LoadSceneImmediate(firstScene));
        Frames(1);
    }
    // Boot loads at once, while this requests the load and gives it two frames to be carried out.
    // A failed ASSERT leaves only this helper, so the calling case runs on with the failure
    // recorded.
    void Go(int scene) {
        ASSERT_TRUE(SceneManager::Instance().LoadScene(scene));
        Frames(2);
    }
    void Frames(int n) { runtime_->app().RunFrames(n); }
    // Counts starts rather than sources now playing, so a restart of the music shows up as a
    // second play.
    static std::size_t MusicPlays() { return EventsOf(Kind::Play).size(); }

    // Members are destroyed in reverse order, which this order relies on: the runtime goes before
    // the clock it refers to, and the resources folder is put back before dir_ goes.
    testsupport::ScopedSdkReset sdk_;
    testsupport::TempDir dir_{"audio"};
    ScopedResources resources_{dir_ / "resources"};
    testsupport::ConsoleCapture console_;
    engine::VirtualClock clock_;
    std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace

TEST_F(AudioManagerTest, TheMusicStartsOnceWhenTheBootSceneUnloadsAndTheManagerIsKept) {
    WriteConfig(kConfig);
    // The visits run 1, 2, 0, 1, 0, 2. Leaving 1 and 2 starts nothing, leaving 0 for the first
    // time starts the music, and leaving 0 again changes nothing.
    Boot(1);  // "Level" first: no boot scene has gone yet
    AudioManager* manager = AudioManager::Instance;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->gameObject()->name(), "AudioManager");

    Go(2);  // "Level" unloads
    Go(0);  // "Level2" unloads
    EXPECT_EQ(MusicPlays(), 0u);
    EXPECT_FALSE(manager->m_MusicStarted);

    Go(1);  // the boot scene unloads
    // An ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(MusicPlays(), 1u);
    const AudioEvent music = EventsOf(Kind::Play).front();
    EXPECT_EQ(music.clip, "music");
    EXPECT_TRUE(music.loop);
    EXPECT_FLOAT_EQ(music.volume, 0.25f);
    EXPECT_EQ(music.objectName, "AudioManager");
    EXPECT_TRUE(manager->m_MusicSource->isPlaying());
    EXPECT_EQ(manager->m_MusicSource->spatialBlend, 0.0f);

    Go(0);
    Go(2);  // the boot scene unloads again: the music is not restarted
    EXPECT_EQ(MusicPlays(), 1u);
    EXPECT_TRUE(EventsOf(Kind::Stop).empty());
    // The same pointer after five scene changes shows that the manager was carried across them and
    // not made anew.
    EXPECT_EQ(AudioManager::Instance, manager);
    EXPECT_EQ(SceneManager::Instance().Find("AudioManager"), manager->gameObject());
    EXPECT_EQ(SceneManager::Instance().FindObjectsOfType<AudioManager>().size(), 1u);
    EXPECT_EQ(console_.Count(LogType::Warning), 0u);
}

TEST_F(AudioManagerTest, WithSoundOffAtStartNothingPlaysUntilTheSettingTurnsItOn) {
    WriteConfig(kConfig);
    // Switched off before Boot, so the setting is already off when the boot scene unloads and the
    // music would start.
    Quorvane::SetInGameSoundEnabled(false);
    Boot();
    Go(1);
    AudioManager* manager = AudioManager::Instance;
    ASSERT_NE(manager, nullptr);
    manager->PlayButtonClicked();
    manager->PlaySfx("click");
    manager->ApplySoundSetting();
    EXPECT_EQ(AudioLog::playCount(), 0u);
    EXPECT_TRUE(manager->m_MusicStarted);  // its one chance has passed

    Quorvane::SetInGameSoundEnabled(true);
    // With m_MusicStarted already true no later unload will start the music, so applying the
    // setting has to do it.
    manager->ApplySoundSetting();
    ASSERT_EQ(MusicPlays(), 1u);
    EXPECT_EQ(EventsOf(Kind::Play).front().clip, "music");
    manager->ApplySoundSetting();  // already playing: not restarted
    manager->PlayUpgrade();
    EXPECT_EQ(MusicPlays(), 1u);
    EXPECT_EQ(OneShots(), std::vector<std::string>{"up"});

    Quorvane::SetInGameSoundEnabled(false);
    manager->ApplySoundSetting();
    EXPECT_EQ(EventsOf(Kind::Stop).size(), 1u);
    EXPECT_FALSE(manager->m_MusicSource->isPlaying());
    manager->PlayUpgrade();
    // The log is not cleared in this case: the one entry is the "up" from before the sound was
    // turned off.
    EXPECT_EQ(OneShots().size(), 1u);
}

TEST_F(AudioManagerTest, ASecondManagerPlacedInASceneRemovesItself) {
    WriteConfig(kConfig);
    // Replaces the empty "Level" from SetUp. "Other" is there to show that only the extra
    // manager's object goes, not its neighbours in the scene.
    WriteScenes({{{"name", "ExtraAudio"}, {"components", {{{"type", "AudioManager"}}}}},
                 {{"name", "Other"}}});
    Boot();
    AudioManager* first = AudioManager::Instance;
    Go(1);
    auto& scenes = SceneManager::Instance();
    EXPECT_EQ(scenes.Find("ExtraAudio"), nullptr);
    EXPECT_NE(scenes.Find("Other"), nullptr);
    EXPECT_EQ(AudioManager::Instance, first);
    EXPECT_EQ(scenes.FindObjectsOfType<AudioManager>(true).size(), 1u);
    // The two sources are the kept manager's, one for music and one for effects. A third would
    // mean the copy had set up its own before it went.
    EXPECT_EQ(scenes.FindObjectsOfType<engine::AudioSource>(true).size(), 2u);
    EXPECT_EQ(MusicPlays(), 1u);  // the copy never listened for the boot scene

    Go(0);
    Go(1);  // a copy in every visit of the level: still just the one
    EXPECT_EQ(AudioManager::Instance, first);
    EXPECT_EQ(scenes.FindObjectsOfType<AudioManager>(true).size(), 1u);
}

TEST_F(AudioManagerTest, WithoutAUsableConfigurationOneWarningAndEveryPlayIsSilent) {
    struct Case {
        std::string what;
        std::optional<std::string> file;  // none: no asset at all
        std::size_t warnings;             // the manager's, plus one naming the fault
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 1},
        {"not JSON", "{\"SfxVolume\": ", 2},
        {"not an object", "[0.3, 0.3]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes each row a fresh case inside one test. The fixture's members live on through
        // TearDown and SetUp, so the console and the configuration file of the row before have to
        // be cleared by hand.
        TearDown();
        SetUp();
        console_.Clear();
        // With an error code the removal reports a failure instead of throwing; on the first pass
        // there is no file to remove.
        std::error_code ec;
        fs::remove(dir_ / "resources" / "AudioConfig.json", ec);
        if (c.file) WriteConfig(*c.file);
        // Needed for the row without a file, where WriteConfig and its own cache clearing are
        // skipped.
        engine::Resources::ClearCache();

        Boot();
        AudioManager* manager = AudioManager::Instance;
        ASSERT_NE(manager, nullptr);
        Go(1);
        manager->PlayMusic();
        manager->ApplySoundSetting();
        manager->PlaySfx("click");
        manager->PlayButtonClicked();
        manager->PlayUpgrade();
        manager->PlayItemUpgrade();
        manager->PlayLevelCompleted();
        // Leaves the boot scene a second time, so the music's trigger is tried again without a
        // configuration.
        Go(0);
        Go(1);
        EXPECT_EQ(AudioLog::playCount(), 0u);
        // Stricter than a play count of 0: not even a Stop may be logged.
        EXPECT_TRUE(AudioLog::Events().empty());
        // One warning for the whole run, however many play calls were made above.
        EXPECT_EQ(console_.Count(LogType::Warning, kMissingWarning), 1u);
        EXPECT_EQ(console_.Count(LogType::Warning), c.warnings);
        EXPECT_EQ(console_.Count(LogType::Error), 0u);
    }
}

TEST_F(AudioManagerTest, EffectsAreOneShotsAtTheEffectsVolumeThatOverlapTheMusic) {
    // No level-completed clip in this configuration: that effect is skipped.
    WriteConfig(R"({"SfxVolume": 0.5, "BackgroundMusic": "music", "ButtonClickSound": "click",
                    "UpgradeSound": "up", "ItemUpgradeSound": "itemUp"})");
    Boot();
    Go(1);
    ASSERT_EQ(MusicPlays(), 1u);
    EXPECT_FLOAT_EQ(EventsOf(Kind::Play).front().volume, 0.3f);  // the default music volume
    AudioManager* manager = AudioManager::Instance;
    // An empty clip marks a call that must stay silent. "any" is not in the configuration and
    // still plays, since PlaySfx takes the clip's name directly.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { manager->PlayButtonClicked(); }, "click"},
        {[&] { manager->PlayUpgrade(); }, "up"},
        {[&] { manager->PlayItemUpgrade(); }, "itemUp"},
        {[&] { manager->PlaySfx("any"); }, "any"},
        {[&] { manager->PlayLevelCompleted(); }, ""},
        {[&] { manager->PlaySfx(""); }, ""},
    };
    for (const auto& [play, clip] : cases) {
        SCOPED_TRACE(clip);
        // Clearing empties only the record: the music goes on playing, as the check after the loop
        // confirms.
        AudioLog::Clear();
        play();
        play();  // at once again: both sound
        if (clip.empty()) {
            EXPECT_TRUE(OneShots().empty());
            continue;
        }
        ASSERT_EQ(OneShots(), (std::vector<std::string>{clip, clip}));
        const AudioEvent e = EventsOf(Kind::PlayOneShot).front();
        EXPECT_FLOAT_EQ(e.volume, 0.5f);
        // Effects use a source of their own, so an effect cannot cut off or replace the music
        // clip.
        EXPECT_NE(e.sourceId, manager->m_MusicSource->id());
    }
    EXPECT_TRUE(manager->m_MusicSource->isPlaying());
}

TEST(AudioConfigTest, ReadingIsLenientAndKeepsDefaults) {
    testsupport::ConsoleCapture console;
    struct Case {
        std::string json;
        float sfx, music;
        std::string click;
        std::size_t warnings;
    };
    // Numbers out of range are clamped without a warning, 2 to 1.0 and -1 to 0.0. A value of the
    // wrong type falls back to its default; in the last row three unusable values give two
    // warnings.
    const std::vector<Case> cases = {
        {R"({})", 0.3f, 0.3f, "", 0},
        {R"({"SfxVolume": 0.8, "ButtonClickSound": "click", "Unknown": 1})", 0.8f, 0.3f, "click", 0},
        {R"({"SfxVolume": 2, "MusicVolume": -1})", 1.0f, 0.0f, "", 0},
        {R"({"SfxVolume": "loud", "ButtonClickSound": 5, "MusicVolume": null})", 0.3f, 0.3f, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        console.Clear();
        const AudioConfig config = AudioConfig::FromJson(json::parse(c.json));
        EXPECT_FLOAT_EQ(config.SfxVolume, c.sfx);
        EXPECT_FLOAT_EQ(config.MusicVolume, c.music);
        EXPECT_EQ(config.ButtonClickSound, c.click);
        EXPECT_EQ(console.Count(LogType::Warning), c.warnings);
    }
}

// The shipped configuration names clips that are in the shipped sounds.
TEST(AudioConfigTest, TheGamesConfigurationNamesItsSoundFiles) {
    const fs::path assets = front::GameSession::DefaultAssetsDir();
    ScopedResources resources(assets / "resources");
    const auto config = AudioConfig::Load(AudioManager::ConfigResourcePath);
    // Checked before the loop takes the addresses of the configuration's members; config has to
    // outlive those pointers.
    ASSERT_NE(config, nullptr);
    for (const std::string* clip : {&config->BackgroundMusic, &config->ButtonClickSound, &config->UpgradeSound,
                                    &config->ItemUpgradeSound, &config->LevelCompletedSound}) {
        SCOPED_TRACE(*clip);
        ASSERT_FALSE(clip->empty());
        const fs::path file = assets / "sounds" / (*clip + ".wav");
        ASSERT_TRUE(fs::is_regular_file(file));
        std::ifstream in(file, std::ios::binary);
        // A WAV file starts with "RIFF" in bytes 0 to 3, a size in 4 to 7 and "WAVE" in 8 to 11.
        // The buffer starts zeroed, so a file that is too short fails the comparison instead of
        // showing leftover memory.
        char header[12] = {};
        in.read(header, sizeof header);
        EXPECT_EQ(std::string(header, 4), "RIFF");
        EXPECT_EQ(std::string(header + 8, 4), "WAVE");
        // The limit is 300 × 1024 = 307200 bytes for each clip.
        EXPECT_LT(fs::file_size(file), 300u * 1024u);
    }
}

// ---- start-up ----

namespace {

// Whether the audio manager existed when a component of the first scene woke.
bool g_managerSeenAtWake = false;
// Awake runs while the first scene is being loaded. Looking only after Boot could not tell whether
// the manager or the scene came first.
struct AudioProbe : engine::Component {
    void Awake() override { g_managerSeenAtWake = AudioManager::Instance != nullptr; }
};

}  // namespace

TEST(AudioStartUpTest, EachSessionMakesItsManagerBeforeTheFirstSceneAndDropsItAtShutdown) {
    testsupport::ScopedSdkReset sdk;
    testsupport::ScopedDataDir data;
    testsupport::ConsoleCapture console;
    testsupport::TempDir assets("audio-assets");
    fs::create_directories(assets / "scenes");
    fs::create_directories(assets / "resources");
    std::ofstream(assets / "build.json") << R"({"scenes": ["scenes/quorvane_scene.json", "scenes/Level.json"]})";
    std::ofstream(assets / "scenes" / "quorvane_scene.json")
        << R"({"objects": [{"name": "Probe", "components": [{"type": "AudioProbe"}]}]})";
    std::ofstream(assets / "scenes" / "Level.json") << R"({"objects": []})";
    std::ofstream(assets / "resources" / "AudioConfig.json") << kConfig;
    std::ofstream(assets / "settings.json") << "{}";
    // Kept by hand and put back at the end, as this case runs sessions with their own assets and
    // has no ScopedResources.
    const fs::path previousResources = engine::Resources::ResourcesDirectory();
    AudioLog::ResetForTests();

    AudioManager* previous = nullptr;
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        engine::VirtualClock clock;
        front::GameSession session(clock, front::BootOptions(assets.path(), data.path()));
        // Registered for each session, before Boot loads the scene file that names "AudioProbe".
        engine::ComponentRegistry::Instance().Register<AudioProbe>("AudioProbe");
        // Reset for each launch, so the second cannot pass on the value left by the first.
        g_managerSeenAtWake = false;
        ASSERT_TRUE(session.Boot());
        EXPECT_TRUE(g_managerSeenAtWake);
        ASSERT_NE(AudioManager::Instance, nullptr);
        EXPECT_NE(AudioManager::Instance, previous);
        previous = AudioManager::Instance;
        EXPECT_EQ(SceneManager::Instance().activeSceneName(), "quorvane_scene");
        SceneManager::Instance().LoadScene(1);
        session.app().RunFrames(2);
        // The log is reset at the end of each launch, so each session has to start the music
        // exactly once by itself.
        EXPECT_EQ(EventsOf(Kind::Play).size(), 1u);
        EXPECT_EQ(AudioManager::Instance, previous);
        session.Shutdown();
        EXPECT_EQ(AudioManager::Instance, nullptr);
        // The manager listens for unloading scenes. A listener left behind would be called in the
        // next session on a manager that no longer exists.
        EXPECT_TRUE(SceneManager::Instance().sceneUnloaded.Empty());
        AudioLog::ResetForTests();
    }
    EXPECT_EQ(console.Count(LogType::Warning, "AudioManager"), 0u);
    engine::Resources::SetResourcesDirectory(previousResources);
}

// ---- the game's calls ----

namespace {

// The economy's level scene with the audio manager made first, as the start-up does.
class GameSoundsTest : public cartest::EconomyTest {
protected:
    // The configuration is in place and the folder switched before the manager is made, so it
    // finds its clips. The economy's own set-up runs first, so its resets cannot undo this.
    void SetUp() override {
        EconomyTest::SetUp();
        std::ofstream(sounds_.path() / "AudioConfig.json") << kConfig;
        resources_ = std::make_unique<ScopedResources>(sounds_.path());
        AudioLog::ResetForTests();
        AudioManager::CreateBeforeFirstScene();
    }
    // The scene comes down while the sound folder is still in force; the log is cleared last, so
    // sounds from the teardown do not reach the next case.
    void TearDown() override {
        EconomyTest::TearDown();
        resources_.reset();
        AudioLog::ResetForTests();
    }
    void StartWithWheels(int filled) {
        for (int d = 1; d <= filled; ++d) StoreDock(d, 1, "wheel");
        engine::PlayerPrefs::SetInt("SpawnNumber", 5);
        json scene = cartest::BaseScene();
        cartest::AddEconomy(scene, 3);
        Start(scene);
        Frames(1);
    }

    testsupport::TempDir sounds_{"game-sounds"};
    // Held by pointer so that SetUp and TearDown choose when the folder is switched and put back,
    // instead of this happening when the fixture is built and destroyed.
    std::unique_ptr<ScopedResources> resources_;
};

}  // namespace

TEST_F(GameSoundsTest, ABuyClicksAMergePlaysTheItemUpgradeAndADropOnTheCarTheUpgrade) {
    engine::PlayerPrefs::SetFloat("money", 100000);
    StartWithWheels(1);
    TapUI("Buy");
    Frames(2);  // the new item starts
    EXPECT_EQ(OneShots(), std::vector<std::string>{"click"});

    // Cleared before each step, so every comparison sees only the sounds of its own action.
    AudioLog::Clear();
    Upgrader* a = ItemIn("Dock1");
    Upgrader* b = Items().back();
    ASSERT_NE(a, b);
    // The bought item may differ in type or level from the stored one, so both are made level-1
    // wheels to be sure that they can merge.
    for (Upgrader* item : {a, b}) {
        item->SetType(Upgrader::UpgraderType::wheel);
        item->level = 1;
        item->SetLevel(1);
    }
    Drag(ScreenOf(*a->gameObject()), ScreenOf(*b->gameObject()));
    RunFor(0.5);
    // Two level-1 items give one of level 2. The item dropped on is the one that remains, which is
    // why b is dragged to the car next.
    ASSERT_EQ(b->level, 2);
    EXPECT_EQ(OneShots(), std::vector<std::string>{"itemUp"});

    AudioLog::Clear();
    // The car's wheel starts at level 1, so the level-2 item is an improvement and the drop raises
    // it to 2.
    car()->SetWheelLevel(1);
    Drag(ScreenOf(*b->gameObject()), ScreenOf("Car1"));
    RunFor(0.5);
    ASSERT_EQ(car()->wheelLevel, 2);
    EXPECT_EQ(OneShots(), std::vector<std::string>{"up"});
}

TEST_F(GameSoundsTest, WithoutAManagerTheGameStillBuysAndMerges) {
    AudioManager* manager = AudioManager::Instance;
    ASSERT_NE(manager, nullptr);
    SceneManager::Instance().Destroy(manager->gameObject());
    // The destroy needs a frame to be carried out. After it Instance has to be null, not a stale
    // pointer, because that is how the game's calls can tell that there is no manager.
    Frames(1);
    ASSERT_EQ(AudioManager::Instance, nullptr);
    engine::PlayerPrefs::SetFloat("money", 100000);
    // No dock is filled, so the one item counted after the tap can only be the bought one.
    StartWithWheels(0);
    TapUI("Buy");
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_EQ(AudioLog::playCount(), 0u);
}
