/*
 * Checks how asset names become files under the resources folder: which names are accepted, how a
 * name without extension finds its file, what is refused, and how long a loaded text is cached.
 * Each test gets a small folder tree in a temporary directory. The resources directory is a
 * process-wide setting, so the fixture saves it and puts it back.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Resources::ResourcesDirectory();
        std::filesystem::create_directories(root_.path() / "assets" / "resources" / "Sounds");
        Write("assets/resources/AudioConfig.json", R"({"SfxVolume": 0.5})");
        Write("assets/resources/Sounds/click.wav", "RIFF");
        Write("assets/resources/notes.txt", "hello");
        // Lies beside the resources folder, not in it, so it is a real target for the names and
        // the link that try to leave the folder.
        Write("assets/secret.json", "{}");
        Resources::SetAssetsRoot(root_.path() / "assets");
    }
    void TearDown() override { Resources::SetResourcesDirectory(previous_); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line runs. The folder must already exist, since a failed open goes unreported.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root_.path() / rel) << text; }

    testsupport::TempDir root_{"resources"};
    std::filesystem::path previous_;
};

}  // namespace

TEST_F(ResourcesTest, NamesAreCheckedBeforeAnyFileIsRead) {
    // The last name needs its explicit length of 12: built from the bare literal, the string would
    // stop at the null character and become the valid name "Audio".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"AudioConfig", true},
        {"Sounds/click", true},
        {"Sounds/click.wav", true},
        {"", false},
        {"/etc/passwd", false},
        {"../secret", false},
        {"Sounds/../../secret", false},
        {"Sounds/./click", false},
        {"Sounds//click", false},
        {"Sounds/", false},
        {"Sounds\\click", false},
        {"C:secret", false},
        {std::string("Audio\nConfig"), false},
        {std::string("Audio\0Config", 12), false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(Resources::IsValidName(name), valid) << "'" << name << "'";

    // Capturing starts after the loop, so the single warning belongs to the Load call.
    testsupport::ConsoleCapture console;
    EXPECT_EQ(Resources::Load("../secret"), nullptr);
    EXPECT_EQ(console.Count(LogType::Warning, "refused"), 1u);
}

TEST_F(ResourcesTest, LoadsByNameWithoutExtensionAndMissingIsNull) {
    const auto config = Resources::Load("AudioConfig");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->text, R"({"SfxVolume": 0.5})");
    EXPECT_EQ(Resources::LoadJson("AudioConfig")->at("SfxVolume"), 0.5);
    EXPECT_EQ(Resources::Load("notes")->text, "hello");
    EXPECT_EQ(Resources::Locate("Sounds/click")->filename(), "click.wav");
    EXPECT_EQ(Resources::LoadJson("notes"), std::nullopt) << "not JSON";

    // Starts after the lookups above, so silence is required just of the two that find no asset.
    testsupport::ConsoleCapture console;
    EXPECT_EQ(Resources::Load("Missing"), nullptr);
    EXPECT_EQ(Resources::Load("Sounds"), nullptr) << "a folder is not an asset";
    EXPECT_EQ(console.Lines().size(), 0u) << "a missing asset is not worth a line; callers decide";
}

TEST_F(ResourcesTest, ALinkOutOfTheFolderIsRefused) {
    // The name "Linked" is well formed and the link itself sits in the folder, so the refusal has
    // to come from where the link leads.
    std::filesystem::create_symlink(root_.path() / "assets" / "secret.json",
                                    root_.path() / "assets" / "resources" / "Linked.json");
    testsupport::ConsoleCapture console;
    EXPECT_EQ(Resources::Load("Linked"), nullptr);
    EXPECT_EQ(console.Count(LogType::Warning, "outside"), 1u);
}

TEST_F(ResourcesTest, TextsAreCachedUntilTheFolderChanges) {
    const auto first = Resources::Load("notes");
    // The file now differs from the cached text, so getting the first result again shows that it
    // was not read anew.
    Write("assets/resources/notes.txt", "changed");
    EXPECT_EQ(Resources::Load("notes"), first) << "cached";
    Resources::ClearCache();
    EXPECT_EQ(Resources::Load("notes")->text, "changed");
    // This folder has no notes file at its top level, so a result here could only be a leftover
    // from the old folder's cache.
    Resources::SetResourcesDirectory(root_.path());
    EXPECT_EQ(Resources::Load("notes"), nullptr) << "another folder, another set of assets";
}
