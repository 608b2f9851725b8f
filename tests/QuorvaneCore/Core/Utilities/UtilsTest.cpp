/*
 * Tests the file helpers, which work on plain names inside one data directory, and the clock
 * reading. Apart from results and file contents, most tests compare the exact log lines, so a
 * change of wording or call order in the helpers shows up here. Failures come back as an empty
 * result, a default or an error line, not as an exception. Expected files are written and read
 * with the fixture's own functions, which bypass the helpers and their logging.
 */
#include "QuorvaneCore/Core/Utilities/Utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using engine::LogType;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class UtilsTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the logger is created after the reset and is
    // not wiped by it. Debug level is needed because the tests read ordinary log lines from the
    // console.
    UtilsTest() { QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug); }

    std::string PathOf(const std::string& name) const { return (data.path() / name).string(); }
    // Binary mode here and in Slurp keeps line endings as they are; text mode on some platforms
    // would translate them and spoil the byte comparisons.
    void Write(const fs::path& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::ConsoleCapture console;
};

}  // namespace

TEST_F(UtilsTest, TimestampReadsTheEngineClock) {
    {
        engine::VirtualClock clock(1798761600000LL);
        engine::Application application(clock);
        // Advance takes seconds: 1.25 adds 1250 milliseconds to the starting value.
        clock.Advance(1.25);
        EXPECT_EQ(Utils::Timestamp(), 1798761601250LL);
    }
    EXPECT_GT(Utils::Timestamp(), 1700000000000LL);  // no main loop: the system clock
}

TEST_F(UtilsTest, SaveAndReadLogTheirExactLines) {
    Utils::SaveToFile("a.txt", "one\r\ntwo");
    EXPECT_EQ(Slurp(data.path() / "a.txt"), "one\r\ntwo");
    Utils::SaveToFile("a.txt", "three");  // replaces
    EXPECT_EQ(Utils::ReadFromFile("a.txt"), "three");
    EXPECT_EQ(Utils::ReadFromFile("none.txt"), std::nullopt);
    // These texts are compared exactly, including the missing spaces before "text:" and "path:".
    // Line breaks are shown escaped, so that each call stays on one line. A missing file is an
    // ordinary log line, not an error.
    EXPECT_EQ(console.Texts(LogType::Log),
              (Strings{"<SaveToFile> filename: a.txttext: one\\r\\ntwopath: " + PathOf("a.txt"),
                       "<SaveToFile> filename: a.txttext: threepath: " + PathOf("a.txt"),
                       "<ReadFromFile> filename: a.txt path: " + PathOf("a.txt"),
                       "<ReadFromFile> Read file 'a.txt'. Content preview: 'three'",
                       "<ReadFromFile> filename: none.txt path: " + PathOf("none.txt"),
                       "<ReadFromFile> File not found: none.txt"}));
    EXPECT_EQ(console.Count(LogType::Error), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1);  // no leftovers
}

TEST_F(UtilsTest, ContentPreviewEscapesLineBreaksAndCutsAt200Characters) {
    const std::string e = "\xC3\xA9";  // é, two bytes, one character
    std::string e201;
    // 201 characters take 402 bytes. The cut has to fall after 200 characters, at byte 400;
    // counting bytes would cut after 100.
    for (int i = 0; i < 201; ++i) e201 += e;
    struct Case {
        std::string text;
        std::string preview;
    };
    // Exactly 200 characters pass uncut and the 201st brings the marker. Escaping comes before the
    // cut: 199 letters and a line break become 201 characters, so the cut falls between the
    // backslash and its n.
    const std::vector<Case> cases = {
        {"", ""},
        {"a\r\nb\n", "a\\r\\nb\\n"},
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(201, 'x'), std::string(200, 'x') + "...(truncated)"},
        {std::string(500, 'y'), std::string(200, 'y') + "...(truncated)"},
        {std::string(199, 'z') + "\n", std::string(199, 'z') + "\\...(truncated)"},  // escapes count
        {e201, e201.substr(0, 400) + "...(truncated)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::ContentPreview(c.text), c.preview) << c.text.size();
}

TEST_F(UtilsTest, LongContentIsCutInTheLogsButWrittenWhole) {
    const std::string text = std::string(500, 'q');
    Utils::SaveToFile("big.txt", text);
    EXPECT_EQ(Utils::ReadFromFile("big.txt"), text);
    const std::string preview = std::string(200, 'q') + "...(truncated)";
    EXPECT_EQ(console.Texts(LogType::Log)[0],
              "<SaveToFile> filename: big.txttext: " + preview + "path: " + PathOf("big.txt"));
    EXPECT_EQ(console.Texts(LogType::Log).back(), "<ReadFromFile> Read file 'big.txt'. Content preview: '" + preview + "'");
}

TEST_F(UtilsTest, ReadLongFromFile) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file
        std::int64_t expected;
        Strings errors;
    };
    // Whitespace around the number is ignored, but anything else beside the digits is refused. The
    // overflow row is one above the largest 64-bit value. Blank, empty and missing files share one
    // message. The blank row shows its raw text untrimmed with a real line break, while the
    // invalid rows show theirs trimmed.
    const std::vector<Case> cases = {
        {"ok", "1712345678901\n", 1712345678901LL, {}},
        {"neg", " \t-42 \r\n", -42, {}},
        {"letters", "abc", -1, {"<ReadLongFromFile> File 'letters' contains invalid long. Raw: 'abc'"}},
        {"frac", "12.5\n", -1, {"<ReadLongFromFile> File 'frac' contains invalid long. Raw: '12.5'"}},
        {"overflow", "9223372036854775808", -1,
         {"<ReadLongFromFile> File 'overflow' contains invalid long. Raw: '9223372036854775808'"}},
        {"blank", " \n", -1, {"<ReadLongFromFile> File 'blank' is null/empty/whitespace. Raw: ' \n'"}},
        {"empty", "", -1, {"<ReadLongFromFile> File 'empty' is null/empty/whitespace. Raw: ''"}},
        {"missing", std::nullopt, -1, {"<ReadLongFromFile> File 'missing' is null/empty/whitespace. Raw: ''"}},
    };
    for (const Case& c : cases) {
        console.Clear();
        // The "missing" row has no content and so creates no file.
        if (c.content) Write(data.path() / c.name, *c.content);
        EXPECT_EQ(Utils::ReadLongFromFile(c.name, -1), c.expected) << c.name;
        EXPECT_EQ(console.Texts(LogType::Error), c.errors) << c.name;
    }
}

TEST_F(UtilsTest, ExistsFullPathAndDelete) {
    EXPECT_FALSE(Utils::IsFileExists("f"));
    Utils::SaveToFile("f", "x");
    EXPECT_TRUE(Utils::IsFileExists("f"));
    EXPECT_EQ(Utils::GetFullPath("f"), PathOf("f"));
    console.Clear();
    Utils::DeleteFile("f");
    Utils::DeleteFile("f");  // gone: nothing to do, nothing logged
    EXPECT_FALSE(Utils::IsFileExists("f"));
    // Two calls of DeleteFile leave one line, since the second finds no file.
    EXPECT_EQ(console.Texts(LogType::Log), Strings{"<DeleteFile> filename: f path: " + PathOf("f")});

    fs::create_directory(data.path() / "dir");
    EXPECT_FALSE(Utils::IsFileExists("dir"));  // a directory is not a file
    console.Clear();
    // A directory is refused with an error and left in place, though IsFileExists above says no
    // such file exists.
    Utils::DeleteFile("dir");
    EXPECT_TRUE(fs::exists(data.path() / "dir"));
    EXPECT_EQ(console.Count(LogType::Error, "<DeleteFile> "), 1u);
}

TEST_F(UtilsTest, WriteFailuresAreLoggedAndLeaveNoTemporaryFile) {
    fs::create_directory(data.path() / "taken");
    // Saving writes to a temporary file and then replaces the target, so a non-empty directory of
    // that name makes the last step fail, after the temporary file has been written.
    fs::create_directory(data.path() / "taken" / "inside");  // a non-empty directory cannot be replaced
    Utils::SaveToFile("taken", "x");
    const Strings errors = console.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests whether the line starts with the tag. The rest of the message is
    // left open.
    EXPECT_EQ(errors[0].rfind("<SaveToFile> ", 0), 0u) << errors[0];
    EXPECT_FALSE(fs::exists(data.path() / "taken.writing"));
    EXPECT_EQ(Utils::ReadFromFile("taken"), std::nullopt);
}

TEST_F(UtilsTest, NamesReachingOutsideTheDataDirectoryAreRefused) {
    // A file beside the data directory that a crafted name would reach.
    const fs::path outside = data.path().parent_path() / (data.path().filename().string() + "-outside.txt");
    // A real file with known contents, so that a helper which followed one of the names would be
    // noticed by reading, overwriting or deleting it.
    Write(outside, "secret");
    const std::string escape = "../" + outside.filename().string();
    // The names cover a relative and an absolute path, both kinds of separator, dots, an empty
    // name and an embedded null character. The explicit length 5 keeps that null; without it the
    // string would end after "nul".
    for (const std::string& name : {escape, outside.string(), std::string("a/b"), std::string("a\\b"), std::string(".."),
                                    std::string("x..y"), std::string("."), std::string(""),
                                    std::string("nul\0x", 5)}) {
        console.Clear();
        const std::string refused = "Refused file name '" + name + "': only a plain name inside the data directory is allowed";
        Utils::SaveToFile(name, "overwritten");
        EXPECT_EQ(Utils::ReadFromFile(name), std::nullopt) << name;
        EXPECT_EQ(Utils::ReadLongFromFile(name, 9), 9) << name;
        EXPECT_FALSE(Utils::IsFileExists(name)) << name;
        EXPECT_EQ(Utils::GetFullPath(name), "") << name;
        Utils::DeleteFile(name);
        // One refusal per call, in call order. ReadFromFile appears twice because ReadLongFromFile
        // reads through it and then reports the missing content in a line of its own.
        EXPECT_EQ(console.Texts(LogType::Error),
                  (Strings{"<SaveToFile> " + refused, "<ReadFromFile> " + refused, "<ReadFromFile> " + refused,
                           "<ReadLongFromFile> File '" + name + "' is null/empty/whitespace. Raw: ''",
                           "<IsFileExists> " + refused, "<GetFullPath> " + refused, "<DeleteFile> " + refused}))
            << name;
        EXPECT_TRUE(console.Texts(LogType::Log).empty()) << name;
    }
    // Unchanged contents show that no name led to a write or a deletion.
    EXPECT_EQ(Slurp(outside), "secret");
    fs::remove(outside);
    EXPECT_TRUE(Utils::IsPlainFileName("postbid_dynamic_multiplier_interstitial_b"));
    // A single leading dot is allowed; what is refused above is a lone dot or two dots in a row,
    // even inside a name such as "x..y".
    EXPECT_TRUE(Utils::IsPlainFileName(".hidden"));
}
