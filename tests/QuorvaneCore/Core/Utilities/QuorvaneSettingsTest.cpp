/*
 * Tests the settings store, which is filled from JSON text or a file and then read through static
 * getters with a default for each call. A variable in the environment overrides the loaded value.
 * A load that fails leaves the earlier settings in force. The last test loads the project's own
 * settings file instead of one made up here.
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ConsoleCapture.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::LogType;

namespace {

struct SettingsTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    testsupport::TempDir dir{"settings"};
};

// Sets an environment variable for the scope.
struct ScopedEnv {
    std::string name;
    // The final 1 tells setenv to overwrite a value that is already there. The destructor removes
    // the variable rather than restoring an earlier value, so use this for names that are not set
    // beforehand.
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) { setenv(name.c_str(), value, 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

}  // namespace

TEST_F(SettingsTest, ValuesReadAsTextOrTypedWithDefaultsForWhatIsMissing) {
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(
        R"({"game_id": "g-1", "count": 12, "ratio": 0.5, "on": true, "word": "True", "list": [1, 2], "none": null})"));
    struct Case {
        const char* key;
        std::string text;
    };
    // Get returns each value as text: texts without quotes, numbers and booleans as written in
    // JSON, and a list as compact JSON. A null counts as missing, so "none" gives the default just
    // as "absent" does.
    const std::vector<Case> cases = {
        {"game_id", "g-1"}, {"count", "12"}, {"ratio", "0.5"}, {"on", "true"},
        {"list", "[1,2]"},  {"none", "def"}, {"absent", "def"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuorvaneSettings::Get(c.key, "def"), c.text) << c.key;
    EXPECT_EQ(QuorvaneSettings::GetInt("count", -1), 12);
    // 0.5 is not a whole number, so the default is returned instead of a rounded 0.
    EXPECT_EQ(QuorvaneSettings::GetInt("ratio", -1), -1);
    EXPECT_EQ(QuorvaneSettings::GetDouble("ratio", -1), 0.5);
    EXPECT_TRUE(QuorvaneSettings::GetBool("on", false));
    EXPECT_TRUE(QuorvaneSettings::GetBool("word", false));
    EXPECT_FALSE(QuorvaneSettings::GetBool("game_id", false));
    EXPECT_TRUE(QuorvaneSettings::Has("count"));
    EXPECT_FALSE(QuorvaneSettings::Has("none"));
}

TEST_F(SettingsTest, TheEnvironmentWinsOverTheFile) {
    // The name is the key in capitals behind a fixed prefix, with "-" and "." turned into "_":
    // "sdk-backend.url2" ends as SDK_BACKEND_URL2.
    EXPECT_EQ(QuorvaneSettings::EnvironmentName("game_secret"), "QUORVANE_GAME_SECRET");
    EXPECT_EQ(QuorvaneSettings::EnvironmentName("sdk-backend.url2"), "QUORVANE_SDK_BACKEND_URL2");
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"game_secret": "from-file"})"));
    {
        ScopedEnv env("QUORVANE_GAME_SECRET", "from-env");
        EXPECT_EQ(QuorvaneSettings::Get("game_secret", ""), "from-env");
    }
    // With the variable gone, the file's value shows again, so the environment is consulted at
    // each read and not copied in at load time.
    EXPECT_EQ(QuorvaneSettings::Get("game_secret", ""), "from-file");
}

TEST_F(SettingsTest, AFileThatCannotBeUsedLeavesTheSettingsAsTheyWere) {
    const std::string secret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::ofstream(dir / "good.json") << R"({"game_id": "good", "game_secret": ")" + secret + R"("})";
    // Complete except for the closing brace, so the parser fails after it has read the secret.
    // That makes it a good probe for an error message that quotes its input.
    std::ofstream(dir / "bad.json") << R"({"game_id": "bad", "game_secret": ")" + secret + R"(")";
    std::ofstream(dir / "list.json") << "[1]";
    ASSERT_TRUE(QuorvaneSettings::Load(dir / "good.json"));
    EXPECT_EQ(QuorvaneSettings::LoadedFile(), dir / "good.json");
    // One file is broken JSON, one is valid but not an object, and one does not exist. Each adds a
    // single error line, which gives the count of 3 below.
    for (const char* name : {"bad.json", "list.json", "missing.json"}) {
        EXPECT_FALSE(QuorvaneSettings::Load(dir / name)) << name;
        EXPECT_EQ(QuorvaneSettings::Get("game_id", ""), "good") << name;
    }
    EXPECT_EQ(console.Count(LogType::Error, "[QuorvaneSettings]"), 3u);
    // The refusal names the file, never its contents: they hold the secret.
    for (const auto& line : console.Lines()) EXPECT_EQ(line.text.find(secret), std::string::npos);
}

// The root is found from the path the compiler recorded for this source: the first parent_path
// drops the file name and the other four climb the folders. Moving this file to another depth
// means changing that count.
TEST(SettingsFile, TheShippedSettingsHoldTheKeysTheCoreReads) {
    testsupport::ScopedSdkReset reset;
    // This file sits four folders below the project root.
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path();
    ASSERT_TRUE(QuorvaneSettings::Load(root / QuorvaneSettings::DefaultPath));
    EXPECT_FALSE(QuorvaneSettings::Get("game_id", "").empty());
    EXPECT_EQ(QuorvaneSettings::Get("game_secret", "").size(), 64u);
    EXPECT_TRUE(QuorvaneSettings::Has("sdk_backend_url"));
    EXPECT_EQ(QuorvaneSettings::Get("sdk_backend_url", "x"), "");
}
