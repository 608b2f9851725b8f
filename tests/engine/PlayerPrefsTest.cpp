/*
 * Checks a static key-value store backed by an SQLite file, mostly by writing values, committing
 * them and reading them back after a close and reopen. Sets and deletes change memory first;
 * EndFrame, Save or Close carries them to the file, and a second connection shows what has really
 * landed there. Later tests hold the checkpoint thread at a gate to see when frames wait and when
 * they commit regardless. The last ones kill a writing process and recompute from the stored frame
 * number what each key must hold. The store is shared by the whole process, so the fixture closes
 * it before and after each test.
 */
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"
#include "engine/WalCheckpointer.h"
#include "support/ConsoleCapture.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using engine::LogType;
using engine::PlayerPrefs;
using testsupport::ConsoleCapture;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using Value = std::variant<int, float, std::string>;

// Comparing bit patterns keeps -0.0 apart from 0.0 and lets a NaN equal itself, neither of which
// == does.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The alternative held by the variant picks the setter, so the stored type is the one Holds later
// asks for.
void Set(const std::string& key, const Value& value) {
    if (const int* i = std::get_if<int>(&value)) {
        PlayerPrefs::SetInt(key, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        PlayerPrefs::SetFloat(key, *f);
    } else {
        PlayerPrefs::SetString(key, std::get<std::string>(value));
    }
}

// Reads the key back as the type of `expected` and compares exactly (floats by bits).
::testing::AssertionResult Holds(const std::string& key, const Value& expected) {
    // Asked first because a getter answers a missing key with its default, which would show up
    // here as a wrong value instead.
    if (!PlayerPrefs::HasKey(key)) return ::testing::AssertionFailure() << "missing";
    if (const int* i = std::get_if<int>(&expected)) {
        // The default has its lowest bit flipped, so it always differs from the expected number:
        // 42 is asked for with default 43. A getter that falls back to its default can therefore
        // never pass.
        const int got = PlayerPrefs::GetInt(key, *i ^ 1);
        if (got == *i) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "int " << got << " != " << *i;
    }
    if (const float* f = std::get_if<float>(&expected)) {
        // The same trick on the float's bit pattern. It works for NaN and infinity too, since the
        // result is compared by bits.
        const float got = PlayerPrefs::GetFloat(key, std::bit_cast<float>(Bits(*f) ^ 1u));
        if (Bits(got) == Bits(*f)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << std::hex << "float bits " << Bits(got) << " != " << Bits(*f);
    }
    const std::string& s = std::get<std::string>(expected);
    // One byte longer than the expected text, so the default differs even when the empty text is
    // expected.
    const std::string got = PlayerPrefs::GetString(key, s + "x");
    if (got == s) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "text of " << got.size() << " bytes != " << s.size() << " bytes";
}

// Makes a key readable in a failure message: printable ASCII stays, any other byte becomes a hex
// escape, so a key with a NUL is shown to its end. The loop variable is unsigned because a
// negative char would be widened and print as more than two digits.
std::string Printable(const std::string& key) {
    std::string out;
    for (unsigned char c : key) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            // Four characters for an escape such as \xff plus the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Returns the bytes unchanged. A file that cannot be opened reads as empty, so callers may ask for
// a WAL that does not exist.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; writing an empty string leaves a file of length zero.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A second, independent connection to the file, as another process would have.
class RawDb {
public:
    // Creates the file when it is absent. SQLite hands back a handle even after most failed opens,
    // which is why the message can be read from it and the destructor closes it in either case.
    explicit RawDb(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // The first column of the first row as text, or the error.
    std::string Query(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement of the text is prepared and run; Exec runs them all. An error
        // comes back as text, so a comparison with the expected value fails and prints the reason.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return std::string("error: ") + sqlite3_errmsg(db_);
        const int rc = sqlite3_step(stmt);
        std::string out;
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            // The text belongs to the statement, so it is copied before the statement is
            // finalized. A query without rows leaves the result empty, while an SQL null reads as
            // NULL.
            out = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        } else if (rc != SQLITE_DONE) {
            out = std::string("error: ") + sqlite3_errmsg(db_);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// The error_code overload does not throw, so a file that does not exist yet simply counts as 0
// bytes.
std::uintmax_t SizeOr0(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : size;
}

class PlayerPrefsTest : public ::testing::Test {
protected:
    // Also run here so that a test starts closed and on the default clock whatever ran earlier in
    // the process.
    void SetUp() override {
        PlayerPrefs::Close();
        PlayerPrefs::SetClock(nullptr);
    }
    void TearDown() override {
        PlayerPrefs::Close();
        // A test's clock is a local of its body and is gone by now, so the store must not go on to
        // the next test with it.
        PlayerPrefs::SetClock(nullptr);
    }
    // Closing empties the values in memory, so what is read afterwards must have come from the
    // file. Closing also commits pending changes. A failed assertion here leaves only this helper;
    // the test itself goes on.
    void Reopen() {
        PlayerPrefs::Close();
        ASSERT_TRUE(PlayerPrefs::Open(file_));
    }

    // Declared before file_, whose initializer uses it.
    TempDir dir_{"prefs"};
    fs::path file_ = dir_ / "prefs.db";
};

TEST_F(PlayerPrefsTest, EveryTypeRoundTripsExactlyAcrossReopen) {
    std::string allBytes;
    // Builds 76800 bytes. Since 7 is odd, each run of 256 steps yields every byte value once, and
    // i / 256 shifts the pattern by one from run to run, so swapped neighbouring runs would be
    // noticed.
    for (int i = 0; i < 256 * 300; ++i) allBytes.push_back(static_cast<char>(i * 7 + i / 256));
    // Texts and keys with a NUL inside are given an explicit length, because the plain constructor
    // would stop at the NUL: the key with a NUL has 12 bytes, not 3. The empty string is a valid
    // key as well.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"int/zero", 0},
        {"int/minus one", -1},
        {"int/min", std::numeric_limits<int>::min()},
        {"int/max", std::numeric_limits<int>::max()},
        {"float/tenth", 0.1f},
        {"float/negative zero", -0.0f},
        {"float/smallest subnormal", std::numeric_limits<float>::denorm_min()},
        {"float/lowest", std::numeric_limits<float>::lowest()},
        {"float/infinity", std::numeric_limits<float>::infinity()},
        {"float/minus infinity", -std::numeric_limits<float>::infinity()},
        {"float/nan with payload", std::bit_cast<float>(0x7fc01234u)},
        {"text/empty", std::string()},
        {"text/plain", std::string("Free")},
        {"text/embedded nul", std::string("a\0b\0", 4)},
        {"text/invalid utf-8", std::string("\xff\xfe\xc0\x80\xed\xa0\x80")},
        {"text/utf-8", std::string("\xc3\xa9t\xc3\xa9 \xe2\x82\xac")},
        {"text/all bytes, many pages", allBytes},
        {std::string(), 42},
        {std::string("key\0with nul", 12), 43},
        {std::string("\xff key"), 44},
    };
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    for (const auto& [key, value] : cases) Set(key, value);
    PlayerPrefs::EndFrame();
    Reopen();
    for (const auto& [key, value] : cases) EXPECT_TRUE(Holds(key, value)) << Printable(key);
    EXPECT_FALSE(PlayerPrefs::HasKey("key"));  // the key with a NUL is not its prefix
}

// Values are not converted between types: an int read as a float or a text gives the caller's
// default, just as a missing key does.
TEST_F(PlayerPrefsTest, DefaultWhenMissingOrStoredAsAnotherType) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    PlayerPrefs::SetInt("i", 5);
    PlayerPrefs::SetFloat("f", 2.5f);
    PlayerPrefs::SetString("s", "text");
    PlayerPrefs::SetInt("retyped", 9);
    // The second write replaces the type along with the value, so the int getter must no longer
    // find 9.
    PlayerPrefs::SetString("retyped", "now text");
    PlayerPrefs::EndFrame();
    Reopen();
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        std::string asString;
    };
    // Each row lists what the three getters return for one key. The defaults -7, -1 and dflt are
    // stored nowhere, so seeing one proves that the getter fell back.
    const std::vector<Case> cases = {
        {"i", 5, -1.0f, "dflt"},
        {"f", -7, 2.5f, "dflt"},
        {"s", -7, -1.0f, "text"},
        {"retyped", -7, -1.0f, "now text"},
        {"missing", -7, -1.0f, "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -7), c.asInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.0f), c.asFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "dflt"), c.asString) << c.key;
    }
    EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
}

TEST_F(PlayerPrefsTest, DeletesPersistAndDeleteAllIsOneTransaction) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    for (const char* key : {"a", "b", "c", "d"}) PlayerPrefs::SetInt(key, 1);
    PlayerPrefs::EndFrame();
    PlayerPrefs::DeleteKey("b");
    PlayerPrefs::DeleteKey("c");
    PlayerPrefs::SetInt("c", 2);  // deleted and set again within the frame
    PlayerPrefs::EndFrame();
    Reopen();
    EXPECT_TRUE(PlayerPrefs::HasKey("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(PlayerPrefs::GetInt("c"), 2);

    // Taken after the reopen, so the difference below covers only the wipe and the two sets, which
    // must land as a single commit.
    const std::uint64_t before = PlayerPrefs::CommitCount();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("a", 1);  // the value it had before the wipe must still be written
    PlayerPrefs::SetInt("e", 3);
    PlayerPrefs::EndFrame();
    EXPECT_EQ(PlayerPrefs::CommitCount(), before + 1);
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("e"), 3);
    for (const char* key : {"b", "c", "d"}) EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    PlayerPrefs::Close();
    // Counts rows in the file itself, where a and e must be the only ones left. The store is
    // closed first, so nothing is still pending.
    EXPECT_EQ(RawDb(file_).Query("SELECT count(*) FROM prefs"), "2");
}

// A frame must cost no commit when its changes leave every value as it was. The commit counter and
// the length of the WAL are both watched, since a needless commit could show in either.
TEST_F(PlayerPrefsTest, NothingIsWrittenWhenNothingChanged) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    // A NaN is unequal to itself under ==, so only a comparison of bits recognises the second
    // write as no change.
    const float nan = std::bit_cast<float>(0x7fc00001u);
    PlayerPrefs::SetInt("i", 1);
    PlayerPrefs::SetFloat("nan", nan);
    PlayerPrefs::SetFloat("zero", 0.0f);
    PlayerPrefs::SetString("s", std::string("x\0y", 3));
    PlayerPrefs::EndFrame();
    const std::uint64_t commits = PlayerPrefs::CommitCount();
    const std::uintmax_t walSize = SizeOr0(fs::path(file_.string() + "-wal"));
    // Without a WAL in place, the comparison of sizes after the loop would prove nothing.
    ASSERT_GT(walSize, 0u);

    const std::vector<std::pair<const char*, std::function<void()>>> idle = {
        {"empty frame", [] {}},
        {"same int", [] { PlayerPrefs::SetInt("i", 1); }},
        {"same nan", [nan] { PlayerPrefs::SetFloat("nan", nan); }},
        {"same text", [] { PlayerPrefs::SetString("s", std::string("x\0y", 3)); }},
        {"delete of a missing key", [] { PlayerPrefs::DeleteKey("missing"); }},
        {"save", [] { PlayerPrefs::Save(); }},
    };
    for (const auto& [name, action] : idle) {
        action();
        // Checked before the frame ends, so the change must already be recognised as none when it
        // is made, not only at commit time.
        EXPECT_FALSE(PlayerPrefs::HasPendingChanges()) << name;
        PlayerPrefs::EndFrame();
        EXPECT_EQ(PlayerPrefs::CommitCount(), commits) << name;
    }
    EXPECT_EQ(SizeOr0(fs::path(file_.string() + "-wal")), walSize);

    PlayerPrefs::SetFloat("zero", -0.0f);  // equal by ==, yet a different value
    PlayerPrefs::EndFrame();
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits + 1);

    PlayerPrefs::DeleteAll();
    PlayerPrefs::EndFrame();
    PlayerPrefs::DeleteAll();  // already empty
    PlayerPrefs::EndFrame();
    // One commit for the negative zero and one for the first wipe; the second wipe finds nothing
    // to remove and adds none.
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits + 2);
}

TEST_F(PlayerPrefsTest, ChangesReachTheFileOnlyAtFrameEndSaveOrClose) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    // An independent connection sees committed data only, so its row count tells the moment at
    // which a change lands.
    RawDb other(file_);
    // Close comes last because later writes would go to memory only and never add a row.
    const std::vector<std::pair<const char*, std::function<void()>>> commitPoints = {
        {"EndFrame", [] { PlayerPrefs::EndFrame(); }},
        {"Save", [] { PlayerPrefs::Save(); }},
        {"Close", [] { PlayerPrefs::Close(); }},
    };
    int expectedRows = 0;
    for (const auto& [name, commit] : commitPoints) {
        PlayerPrefs::SetString(name, "v");
        // The count must still be the old one before the commit and one higher after it: for Save,
        // 1 and then 2.
        EXPECT_EQ(other.Query("SELECT count(*) FROM prefs"), std::to_string(expectedRows)) << name;
        commit();
        EXPECT_EQ(other.Query("SELECT count(*) FROM prefs"), std::to_string(++expectedRows)) << name;
    }
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    EXPECT_FALSE(PlayerPrefs::HasKey("EndFrame"));  // closed means memory-only and empty
}

TEST_F(PlayerPrefsTest, WithoutAFileValuesLiveInMemoryOnly) {
    const std::uint64_t commits = PlayerPrefs::CommitCount();
    PlayerPrefs::SetInt("i", 3);
    // With no file open there is nothing to commit to, so a change is never pending although its
    // value can be read back.
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    PlayerPrefs::EndFrame();
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::GetInt("i"), 3);
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits);

    ConsoleCapture console;
    // The parent directory does not exist, so the open fails. The store must report the path once,
    // stay usable in memory and not create the directory.
    const fs::path nowhere = dir_ / "missing-dir" / "prefs.db";
    EXPECT_FALSE(PlayerPrefs::Open(nowhere));
    EXPECT_EQ(console.Count(LogType::Error, nowhere.string()), 1u);
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    PlayerPrefs::SetInt("j", 4);
    PlayerPrefs::EndFrame();
    EXPECT_EQ(PlayerPrefs::GetInt("j"), 4);
    EXPECT_FALSE(fs::exists(dir_ / "missing-dir"));
}

// Ways a file at the store's path can be unusable, each built from nothing.
struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    // True when make also leaves a -wal file, which must then be moved along with the main one.
    bool withWal;
};

// Builds a real store and overwrites its second 4096-byte page. The first page, with the file
// header, stays intact, so the file still looks like a database and the damage shows only when its
// content is read.
void MakeDamagedStore(const fs::path& file) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    for (int i = 0; i < 2000; ++i) PlayerPrefs::SetString("key" + std::to_string(i), std::string(40, 'v'));
    PlayerPrefs::Close();
    std::string bytes = ReadFile(file);
    // Keeps the overwritten range, bytes 4096 to 8191, inside the file with further pages after
    // it.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = '\xff';  // the table's root page
    WriteFile(file, bytes);
}

// The keys written by these makers, such as old and key1, are the ones the test later expects to
// be absent from the fresh store.
const std::vector<BadFile>& BadFiles() {
    static const std::vector<BadFile> files = {
        {"garbage bytes with a stale wal",
         [](const fs::path& file) {
             WriteFile(file, std::string(8192, 'G'));
             WriteFile(file.string() + "-wal", std::string(5000, 'W'));
         },
         true},
        {"another program's database",
         [](const fs::path& file) {
             RawDb db(file);
             // A sound SQLite file whose only table is not the store's, so it must be kept and not
             // written into.
             db.Exec("CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('x', 1)");
         },
         false},
        {"a store of a newer format",
         [](const fs::path& file) {
             ASSERT_TRUE(PlayerPrefs::Open(file));
             PlayerPrefs::SetInt("old", 1);
             PlayerPrefs::Close();
             RawDb(file).Exec("PRAGMA user_version = 2");
         },
         false},
        {"a damaged store", MakeDamagedStore, false},
    };
    return files;
}

TEST_F(PlayerPrefsTest, UnusableFileIsMovedAsideUnderADatedNameAndTheStoreStartsEmpty) {
    // 2027-01-01 00:00:45 UTC, seen from UTC+01:30.
    engine::VirtualClock clock(1798761600000LL, 90);
    clock.Advance(45);
    PlayerPrefs::SetClock(&clock);
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        TempDir dir("prefs-bad");
        const fs::path file = dir / "prefs.db";
        bad.make(file);
        // A maker whose assertion failed returns early and may leave the store open; closing makes
        // Open below start from the file in each case.
        PlayerPrefs::Close();
        // Read before Open, which puts a fresh store at the same path.
        const std::string original = ReadFile(file);
        const std::string originalWal = ReadFile(file.string() + "-wal");

        ConsoleCapture console;
        ASSERT_TRUE(PlayerPrefs::Open(file));
        // The name carries local time: midnight UTC plus 45 seconds plus the 90-minute offset
        // gives 01:30:45.
        const fs::path aside = dir / "prefs.db.corrupt-20270101-013045";
        const std::vector<std::string> errors = console.Texts(LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        const std::string& error = errors[0];
        // The quotes matter: the old path is a prefix of the new one, so without the closing quote
        // the new name alone would satisfy this search.
        EXPECT_NE(error.find("'" + file.string() + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("'" + aside.string() + "'"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(aside), original);
        if (bad.withWal) {
            EXPECT_EQ(ReadFile(aside.string() + "-wal"), originalWal);
        }
        EXPECT_FALSE(PlayerPrefs::HasKey("old"));
        EXPECT_FALSE(PlayerPrefs::HasKey("key1"));

        // The fresh store works, and a second bad file at the same second keeps the first one.
        PlayerPrefs::SetInt("fresh", 7);
        PlayerPrefs::Close();
        console.Clear();
        ASSERT_TRUE(PlayerPrefs::Open(file));
        EXPECT_EQ(console.Count(LogType::Error), 0u);
        EXPECT_EQ(PlayerPrefs::GetInt("fresh"), 7);
        PlayerPrefs::Close();

        // The clock has not moved, so the dated name is already taken and this file must get the
        // suffix -2 instead of replacing the first.
        WriteFile(file, "not a store either");
        ASSERT_TRUE(PlayerPrefs::Open(file));
        EXPECT_EQ(ReadFile(aside), original);
        EXPECT_EQ(ReadFile(aside.string() + "-2"), "not a store either");
        EXPECT_FALSE(PlayerPrefs::HasKey("fresh"));
        PlayerPrefs::Close();
    }
}

TEST_F(PlayerPrefsTest, AnEmptyFileIsAFreshStoreNotACorruptOne) {
    // SQLite takes a file of length zero for a new, empty database, so nothing has to be moved
    // aside.
    WriteFile(file_, "");
    ConsoleCapture console;
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    EXPECT_EQ(console.Count(LogType::Error), 0u);
    PlayerPrefs::SetInt("i", 1);
    // No frame has ended since the set; the close inside Reopen is what commits it.
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("i"), 1);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().string().find("corrupt"), std::string::npos) << entry.path();
    }
}

TEST_F(PlayerPrefsTest, FailedCommitLogsOnceKeepsChangesAndALaterFrameRetries) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    PlayerPrefs::SetInt("old1", 1);
    PlayerPrefs::SetInt("old2", 2);
    PlayerPrefs::EndFrame();
    const std::uint64_t commits = PlayerPrefs::CommitCount();

    ConsoleCapture console;
    {
        RawDb other(file_);
        ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);  // another writer holds the lock
        // The wipe is part of what must survive the failure: memory shows old1 gone at once, while
        // the file keeps it until a commit succeeds.
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetInt("a", 10);
        // A busy store is retried quietly for a while before it counts as a failure.
        for (int frame = 0; frame < 100; ++frame) PlayerPrefs::EndFrame();
        // One line for a hundred failed frames, and it names the file.
        EXPECT_EQ(console.Count(LogType::Error, file_.string()), 1u);
        EXPECT_TRUE(PlayerPrefs::HasPendingChanges());
        EXPECT_EQ(PlayerPrefs::GetInt("a"), 10);
        EXPECT_FALSE(PlayerPrefs::HasKey("old1"));

        PlayerPrefs::SetInt("b", 20);
        for (int frame = 0; frame < 100; ++frame) PlayerPrefs::EndFrame();
        PlayerPrefs::Save();
        EXPECT_EQ(console.Count(LogType::Error), 1u);  // still failing, no new line each frame
        EXPECT_EQ(PlayerPrefs::CommitCount(), commits);
        other.Exec("ROLLBACK");
    }
    PlayerPrefs::EndFrame();
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    // Everything gathered during the failure, the wipe and both new keys, lands in one commit.
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits + 1);
    EXPECT_EQ(console.Count(LogType::Log, "works again"), 1u);
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 10);
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 20);
    EXPECT_FALSE(PlayerPrefs::HasKey("old1"));
    EXPECT_FALSE(PlayerPrefs::HasKey("old2"));
}

TEST_F(PlayerPrefsTest, CommitsReachTheMainFileInTheBackgroundBeforeClose) {
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    // About 1500 pages of distinct data, a frame at a time: enough to ask for a checkpoint,
    // too little for the committing thread to checkpoint by itself.
    constexpr int kKeys = 400;
    // 400 values of 15000 bytes make 6000000 bytes. The main file can only grow this large once
    // pages have been copied into it from the WAL.
    constexpr std::uintmax_t kBytes = kKeys * 15000ull;
    for (int i = 0; i < kKeys; ++i) {
        PlayerPrefs::SetString("blob" + std::to_string(i), std::string(15000, static_cast<char>('a' + i % 26)));
        PlayerPrefs::EndFrame();
    }
    // All frames are in the WAL by now, so the wait below is for the copying alone.
    ASSERT_FALSE(PlayerPrefs::HasPendingChanges());
    // Waits on the checkpoint thread's I/O, not on a timer; the deadline only bounds a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SizeOr0(file_) < kBytes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(SizeOr0(file_), kBytes) << "the WAL was not copied into the file";
}

// Keeps the checkpoint thread inside its run until opened, as a stalled disk would.
class StalledCheckpoints {
public:
    // The hook holds its own reference to the gate, so the gate stays alive for a checkpoint
    // thread still inside the hook when this object goes away.
    StalledCheckpoints() {
        engine::WalCheckpointer::SetBeforeCheckpointForTests([gate = gate_] {
            std::unique_lock lock(gate->mutex);
            // The condition is tested before sleeping and after each wakeup, so spurious wakeups
            // do no harm and later runs pass an opened gate at once.
            gate->opened.wait(lock, [&] { return gate->open; });
        });
    }
    // Opens the gate before removing the hook, or a thread already waiting there would never
    // leave. As a local of the test it is destroyed before TearDown, whose Close joins that
    // thread.
    ~StalledCheckpoints() {
        Open();
        engine::WalCheckpointer::SetBeforeCheckpointForTests(nullptr);
    }
    StalledCheckpoints(const StalledCheckpoints&) = delete;
    StalledCheckpoints& operator=(const StalledCheckpoints&) = delete;

    void Open() {
        {
            // The flag changes under the mutex, so a waiter that has just found it false cannot
            // miss the notification.
            std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Roughly 98 pages of 4096 bytes, so few frames are needed to lengthen the WAL.
constexpr std::size_t kBlob = 400'000;

void SetBlob(const std::string& key, int i) {
    PlayerPrefs::SetString(key + std::to_string(i), std::string(kBlob, static_cast<char>('a' + i % 26)));
}

// Commits a frame at a time until the WAL is so long that a frame's commit waits for the
// checkpoint thread (which it does, when stalled), then lands that frame too. False when no
// frame had to wait.
bool FillWalPastTheCap() {
    // Twice as many frames as it takes for the values alone to fill the cap. It bounds the loop
    // when no frame ever waits.
    constexpr int kMostFrames = 2 * engine::WalCheckpointer::kPagesCap * 4096 / static_cast<int>(kBlob);
    // Changes still pending after EndFrame are the sign that the frame was held back, which ends
    // the loop.
    for (int i = 0; i < kMostFrames && !PlayerPrefs::HasPendingChanges(); ++i) {
        SetBlob("fill/", i);
        PlayerPrefs::EndFrame();
    }
    if (!PlayerPrefs::HasPendingChanges()) return false;
    // Save commits without waiting for the thread, so callers start with the WAL past its cap and
    // nothing pending.
    PlayerPrefs::Save();
    return !PlayerPrefs::HasPendingChanges();
}

// What another connection reads of an int key: its number, or nothing when absent.
std::string StoredInt(RawDb& db, const std::string& key) {
    // Keys are stored as blobs, and SQLite never finds a text equal to a blob, hence the cast. The
    // key is pasted into the statement, so it must not contain a quote.
    return db.Query("SELECT value FROM prefs WHERE key = CAST('" + key + "' AS BLOB)");
}

// One frame that changes keys which must agree in the file, as money, items and part levels do.
void AgreeingFrame(int n) {
    for (const char* key : {"money", "item", "part"}) PlayerPrefs::SetInt(key, n);
    PlayerPrefs::EndFrame();
}

::testing::AssertionResult FileHoldsFrame(RawDb& db, const std::string& n) {
    // An empty n means that none of the keys may have a row, because a query without rows yields
    // an empty text.
    for (const char* key : {"money", "item", "part"}) {
        const std::string stored = StoredInt(db, key);
        if (stored != n) return ::testing::AssertionFailure() << key << " is '" << stored << "', not '" << n << "'";
    }
    return ::testing::AssertionSuccess();
}

// Covers the four ways a held frame gets committed while the thread is stalled: too many frames
// held, too many changes held, Save and Close.
TEST_F(PlayerPrefsTest, BehindTheCheckpointThreadFramesWaitWholeAndBoundedAndSaveOrCloseCommitsAtOnce) {
    // Set up before Open, so the hook is in place before this store can ask for a checkpoint.
    StalledCheckpoints stalled;
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    ASSERT_TRUE(FillWalPastTheCap()) << "no frame waited for the stalled thread";
    RawDb other(file_);

    const std::uint64_t commits = PlayerPrefs::CommitCount();
    for (int n = 1; n <= PlayerPrefs::kMaxHeldFrames; ++n) {
        AgreeingFrame(n);
        ASSERT_TRUE(PlayerPrefs::HasPendingChanges()) << "frame " << n;
        // None of the three keys may be in the file yet; finding just one would mean that a frame
        // was split.
        ASSERT_TRUE(FileHoldsFrame(other, "")) << "frame " << n;
    }
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits);
    // The thread is no nearer its end: past the bound the frame commits anyway, with every
    // frame held before it, in one transaction.
    AgreeingFrame(PlayerPrefs::kMaxHeldFrames + 1);
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    EXPECT_EQ(PlayerPrefs::CommitCount(), commits + 1);
    // The held frames wrote the same keys, so only the newest values reach the file.
    EXPECT_TRUE(FileHoldsFrame(other, std::to_string(PlayerPrefs::kMaxHeldFrames + 1)));

    // Nor does a frame wait whose commit, with the held ones, would outgrow a frame.
    AgreeingFrame(50);
    ASSERT_TRUE(PlayerPrefs::HasPendingChanges());
    // Starts at 3 because frame 50 already holds three changed keys, which brings the total to
    // exactly kMaxHeldChanges. Frame 51 changes the same three keys and adds none.
    for (std::size_t i = 3; i < PlayerPrefs::kMaxHeldChanges; ++i) PlayerPrefs::SetInt("many/" + std::to_string(i), 1);
    AgreeingFrame(51);
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    EXPECT_TRUE(FileHoldsFrame(other, "51"));
    EXPECT_EQ(StoredInt(other, "many/3"), "1");

    AgreeingFrame(100);
    ASSERT_TRUE(PlayerPrefs::HasPendingChanges());
    PlayerPrefs::Save();
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    EXPECT_TRUE(FileHoldsFrame(other, "100"));

    AgreeingFrame(101);
    ASSERT_TRUE(PlayerPrefs::HasPendingChanges());
    stalled.Open();  // closing joins the thread
    PlayerPrefs::Close();
    EXPECT_TRUE(FileHoldsFrame(other, "101"));
}

TEST_F(PlayerPrefsTest, OnceTheCheckpointThreadIsThroughFramesCommitAgainIntoAWalBegunAnew) {
    StalledCheckpoints stalled;
    ASSERT_TRUE(PlayerPrefs::Open(file_));
    ASSERT_TRUE(FillWalPastTheCap()) << "no frame waited for the stalled thread";
    // Far past the cap a frame waits however many changes it holds, or a writer of large
    // frames would never leave the thread its pause.
    for (int i = 0; i < engine::WalCheckpointer::kPagesCap * 4096 / static_cast<int>(kBlob) + 4; ++i) {
        SetBlob("far/", i);
        PlayerPrefs::Save();
    }
    // As many changes as made a frame commit at once in the test above; this far past the cap it
    // must wait all the same.
    for (std::size_t i = 0; i < PlayerPrefs::kMaxHeldChanges; ++i) PlayerPrefs::SetInt("many/" + std::to_string(i), 1);
    PlayerPrefs::EndFrame();
    EXPECT_TRUE(PlayerPrefs::HasPendingChanges());
    stalled.Open();
    // Copying the long WAL may outlast the bound a few times over; the frames wait on the
    // thread's I/O, and the deadline only bounds a hang.
    int n = 1;
    // Counts the frames held in a row, to tell a commit forced by the bound from one the thread
    // allowed.
    int held = 1;  // the large frame
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        AgreeingFrame(n++);
        if (PlayerPrefs::HasPendingChanges()) {
            // A frame that commits after fewer than kMaxHeldFrames held ones was not forced, so
            // the thread has caught up and the loop ends. A commit after the full number was
            // forced by the bound, and counting starts over.
            ++held;
        } else if (held < PlayerPrefs::kMaxHeldFrames) {
            break;
        } else {
            held = 0;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the thread never let the frames through";
    }

    // A WAL that grew behind a thread never catching up would grow with every commit.
    const fs::path wal = file_.string() + "-wal";
    // Once all of its content is copied, SQLite writes the WAL again from its start without
    // shortening the file. The 200 small frames must therefore fit into the present length and
    // leave it unchanged.
    const std::uintmax_t walSize = SizeOr0(wal);
    for (int i = 0; i < 200; ++i) {
        AgreeingFrame(n++);
        ASSERT_FALSE(PlayerPrefs::HasPendingChanges()) << "frame " << n - 1;
    }
    EXPECT_EQ(SizeOr0(wal), walSize);
    Reopen();
    // n was raised after its last use, so the last frame written is n - 1.
    EXPECT_EQ(PlayerPrefs::GetInt("money"), n - 1);
    EXPECT_EQ(PlayerPrefs::GetInt("many/0"), 1);
}

// Runs `body` in a forked child; it returns an empty text on success or what went wrong.
std::string InChild(const std::function<std::string()>& body) {
    // The text travels through a pipe. Limits and signal settings changed by the body end with the
    // child and leave the test process as it was.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        const std::string result = body();
        const ssize_t written = write(fds[1], result.data(), result.size());
        // Leaves without running destructors or exit handlers, which the child has inherited as
        // copies of the parent's.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The read loop ends only when no write end is open, so the parent must close its own copy
    // first.
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waits only after the pipe is drained, since a child with a long text would block on a full
    // pipe and never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died: " + out;
    return out;
}

TEST_F(PlayerPrefsTest, DiskFullKeepsChangesInMemoryUntilThereIsRoom) {
    const fs::path file = file_;
    // Problems are returned as text because an assertion failing inside the child would not be
    // recorded in the parent.
    const std::string failure = InChild([file]() -> std::string {
        ConsoleCapture console;
        if (!PlayerPrefs::Open(file)) return "open failed";
        PlayerPrefs::SetInt("before", 1);
        PlayerPrefs::EndFrame();
        // No file may grow past its present size: the next WAL frame does not fit.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
        // process. The present limits are kept so that room can be given back later.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered; an unprivileged process could not raise the hard one
        // again.
        const rlimit full{static_cast<rlim_t>(std::max(SizeOr0(file), SizeOr0(file.string() + "-wal"))), limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &full);
        PlayerPrefs::SetString("big", std::string(20000, 'b'));
        PlayerPrefs::EndFrame();
        PlayerPrefs::SetInt("later", 2);
        PlayerPrefs::EndFrame();
        if (console.Count(LogType::Error) != 1) return "expected one error, got " + std::to_string(console.Count(LogType::Error));
        if (!PlayerPrefs::HasPendingChanges()) return "changes were dropped";
        if (PlayerPrefs::GetString("big").size() != 20000) return "value lost from memory";
        setrlimit(RLIMIT_FSIZE, &limit);
        // Nothing new is set here: a plain end of frame has to retry what is still pending.
        PlayerPrefs::EndFrame();
        if (PlayerPrefs::HasPendingChanges()) return "retry did not commit";
        PlayerPrefs::Close();
        if (!PlayerPrefs::Open(file)) return "reopen failed";
        if (PlayerPrefs::GetString("big").size() != 20000 || PlayerPrefs::GetInt("later") != 2 ||
            PlayerPrefs::GetInt("before") != 1) {
            return "values missing after reopen";
        }
        PlayerPrefs::Close();
        return "";
    });
    EXPECT_EQ(failure, "");
}

// ---- Durability under SIGKILL -------------------------------------------------------

std::uint32_t Mix(std::uint32_t frame, std::uint32_t salt) {
    // A pure function of its two arguments in wrapping unsigned arithmetic, so the writing process
    // and the checking one get the same values without exchanging them.
    std::uint32_t x = frame * 0x9e3779b9u ^ (salt + 0x7f4a7c15u) * 0x85ebca6bu;
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return x;
}

// Every key the writer ever touches, and what frame `f` leaves in each (nullopt: absent).
// A frame's state depends on its number only, so any mix of two frames is detectable.
std::vector<std::string> AllKeys() {
    // The order counts: a key's index serves as its salt both when writing and when checking.
    // There are 29 keys.
    std::vector<std::string> keys = {"frame"};
    for (int j = 0; j < 10; ++j) keys.push_back("int/" + std::to_string(j));
    for (int j = 0; j < 6; ++j) keys.push_back("float/" + std::to_string(j));
    for (int j = 0; j < 4; ++j) keys.push_back("text/" + std::to_string(j));
    for (int j = 0; j < 8; ++j) keys.push_back("sometimes/" + std::to_string(j));
    return keys;
}

std::optional<Value> ExpectedAt(std::uint32_t f, const std::string& key, std::uint32_t salt) {
    // Frame 0 stands for a writer killed before its first commit, when no key exists.
    if (f == 0) return std::nullopt;
    if (key == "frame") return Value(static_cast<int>(f));
    const std::string kind = key.substr(0, key.find('/'));
    if (kind == "int") return Value(static_cast<int>(Mix(f, salt)));
    // The mask clears two exponent bits. Infinity and NaN need all of them set, so neither can
    // occur.
    if (kind == "float") return Value(std::bit_cast<float>(Mix(f, salt) & 0xbf7fffffu));  // finite
    if (kind == "text") {
        std::string text = "frame " + std::to_string(f) + '\0';
        // Appends 0 to 5999 copies of one byte after the NUL, so the size of a commit varies from
        // frame to frame.
        text.resize(text.size() + Mix(f, salt) % 6000, static_cast<char>(Mix(f, salt + 1)));
        return Value(text);
    }
    // About a third of the frames leave such a key out, so deletions are tested along with writes.
    if (Mix(f, salt) % 3 == 0) return std::nullopt;
    return Value(static_cast<int>(f));
}

enum class Writer {
    Committing,            // reports a frame once it is committed
    BehindTheCheckpoints,  // past the WAL's cap, its checkpoint thread stalled: reports each frame as it ends
};

// Writes frame after frame and reports each number. It leaves by itself only on a failure, with a
// different exit code for each cause, which the test prints as the status.
[[noreturn]] void WriteFramesUntilKilled(const fs::path& file, int reportFd, Writer writer) {
    std::optional<StalledCheckpoints> stalled;  // never opened: the process dies stalled
    if (writer == Writer::BehindTheCheckpoints) stalled.emplace();
    if (!PlayerPrefs::Open(file)) _exit(3);
    if (writer == Writer::BehindTheCheckpoints && !FillWalPastTheCap()) _exit(6);
    const std::vector<std::string> keys = AllKeys();
    for (std::uint32_t f = 1;; ++f) {
        // Frames 9, 18 and so on begin with a wipe and then set their keys again. A kill must
        // never reveal the wipe without the sets that follow it.
        if (f % 9 == 0) PlayerPrefs::DeleteAll();
        for (std::uint32_t k = 0; k < keys.size(); ++k) {
            const std::optional<Value> value = ExpectedAt(f, keys[k], k);
            if (value) {
                Set(keys[k], *value);
            } else {
                PlayerPrefs::DeleteKey(keys[k]);
            }
        }
        PlayerPrefs::EndFrame();
        if (writer == Writer::Committing) {
            // A frame whose commit met the checkpoint thread's lock commits on the next one.
            for (int retry = 0; retry < 100 && PlayerPrefs::HasPendingChanges(); ++retry) PlayerPrefs::EndFrame();
            if (PlayerPrefs::HasPendingChanges()) _exit(4);
        }
        // Reported only after the frame has ended, so a committing writer's file holds the last
        // reported frame or the one after it.
        if (!testsupport::ReportNumber(reportFd, f)) _exit(5);
    }
}

// Opens what a killed writer left, checks that it holds one whole frame and returns it.
std::uint32_t OpenWholeFrame(const fs::path& file) {
    // The stored frame number is read first, then every key is compared with what that frame must
    // have left. A single key from another frame gives a mismatch.
    const std::vector<std::string> keys = AllKeys();
    ConsoleCapture console;
    EXPECT_TRUE(PlayerPrefs::Open(file));
    // The streamed part is evaluated only when the expectation fails, so the first element is not
    // touched while the list is empty.
    EXPECT_TRUE(console.Texts(LogType::Error).empty()) << console.Texts(LogType::Error)[0];
    // A store without the key counts as frame 0, for which every key must be absent.
    const auto committed = static_cast<std::uint32_t>(PlayerPrefs::GetInt("frame", 0));
    for (std::uint32_t k = 0; k < keys.size(); ++k) {
        const std::optional<Value> expected = ExpectedAt(committed, keys[k], k);
        if (expected) {
            EXPECT_TRUE(Holds(keys[k], *expected)) << keys[k] << " at frame " << committed;
        } else {
            EXPECT_FALSE(PlayerPrefs::HasKey(keys[k])) << keys[k] << " at frame " << committed;
        }
    }
    PlayerPrefs::Close();
    // RawDb would create a missing file, so the integrity check is made only on one that is there.
    if (fs::exists(file)) {
        EXPECT_EQ(RawDb(file).Query("PRAGMA integrity_check"), "ok");
    }
    return committed;
}

// Prints the seed, so a failing run's random draws can be repeated through the environment
// variable. The scheduling of the two processes still varies.
std::uint64_t DurabilitySeed() {
    std::uint64_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("PREFS_DURABILITY_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::cout << "[ seed     ] PREFS_DURABILITY_SEED=" << seed << std::endl;
    return seed;
}

TEST_F(PlayerPrefsTest, KilledWriterLeavesExactlyOneWholeCommittedFrame) {
    const std::uint64_t seed = DurabilitySeed();
    SCOPED_TRACE("PREFS_DURABILITY_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    int landedAfterReport = 0;  // the kill came after the last commit was reported
    int landedBeforeReport = 0;

    for (int iteration = 0; iteration < 40; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        TempDir dir("prefs-kill");
        const fs::path file = dir / "prefs.db";
        // From 0 to 249 reports and a spin of 0 to 399 microseconds, so the kills fall at
        // different points of a frame.
        const int reportsBeforeKill = static_cast<int>(rng() % 250);
        const auto spin = std::chrono::microseconds(rng() % 400);

        const testsupport::KilledChild child = testsupport::RunUntilKilled(
            [&file](int reportFd) { WriteFramesUntilKilled(file, reportFd, Writer::Committing); }, reportsBeforeKill,
            spin);
        ASSERT_TRUE(child.killed) << "the writer stopped by itself, status " << child.status;
        const std::uint32_t lastReported = child.lastReported;

        const std::uint32_t committed = OpenWholeFrame(file);
        // If 17 was the last number reported, frame 18 may have been committed just before the
        // kill stopped its report. Anything older is a lost commit, anything newer is impossible.
        ASSERT_TRUE(committed == lastReported || committed == lastReported + 1)
            << "committed frame " << committed << ", last reported " << lastReported;
        ++(committed == lastReported ? landedAfterReport : landedBeforeReport);
        // OpenWholeFrame records failures without stopping the test, so the loop ends here and
        // keeps the output to the first bad kill.
        if (HasFailure()) break;
    }
    std::cout << "[ kills    ] " << landedAfterReport << " found the last reported frame, " << landedBeforeReport
              << " the frame committed after it" << std::endl;
}

TEST_F(PlayerPrefsTest, KilledWriterBehindTheCheckpointThreadLosesWholeFramesAndNoMoreThanTheBound) {
    const std::uint64_t seed = DurabilitySeed();
    SCOPED_TRACE("PREFS_DURABILITY_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    int behind = 0;  // kills that found frames held back

    for (int iteration = 0; iteration < 8; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        TempDir dir("prefs-kill-behind");
        const fs::path file = dir / "prefs.db";
        // At least one report and up to three times the bound, so kills land at various points of
        // the cycle of held and committed frames.
        const int reportsBeforeKill = 1 + static_cast<int>(rng() % (3 * PlayerPrefs::kMaxHeldFrames));
        const auto spin = std::chrono::microseconds(rng() % 1500);

        const testsupport::KilledChild child = testsupport::RunUntilKilled(
            [&file](int reportFd) { WriteFramesUntilKilled(file, reportFd, Writer::BehindTheCheckpoints); },
            reportsBeforeKill, spin);
        ASSERT_TRUE(child.killed) << "the writer stopped by itself, status " << child.status;
        const std::uint32_t lastReported = child.lastReported;

        const std::uint32_t committed = OpenWholeFrame(file);
        // Frames are reported here while still held, so the file may trail by up to
        // kMaxHeldFrames. The comparison guards the unsigned subtraction, which would wrap for a
        // writer killed early.
        const std::uint32_t oldest =
            lastReported > PlayerPrefs::kMaxHeldFrames ? lastReported - PlayerPrefs::kMaxHeldFrames : 0;
        ASSERT_TRUE(committed >= oldest && committed <= lastReported + 1)
            << "committed frame " << committed << ", last reported " << lastReported;
        if (committed < lastReported) ++behind;
        if (HasFailure()) break;
    }
    std::cout << "[ kills    ] " << behind << " of 8 found frames held back" << std::endl;
    // Had every kill found the newest frame in the file, the bound above would never have been put
    // to the test.
    EXPECT_GT(behind, 0) << "no kill found a frame held back";
}

}  // namespace
