/*
 * Checks how the data directory is chosen and when it is created. The choice depends on a static
 * override, a static application name and two environment variables, so the tests set these for a
 * limited scope and put them back. Paths lie under a temporary directory, which keeps the real
 * home untouched.
 */
#include "engine/DataPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using engine::DataPath;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string before the change below, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        Apply(value);
    }
    // A variable that was not set before is unset again, not left as an empty string.
    ~EnvVar() { Apply(old_); }
    // A copy would restore the old value a second time, possibly over a newer one.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Not owned: the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override { DataPath::SetApplicationName("prefs-app"); }
    void TearDown() override {
        // An empty override clears it, so later tests go back to the normal rule.
        DataPath::SetOverride({});
        DataPath::SetApplicationName("carmerge");
    }
    TempDir dir_{"datapath"};
};

TEST_F(DataPathTest, OverrideThenXdgDataHomeThenHome) {
    const std::string home = (dir_ / "home").string();
    const std::string xdg = (dir_ / "xdg").string();
    const std::string over = (dir_ / "over").string();
    struct Case {
        const char* name;
        std::optional<std::string> override;
        std::optional<std::string> xdgDataHome;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"override wins", over, xdg, over},
        {"xdg data home", std::nullopt, xdg, fs::path(xdg) / "prefs-app"},
        {"xdg unset", std::nullopt, std::nullopt, fs::path(home) / ".local/share/prefs-app"},
        {"xdg empty", std::nullopt, std::string(), fs::path(home) / ".local/share/prefs-app"},
        {"xdg relative is ignored", std::nullopt, std::string("relative/data"), fs::path(home) / ".local/share/prefs-app"},
        {"empty override returns to the rule", std::string(), xdg, fs::path(xdg) / "prefs-app"},
    };
    // Stays in place for the whole loop, while the XDG variable is set and restored for each row.
    EnvVar homeVar("HOME", home);
    for (const Case& c : cases) {
        EnvVar xdgVar("XDG_DATA_HOME", c.xdgDataHome);
        // A row without an override passes an empty path, which also clears the one left by the
        // row before. An override is used as it is, with no application name added.
        DataPath::SetOverride(c.override.value_or(""));
        EXPECT_EQ(DataPath::Resolve(), c.expected) << c.name;
    }
}

TEST_F(DataPathTest, DirectoryIsCreatedOnFirstUseOnly) {
    // Two missing levels above the application's directory, so creating it must create the parents
    // too.
    EnvVar xdgVar("XDG_DATA_HOME", (dir_ / "deep" / "er").string());
    const fs::path expected = dir_ / "deep" / "er" / "prefs-app";
    EXPECT_EQ(DataPath::Resolve(), expected);
    EXPECT_FALSE(fs::exists(dir_ / "deep"));  // resolving touches nothing

    EXPECT_EQ(DataPath::PersistentDataPath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(DataPath::PersistentDataPath(), expected);  // an existing directory is fine

    std::ofstream(dir_ / "a-file") << "in the way";
    // A path below a regular file cannot become a directory. Resolving would still work, but the
    // call that creates it must report the failure.
    DataPath::SetOverride(dir_ / "a-file" / "data");
    EXPECT_THROW(DataPath::PersistentDataPath(), fs::filesystem_error);
}

}  // namespace
