#include "engine/PlayerPrefs.h"

#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/WalCheckpointer.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace engine {

namespace {

// Marks the file as ours, so a database of another program at the same path is recognised
// and moved aside instead of being written into.
constexpr int kApplicationId = 0x43724d50;
constexpr int kFormatVersion = 1;

// How long a statement may wait on another connection's lock. Opening may wait, since a
// killed process leaves a WAL to recover. A frame waits only long enough to ride out the
// checkpoint thread's brief hold on the WAL index, and when the store stays busy it tries
// again next frame, quietly at first: a commit one frame late is cheaper than a stalled
// frame. Save and quit wait longer, as there may be no next frame.
constexpr int kOpenBusyUs = 2'000'000;
constexpr int kFrameBusyUs = 500;
constexpr int kSaveBusyUs = 250'000;
// How long a frame whose commit is held waits for the checkpoint thread: well inside a frame's
// budget, with room for the commit of the held frames that comes next.
constexpr int kHeldFrameWaitUs = 1000;
// Multiples of the WAL's cap at which frames wait for the checkpoint thread however many
// changes they hold.
constexpr int kFarPastTheCap = 2;
// Consecutive busy frames before the failure is worth an error (another process holds the store).
constexpr int kQuietBusyFrames = 60;

enum Kind : int { kIntKind = 1, kFloatKind = 2, kTextKind = 3 };

using Value = std::variant<int, float, std::string>;

bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    // Bits, not ==: NaN must equal itself and -0 must differ from 0, or a real change is skipped.
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct Store {
    sqlite3* db = nullptr;
    Statement begin, commit, rollback, upsert, erase, clear;
    std::filesystem::path path;

    std::unordered_map<std::string, Value> values;
    // Keys whose stored row differs from memory: present in values means upsert, absent means delete.
    std::unordered_set<std::string> dirty;
    bool clearPending = false;
    // Rows the file holds that we could not read; only a delete-all reaches them.
    bool strayRows = false;
    // A commit failed and its error was logged; later failures stay quiet until one succeeds.
    bool failing = false;

    bool wal = false;
    WalCheckpointer checkpointer;
    int busyBudgetUs = kOpenBusyUs;
    int busyFrames = 0;
    int heldFrames = 0;  // frames whose changes wait for the checkpoint thread, since the last commit

    std::uint64_t commits = 0;
    const Clock* clock = nullptr;

    ~Store() { Disconnect(); }

    void Disconnect() {
        checkpointer.Stop();
        begin.reset();
        commit.reset();
        rollback.reset();
        upsert.reset();
        erase.reset();
        clear.reset();
        if (db != nullptr) sqlite3_close(db);
        db = nullptr;
        wal = false;
    }

    void ForgetValues() {
        values.clear();
        dirty.clear();
        clearPending = false;
        strayRows = false;
        failing = false;
        busyFrames = 0;
        heldFrames = 0;
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

// SQLite's own timeout sleeps a whole millisecond at the first conflict; the locks we
// expect are held for microseconds, so poll finer.
int WaitForLock(void* store, int attempts) {
    constexpr int kPauseUs = 50;
    const int budgetUs = static_cast<const Store*>(store)->busyBudgetUs;
    if (static_cast<std::int64_t>(attempts) * kPauseUs >= budgetUs) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kPauseUs));
    return 1;
}

bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string ErrorText(sqlite3* db, int rc) {
    if (db == nullptr) return fmt::format("{} (code {})", sqlite3_errstr(rc), rc);
    return fmt::format("{} (code {})", sqlite3_errmsg(db), rc);
}

// Runs a statement to completion and resets it; returns SQLITE_DONE on success.
int Run(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
}

void BindBytes(sqlite3_stmt* stmt, int index, const std::string& bytes) {
    // data() is never null, so an empty text stays an empty blob rather than turning into NULL.
    sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

std::string ColumnBytes(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

enum class Verdict { Ready, Unusable, Failed };

struct Outcome {
    Verdict verdict;
    std::string reason;
};

Outcome Failed(Verdict verdict, std::string reason) { return Outcome{verdict, std::move(reason)}; }

Outcome FromCode(sqlite3* db, int rc, std::string_view doing) {
    return Failed(IsDamage(rc) ? Verdict::Unusable : Verdict::Failed, fmt::format("{}: {}", doing, ErrorText(db, rc)));
}

// A single-row pragma or query read as text; rc is SQLITE_ROW when a row came back.
struct Scalar {
    int rc;
    std::string text;
    sqlite3_int64 number = 0;
};

Scalar QueryScalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) return Scalar{rc, {}};
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return Scalar{rc == SQLITE_DONE ? SQLITE_ERROR : rc, {}};
    Scalar result{rc, ColumnBytes(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 0)};
    return result;
}

Outcome Prepare(Store& s, Statement& out, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(s.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    if (rc == SQLITE_OK) return Outcome{Verdict::Ready, {}};
    // A plain SQL error here means the tables are not the ones this build writes.
    if ((rc & 0xff) == SQLITE_ERROR) {
        return Failed(Verdict::Unusable, fmt::format("its table does not fit: {}", sqlite3_errmsg(s.db)));
    }
    return FromCode(s.db, rc, "preparing statements");
}

Outcome LoadRows(Store& s) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "SELECT key, kind, value FROM prefs", -1, &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) return FromCode(s.db, rc, "reading values");
    std::size_t skipped = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = stmt.get();
        const int keyType = sqlite3_column_type(row, 0);
        const int valueType = sqlite3_column_type(row, 2);
        if (keyType != SQLITE_BLOB && keyType != SQLITE_TEXT) {
            ++skipped;
            continue;
        }
        std::string key = ColumnBytes(row, 0);
        const sqlite3_int64 number = sqlite3_column_int64(row, 2);
        switch (sqlite3_column_int(row, 1)) {
        case kIntKind:
            if (valueType == SQLITE_INTEGER && number >= INT32_MIN && number <= INT32_MAX) {
                s.values.insert_or_assign(std::move(key), Value(static_cast<int>(number)));
                continue;
            }
            break;
        case kFloatKind:
            if (valueType == SQLITE_INTEGER && number >= 0 && number <= UINT32_MAX) {
                s.values.insert_or_assign(std::move(key), Value(std::bit_cast<float>(static_cast<std::uint32_t>(number))));
                continue;
            }
            break;
        case kTextKind:
            if (valueType == SQLITE_BLOB || valueType == SQLITE_TEXT) {
                s.values.insert_or_assign(std::move(key), Value(ColumnBytes(row, 2)));
                continue;
            }
            break;
        default:
            break;
        }
        ++skipped;
    }
    if (rc != SQLITE_DONE) return FromCode(s.db, rc, "reading values");
    if (skipped > 0) {
        s.strayRows = true;
        Console::Warning(fmt::format("PlayerPrefs: '{}' holds {} unreadable value(s); they are ignored",
                                     s.path.string(), skipped));
    }
    return Outcome{Verdict::Ready, {}};
}

// Keys and texts are blobs so any bytes survive; floats are kept as their 32 bits because
// a REAL column turns NaN into NULL.
std::string CreateSchemaSql() {
    return fmt::format(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE prefs(key BLOB PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID;"
        "PRAGMA application_id = {};"
        "PRAGMA user_version = {};"
        "COMMIT;",
        kApplicationId, kFormatVersion);
}

// The integrity report lists every bad page; the first few lines say enough for a log.
std::string OneLine(std::string text) {
    constexpr std::size_t kMax = 160;
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    if (text.size() > kMax) text = text.substr(0, kMax) + "...";
    return text;
}

// Connects to the file and checks it is a store this build can use; an empty file gets
// the schema. Nothing is written to a file until it has passed the checks.
Outcome Connect(Store& s, const std::filesystem::path& file) {
    s.path = file;
    int rc = sqlite3_open_v2(file.c_str(), &s.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    if (rc != SQLITE_OK) return Failed(Verdict::Failed, ErrorText(s.db, rc));
    // Closing must not checkpoint a file we may still reject.
    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    s.busyBudgetUs = kOpenBusyUs;
    sqlite3_busy_handler(s.db, &WaitForLock, &s);

    const Scalar check = QueryScalar(s.db, "PRAGMA quick_check");
    if (check.rc != SQLITE_ROW) return FromCode(s.db, check.rc, "checking the file");
    if (check.text != "ok") return Failed(Verdict::Unusable, fmt::format("the file is damaged: {}", OneLine(check.text)));

    const Scalar appId = QueryScalar(s.db, "PRAGMA application_id");
    const Scalar version = QueryScalar(s.db, "PRAGMA user_version");
    const Scalar objects = QueryScalar(s.db, "SELECT count(*) FROM sqlite_schema");
    for (const Scalar* q : {&appId, &version, &objects}) {
        if (q->rc != SQLITE_ROW) return FromCode(s.db, q->rc, "reading the file header");
    }
    const bool empty = objects.number == 0 && appId.number == 0 && version.number == 0;
    if (!empty && appId.number != kApplicationId) {
        return Failed(Verdict::Unusable, "it is a database of another program");
    }
    if (!empty && version.number != kFormatVersion) {
        return Failed(Verdict::Unusable, fmt::format("its format version is {}, this build reads {}", version.number,
                                                     kFormatVersion));
    }

    const Scalar mode = QueryScalar(s.db, "PRAGMA journal_mode=WAL");
    if (mode.rc != SQLITE_ROW) return FromCode(s.db, mode.rc, "switching to WAL");
    s.wal = mode.text == "wal";
    if (!s.wal) {
        Console::Warning(fmt::format("PlayerPrefs: '{}' cannot use WAL here (journal mode {})", file.string(), mode.text));
    }
    rc = sqlite3_exec(s.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return FromCode(s.db, rc, "setting synchronous");
    if (empty) {
        rc = sqlite3_exec(s.db, CreateSchemaSql().c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const Outcome failure = FromCode(s.db, rc, "creating the store");
            if (sqlite3_get_autocommit(s.db) == 0) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failure;
        }
    }

    const std::pair<Statement*, const char*> statements[] = {
        {&s.begin, "BEGIN IMMEDIATE"},
        {&s.commit, "COMMIT"},
        {&s.rollback, "ROLLBACK"},
        {&s.upsert,
         "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
        {&s.erase, "DELETE FROM prefs WHERE key = ?1"},
        {&s.clear, "DELETE FROM prefs"},
    };
    for (const auto& [stmt, sql] : statements) {
        Outcome prepared = Prepare(s, *stmt, sql);
        if (prepared.verdict != Verdict::Ready) return prepared;
    }
    Outcome loaded = LoadRows(s);
    if (loaded.verdict != Verdict::Ready) return loaded;

    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    s.busyBudgetUs = kFrameBusyUs;
    return Outcome{Verdict::Ready, {}};
}

std::string Stamp(const Clock& clock) {
    const std::int64_t localMs = clock.UtcNowMs() + static_cast<std::int64_t>(clock.UtcOffsetMinutes()) * 60000;
    std::int64_t days = localMs / 86400000;
    std::int64_t msOfDay = localMs % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    const LocalDate date = DateFromDays(days);
    const std::int64_t seconds = msOfDay / 1000;
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", date.year, date.month, date.day, seconds / 3600,
                       seconds / 60 % 60, seconds % 60);
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path out = file;
    out += std::string(suffix);
    return out;
}

bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

// The journals travel with the file: a stale WAL left at the old name would be replayed
// into the fresh store.
constexpr std::string_view kCompanions[] = {"-wal", "-journal"};

// Renames the file (and its journals) to a dated name that is not taken yet.
bool MoveAside(const std::filesystem::path& file, const Clock& clock, std::filesystem::path& aside,
               std::string& error) {
    const std::filesystem::path base = WithSuffix(file, ".corrupt-" + Stamp(clock));
    for (int n = 1;; ++n) {
        aside = n == 1 ? base : WithSuffix(base, fmt::format("-{}", n));
        bool taken = Exists(aside);
        for (std::string_view companion : kCompanions) taken = taken || Exists(WithSuffix(aside, companion));
        if (!taken) break;
    }
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (std::string_view companion : kCompanions) {
        const std::filesystem::path from = WithSuffix(file, companion);
        if (!Exists(from)) continue;
        // Checking the file may itself leave an empty WAL behind; it holds nothing worth keeping.
        if (std::filesystem::file_size(from, ec) == 0 && !ec && std::filesystem::remove(from, ec)) continue;
        std::filesystem::rename(from, WithSuffix(aside, companion), ec);
        if (ec) {
            error = fmt::format("moving '{}': {}", from.string(), ec.message());
            std::error_code undo;
            std::filesystem::rename(aside, file, undo);
            return false;
        }
    }
    // The shared-memory index is rebuilt from the WAL; a stale one must not be reused.
    std::filesystem::remove(WithSuffix(file, "-shm"), ec);
    return true;
}

const Clock& ClockOf(const Store& s) {
    static const RealClock real;
    return s.clock != nullptr ? *s.clock : real;
}

std::size_t PendingCount(const Store& s) { return s.dirty.size() + (s.clearPending ? 1 : 0); }

void StartCheckpoints(Store& s) {
    std::string error;
    if (s.wal && !s.checkpointer.Start(s.path, s.db, error, WalCheckpointer::PastCap::WriterHolds)) {
        Console::Warning(fmt::format("PlayerPrefs: checkpoints of '{}' run on the main thread: {}", s.path.string(), error));
    }
}

enum class Moment { Frame, Now };

bool Commit(Store& s, Moment moment) {
    if (std::optional<std::string> failure = s.checkpointer.TakeFailure()) {
        // Commits still land in the WAL, which grows until a checkpoint gets through.
        Console::Warning(fmt::format("PlayerPrefs: could not copy the WAL of '{}' into the file: {}", s.path.string(),
                                     *failure));
    }
    if (!s.clearPending && s.dirty.empty()) return true;
    if (s.db == nullptr) {
        // Memory-only: there is nothing to write to.
        s.dirty.clear();
        s.clearPending = false;
        return true;
    }
    // Past the WAL's cap the checkpoint thread catches up only in a pause between commits, and a
    // checkpoint on this thread costs a frame's budget in syncs. So the frame's changes wait for
    // the thread's run and land with a later frame's in one transaction: the file still holds
    // whole frames, a few frames late. A held frame would cost next to nothing, so frames could
    // follow each other ever faster and pile their changes up for that one commit; waiting a
    // little for the run keeps it the size of a few frames. Changes too many for one frame's
    // commit commit at once, unless the WAL is far past its cap: a writer of such frames would
    // otherwise never leave the thread a pause. A run that outlasts the bound on frames (a
    // stalled disk) gets no longer pause: that frame commits anyway and the WAL grows until the
    // thread is through.
    const bool heldFit = PendingCount(s) < PlayerPrefs::kMaxHeldChanges ||
                         s.checkpointer.WalPages() >= kFarPastTheCap * WalCheckpointer::kPagesCap;
    if (moment == Moment::Frame && s.heldFrames < PlayerPrefs::kMaxHeldFrames && heldFit &&
        s.checkpointer.ShouldHoldCommits()) {
        s.checkpointer.WaitUntilIdle(std::chrono::microseconds(kHeldFrameWaitUs));
        ++s.heldFrames;
        return false;
    }
    s.busyBudgetUs = moment == Moment::Frame ? kFrameBusyUs : kSaveBusyUs;
    int rc = Run(s.begin.get());
    if (rc == SQLITE_DONE && s.clearPending) rc = Run(s.clear.get());
    for (auto it = s.dirty.begin(); rc == SQLITE_DONE && it != s.dirty.end(); ++it) {
        const std::string& key = *it;
        auto found = s.values.find(key);
        if (found == s.values.end()) {
            if (s.clearPending) continue;
            sqlite3_stmt* erase = s.erase.get();
            BindBytes(erase, 1, key);
            rc = Run(erase);
            continue;
        }
        sqlite3_stmt* upsert = s.upsert.get();
        BindBytes(upsert, 1, key);
        const Value& value = found->second;
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(upsert, 2, kIntKind);
            sqlite3_bind_int(upsert, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(upsert, 2, kFloatKind);
            sqlite3_bind_int64(upsert, 3, static_cast<sqlite3_int64>(std::bit_cast<std::uint32_t>(*f)));
        } else {
            sqlite3_bind_int(upsert, 2, kTextKind);
            BindBytes(upsert, 3, std::get<std::string>(value));
        }
        rc = Run(upsert);
    }
    if (rc == SQLITE_DONE) rc = Run(s.commit.get());

    if (rc == SQLITE_DONE) {
        s.dirty.clear();
        if (s.clearPending) s.strayRows = false;
        s.clearPending = false;
        ++s.commits;
        s.busyFrames = 0;
        s.heldFrames = 0;
        if (s.failing) Console::Log(fmt::format("PlayerPrefs: saving to '{}' works again", s.path.string()));
        s.failing = false;
        return true;
    }
    const std::string reason = ErrorText(s.db, rc);
    if (sqlite3_get_autocommit(s.db) == 0) Run(s.rollback.get());
    if ((rc & 0xff) == SQLITE_BUSY && moment == Moment::Frame && ++s.busyFrames < kQuietBusyFrames) return false;
    if (!s.failing) {
        Console::Error(fmt::format(
            "PlayerPrefs: could not save {} change(s) to '{}': {}; they are kept in memory and saving will be retried",
            PendingCount(s), s.path.string(), reason));
    }
    s.failing = true;
    return false;
}

template <typename T>
T Read(const std::string& key, const T& defaultValue) {
    const Store& s = TheStore();
    auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    const T* value = std::get_if<T>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

void Write(const std::string& key, Value value) {
    Store& s = TheStore();
    auto it = s.values.find(key);
    if (it != s.values.end()) {
        if (SameValue(it->second, value)) return;
        it->second = std::move(value);
    } else {
        s.values.emplace(key, std::move(value));
    }
    s.dirty.insert(key);
}

// A store that cannot be written (a read-only directory or file): its values are read
// through a read-only connection, which is then closed, so the run plays on from the
// stored progress and keeps its changes in memory. Immutable is the last resort, for a
// WAL store whose directory does not even allow the read-only index files.
bool LoadReadOnly(Store& s, const std::filesystem::path& file) {
    if (!Exists(file)) return false;
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        std::string uri = "file:";
        for (const char c : file.string()) {
            // The few characters a URI path cannot carry as they are.
            if (c == '?' || c == '#' || c == '%') {
                uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
            } else {
                uri += c;
            }
        }
        uri += query;
        s.ForgetValues();
        const int rc = sqlite3_open_v2(uri.c_str(), &s.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        const Scalar appId = rc == SQLITE_OK ? QueryScalar(s.db, "PRAGMA application_id") : Scalar{};
        const Scalar version = rc == SQLITE_OK ? QueryScalar(s.db, "PRAGMA user_version") : Scalar{};
        const bool ours = appId.rc == SQLITE_ROW && appId.number == kApplicationId && version.rc == SQLITE_ROW &&
                          version.number == kFormatVersion;
        const bool loaded = ours && LoadRows(s).verdict == Verdict::Ready;
        s.Disconnect();
        if (loaded) return true;
    }
    s.ForgetValues();
    return false;
}

}  // namespace

bool PlayerPrefs::Open(const std::filesystem::path& file) {
    Close();
    Store& s = TheStore();
    Outcome outcome = Connect(s, file);
    if (outcome.verdict == Verdict::Ready) {
        StartCheckpoints(s);
        return true;
    }
    s.Disconnect();
    s.ForgetValues();

    if (outcome.verdict == Verdict::Failed) {
        if (LoadReadOnly(s, file)) {
            Console::Warning(fmt::format("PlayerPrefs: '{}' cannot be written ({}); its progress is loaded read-only "
                                         "and nothing will be saved",
                                         file.string(), outcome.reason));
            return false;
        }
        Console::Error(fmt::format("PlayerPrefs: cannot open '{}': {}; preferences are kept in memory only",
                                   file.string(), outcome.reason));
        return false;
    }
    std::filesystem::path aside;
    std::string moveError;
    if (!MoveAside(file, ClockOf(s), aside, moveError)) {
        Console::Error(fmt::format(
            "PlayerPrefs: '{}' is not a usable preferences store ({}) and could not be moved aside to '{}' ({}); "
            "it is left untouched and preferences are kept in memory only",
            file.string(), outcome.reason, aside.string(), moveError));
        return false;
    }
    Console::Error(fmt::format("PlayerPrefs: '{}' is not a usable preferences store ({}); moved it to '{}' and "
                               "starting with empty preferences",
                               file.string(), outcome.reason, aside.string()));
    outcome = Connect(s, file);
    if (outcome.verdict == Verdict::Ready) {
        StartCheckpoints(s);
        return true;
    }
    s.Disconnect();
    s.ForgetValues();
    Console::Error(fmt::format("PlayerPrefs: cannot create a fresh store at '{}': {}; preferences are kept in memory only",
                               file.string(), outcome.reason));
    return false;
}

void PlayerPrefs::Close() {
    Store& s = TheStore();
    if (s.db != nullptr && !Commit(s, Moment::Now)) {
        Console::Error(fmt::format("PlayerPrefs: closing '{}' loses {} unsaved change(s)", s.path.string(),
                                   PendingCount(s)));
    }
    s.Disconnect();
    s.ForgetValues();
}

bool PlayerPrefs::IsOpen() { return TheStore().db != nullptr; }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Read(key, defaultValue); }

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return Read(key, defaultValue); }

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Read(key, defaultValue);
}

void PlayerPrefs::SetInt(const std::string& key, int value) { Write(key, Value(value)); }

void PlayerPrefs::SetFloat(const std::string& key, float value) { Write(key, Value(value)); }

void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Write(key, Value(value)); }

bool PlayerPrefs::HasKey(const std::string& key) { return TheStore().values.count(key) != 0; }

void PlayerPrefs::DeleteKey(const std::string& key) {
    Store& s = TheStore();
    if (s.values.erase(key) != 0) s.dirty.insert(key);
}

void PlayerPrefs::DeleteAll() {
    Store& s = TheStore();
    // Pending deletes already cover an empty store, so only a store with rows needs the wipe.
    if (s.values.empty() && !s.strayRows) return;
    s.values.clear();
    s.dirty.clear();
    s.clearPending = true;
}

void PlayerPrefs::Save() { Commit(TheStore(), Moment::Now); }

void PlayerPrefs::EndFrame() { Commit(TheStore(), Moment::Frame); }

bool PlayerPrefs::HasPendingChanges() {
    const Store& s = TheStore();
    return s.db != nullptr && (s.clearPending || !s.dirty.empty());
}

std::uint64_t PlayerPrefs::CommitCount() { return TheStore().commits; }

void PlayerPrefs::SetClock(const Clock* clock) { TheStore().clock = clock; }

}  // namespace engine
