#include "QuorvaneCore/Core/QuorvaneRequestQueue.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Console.h"
#include "engine/Time.h"
#include "engine/WalCheckpointer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilter = "QUEUE";

// Opening may wait for a killed process's WAL to be recovered; once open, a statement
// on the main thread waits at most a few frames for a lock (the checkpoint thread's
// brief hold on the WAL index), never seconds.
constexpr int kOpenBusyMs = 2000;
constexpr int kBusyMs = 50;

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Describe(sqlite3* db, const char* what) {
    return fmt::format("{0}: {1}", what, db != nullptr ? sqlite3_errmsg(db) : "no database");
}

// One prepared statement, finalised with its scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw SqlError(Describe(db, "prepare"));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(statement_, index, value), "bind");
        return *this;
    }
    Statement& Bind(int index, const std::string& value) {
        Check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
              "bind");
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqlError(Describe(db_, "step"));
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                               : std::string();
    }

private:
    void Check(int rc, const char* what) const {
        if (rc != SQLITE_OK) throw SqlError(Describe(db_, what));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SqlError(text);
    }
}

// Ends an open transaction when the scope is left by an exception.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        Exec(db_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

struct Row {
    std::int64_t id = 0;
    QuorvaneRequest request;
};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS requests ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused, so id order is queue order
    " url TEXT NOT NULL,"
    " data TEXT NOT NULL,"
    " tryCount INTEGER NOT NULL DEFAULT 0,"
    " lastTryTS INTEGER NOT NULL DEFAULT 0,"
    " isOffline INTEGER NOT NULL DEFAULT 0,"
    " statusCode INTEGER NOT NULL DEFAULT 0)";

sqlite3* OpenDatabase(const std::string& name) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = Describe(db, "open");
        sqlite3_close(db);
        throw SqlError(why);
    }
    try {
        sqlite3_busy_timeout(db, kOpenBusyMs);
        // WAL with NORMAL: a commit is in the OS's hands before it returns, which is
        // what survives a killed process; only a power cut could take the last ones.
        Exec(db, "PRAGMA journal_mode=WAL");
        Exec(db, "PRAGMA synchronous=NORMAL");
        Exec(db, kSchema);
        // Reading the table makes a file that is not a database fail here.
        Statement(db, "SELECT COUNT(*) FROM requests").Step();
        sqlite3_busy_timeout(db, kBusyMs);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

std::vector<Row> ReadRows(sqlite3* db, std::optional<std::size_t> limit = std::nullopt) {
    std::vector<Row> rows;
    Statement select(db,
                     limit ? "SELECT id, url, data, tryCount, lastTryTS, isOffline, statusCode FROM requests"
                             " ORDER BY id LIMIT ?1"
                           : "SELECT id, url, data, tryCount, lastTryTS, isOffline, statusCode FROM requests"
                             " ORDER BY id");
    if (limit) select.Bind(1, static_cast<std::int64_t>(*limit));
    while (select.Step()) {
        Row row;
        row.id = select.Int(0);
        row.request.url = select.Text(1);
        row.request.data = select.Text(2);
        row.request.tryCount = static_cast<int>(select.Int(3));
        row.request.lastTryTS = select.Int(4);
        row.request.isOffline = select.Int(5) != 0;
        row.request.statusCode = static_cast<int>(select.Int(6));
        rows.push_back(std::move(row));
    }
    return rows;
}

void InsertRow(sqlite3* db, const QuorvaneRequest& request) {
    Statement insert(db,
                     "INSERT INTO requests (url, data, tryCount, lastTryTS, isOffline, statusCode)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, request.url)
        .Bind(2, request.data)
        .Bind(3, request.tryCount)
        .Bind(4, request.lastTryTS)
        .Bind(5, request.isOffline ? 1 : 0)
        .Bind(6, request.statusCode);
    insert.Step();
}

std::size_t CountRows(sqlite3* db) {
    Statement count(db, "SELECT COUNT(*) FROM requests");
    count.Step();
    return static_cast<std::size_t>(std::max<std::int64_t>(0, count.Int(0)));
}

// The backend will never take this request as it is: sending it again only keeps every
// request behind it waiting. Time-outs, "too early" and rate limits are the backend's
// state, not the request's, so they are worth another try; so are refused credentials,
// which a fixed game secret or setting cures (dropping them would empty the whole queue).
bool IsFinalRefusal(int statusCode) {
    return statusCode >= 400 && statusCode < 500 && statusCode != 401 && statusCode != 403 && statusCode != 408 &&
           statusCode != 425 && statusCode != 429;
}

std::string JoinUrl(const std::string& base, const std::string& path) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!path.empty() && path.front() != '/') url += '/';
    return url + path;
}

}  // namespace

struct QuorvaneRequestQueue::State {
    sqlite3* db = nullptr;
    // Copies the file's WAL back on a thread of its own, so an enqueue never pays for it.
    engine::WalCheckpointer checkpointer;
    bool durable = false;
    std::size_t count = 0;
    std::string backendUrl;
    std::shared_ptr<IQueueSender> sender;
    bool sending = false;
    std::uint64_t attempt = 0;  // names the send in flight; a late answer to an older one is ignored
    std::int64_t sendingId = 0;
    std::string sendingPath;       // for the log line of a refusal
    std::size_t sendingBytes = 0;  // the body is analytics data: only its size is logged
    int failures = 0;
    double nextAttemptAt = 0;
    bool dropping = false;  // within a run of drops, logged once

    ~State() { CloseDatabase(); }

    void CloseDatabase() {
        checkpointer.Stop();
        if (db != nullptr) sqlite3_close(db);
        db = nullptr;
    }

    void OpenMemory() {
        CloseDatabase();
        db = OpenDatabase(":memory:");
        durable = false;
        count = 0;
    }

    void Finish(std::uint64_t forAttempt, int statusCode);

    // A send in flight belongs to the database it came from; its answer must not touch
    // another one, and another database starts without a back-off.
    void ForgetDelivery() {
        sending = false;
        ++attempt;
        failures = 0;
        nextAttemptAt = 0;
        dropping = false;
    }
};

QuorvaneRequestQueue::QuorvaneRequestQueue() : state_(std::make_shared<State>()) {
    try {
        state_->OpenMemory();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kFilter, std::string("Cannot create the in-memory request queue: ") + e.what(), true);
    }
}

QuorvaneRequestQueue::~QuorvaneRequestQueue() = default;

bool QuorvaneRequestQueue::Open(const fs::path& file) {
    State& s = *state_;
    sqlite3* opened = nullptr;
    try {
        opened = OpenDatabase(file.string());
    } catch (const std::exception& first) {
        if (::access(file.parent_path().c_str(), W_OK) != 0) {
            // A read-only data directory is not damage: the file stays as it is.
            QuorvaneLog::LogError(kFilter,
                                  fmt::format("The request queue '{0}' cannot be written ({1}); requests stay in memory",
                                              file.string(), first.what()),
                                  false);
            return false;
        }
        // A damaged file must not stop queueing for good: keep it for inspection under
        // a dated name and start a new one. Headless runs start at the same clock every
        // time, so the name counts up until it is free: an earlier copy is never replaced.
        const fs::path base = fs::path(file.string() + fmt::format(".broken-{0}", Utils::Timestamp()));
        fs::path aside = base;
        std::error_code ec;
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) || fs::exists(fs::symlink_status(aside.string() + "-wal", ec));
             ++n) {
            aside = fs::path(base.string() + fmt::format("-{0}", n));
        }
        fs::rename(file, aside, ec);
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path side = file;
            side += suffix;
            fs::path sideAside = aside;
            sideAside += suffix;
            std::error_code ignored;
            if (fs::exists(side, ignored)) fs::rename(side, sideAside, ignored);
        }
        const std::string damage = fmt::format("The request queue '{0}' could not be used ({1}); it was moved to '{2}'",
                                               file.string(), first.what(), aside.string());
        // Said whatever the log level, as the stored preferences say theirs.
        if (!QuorvaneLog::IsLoggingEnabled()) engine::Console::Error("<" + std::string(kFilter) + "> " + damage);
        QuorvaneLog::LogError(kFilter, damage, true);
        try {
            opened = OpenDatabase(file.string());
        } catch (const std::exception& second) {
            QuorvaneLog::LogError(kFilter,
                                  fmt::format("The request queue '{0}' cannot be created ({1}); requests stay in memory",
                                              file.string(), second.what()),
                                  true);
            return false;
        }
    }
    try {
        // What was queued in memory goes after what the file already holds.
        std::vector<Row> carried = s.db != nullptr ? ReadRows(s.db) : std::vector<Row>();
        if (!carried.empty()) {
            Transaction transaction(opened);
            for (const Row& row : carried) InsertRow(opened, row.request);
            transaction.Commit();
        }
        const std::size_t count = CountRows(opened);
        s.CloseDatabase();
        s.db = opened;
        s.durable = true;
        s.count = count;
        s.ForgetDelivery();
        std::string why;
        if (!s.checkpointer.Start(file, s.db, why)) {
            QuorvaneLog::Log(kFilter, "Checkpoints of the request queue run on the main thread: " + why);
        }
        return true;
    } catch (const std::exception& e) {
        sqlite3_close(opened);
        QuorvaneLog::LogError(kFilter, fmt::format("Cannot open the request queue '{0}': {1}", file.string(), e.what()),
                              true);
        return false;
    }
}

void QuorvaneRequestQueue::Close() {
    State& s = *state_;
    s.ForgetDelivery();
    try {
        s.OpenMemory();
    } catch (const std::exception& e) {
        s.CloseDatabase();
        QuorvaneLog::LogError(kFilter, std::string("Cannot create the in-memory request queue: ") + e.what(), true);
    }
}

bool QuorvaneRequestQueue::IsDurable() const { return state_->durable; }

void QuorvaneRequestQueue::Enqueue(const QuorvaneRequest& request) {
    State& s = *state_;
    if (s.db == nullptr) {
        QuorvaneLog::LogError(kFilter, "No request queue: the request to " + request.url + " was dropped", true);
        return;
    }
    try {
        Transaction transaction(s.db);
        std::size_t dropped = 0;
        if (s.count >= MaxQueuedRequests) {
            dropped = s.count - MaxQueuedRequests + 1;
            Statement drop(s.db, "DELETE FROM requests WHERE id IN (SELECT id FROM requests ORDER BY id LIMIT ?1)");
            drop.Bind(1, static_cast<std::int64_t>(dropped));
            drop.Step();
        }
        InsertRow(s.db, request);
        transaction.Commit();
        s.count = s.count - dropped + 1;
        if (dropped > 0 && !s.dropping) {
            s.dropping = true;
            QuorvaneLog::LogError(kFilter,
                                  fmt::format("The request queue is full ({0} requests): the oldest are being dropped",
                                              MaxQueuedRequests),
                                  false);
        }
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kFilter,
                              fmt::format("The request to {0} could not be queued and was dropped: {1}", request.url,
                                          e.what()),
                              true);
    }
}

std::size_t QuorvaneRequestQueue::Count() const { return state_->count; }

std::vector<QuorvaneRequest> QuorvaneRequestQueue::Pending() const {
    std::vector<QuorvaneRequest> requests;
    if (state_->db == nullptr) return requests;
    try {
        for (Row& row : ReadRows(state_->db)) requests.push_back(std::move(row.request));
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kFilter, std::string("Cannot read the request queue: ") + e.what(), false);
    }
    return requests;
}

void QuorvaneRequestQueue::SetBackendUrl(std::string url) { state_->backendUrl = std::move(url); }
const std::string& QuorvaneRequestQueue::BackendUrl() const { return state_->backendUrl; }
void QuorvaneRequestQueue::SetSender(std::shared_ptr<IQueueSender> sender) { state_->sender = std::move(sender); }
bool QuorvaneRequestQueue::IsSending() const { return state_->sending; }
int QuorvaneRequestQueue::ConsecutiveFailures() const { return state_->failures; }
double QuorvaneRequestQueue::NextAttemptTime() const { return state_->nextAttemptAt; }

double QuorvaneRequestQueue::BackoffDelay(int consecutiveFailures) {
    if (consecutiveFailures <= 0) return 0;
    // The exponent is capped before it can overflow the double; the cap then holds.
    const int exponent = std::min(consecutiveFailures - 1, 30);
    return std::min(BackoffBaseSeconds * std::ldexp(1.0, exponent), BackoffMaxSeconds);
}

void QuorvaneRequestQueue::Pump() {
    // A sender's answer may end the queue's owner; the state lives until this returns.
    const std::shared_ptr<State> keep = state_;
    for (int sent = 0; sent < MaxSendsPerPump; ++sent) {
        State& s = *keep;
        if (s.sending || s.db == nullptr || s.count == 0 || s.backendUrl.empty() || !s.sender) return;
        if (engine::Time::unscaledTime() < s.nextAttemptAt) return;

        Row head;
        try {
            std::vector<Row> rows = ReadRows(s.db, 1);
            if (rows.empty()) {
                s.count = 0;
                return;
            }
            head = std::move(rows.front());
            // The try is counted before sending, so a process killed mid-send still
            // shows it on the next start.
            Statement update(s.db, "UPDATE requests SET tryCount = tryCount + 1, lastTryTS = ?1 WHERE id = ?2");
            update.Bind(1, Utils::Timestamp()).Bind(2, head.id);
            update.Step();
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(kFilter, std::string("Cannot read the request queue: ") + e.what(), false);
            ++s.failures;
            s.nextAttemptAt = engine::Time::unscaledTime() + BackoffDelay(s.failures);
            return;
        }

        s.sending = true;
        s.sendingId = head.id;
        s.sendingPath = head.request.url;
        s.sendingBytes = head.request.data.size();
        const std::uint64_t attempt = ++s.attempt;
        std::weak_ptr<State> weak = keep;
        std::shared_ptr<IQueueSender> sender = s.sender;
        try {
            sender->Send(JoinUrl(s.backendUrl, head.request.url), head.request.data, [weak, attempt](int statusCode) {
                if (std::shared_ptr<State> alive = weak.lock()) alive->Finish(attempt, statusCode);
            });
        } catch (const std::exception& e) {
            QuorvaneLog::LogError(kFilter, std::string("The request sender failed: ") + e.what(), false);
            s.Finish(attempt, 0);
        } catch (...) {
            QuorvaneLog::LogError(kFilter, "The request sender failed", false);
            s.Finish(attempt, 0);
        }
        // Still in flight: the answer comes on a later frame.
        if (s.sending) return;
    }
}

void QuorvaneRequestQueue::State::Finish(std::uint64_t forAttempt, int statusCode) {
    if (!sending || forAttempt != attempt) return;
    sending = false;
    if (std::optional<std::string> failure = checkpointer.TakeFailure()) {
        QuorvaneLog::LogError(kFilter, "Cannot copy the request queue's WAL into its file: " + *failure, false);
    }
    const bool delivered = statusCode >= 200 && statusCode < 300;
    const bool refused = IsFinalRefusal(statusCode);
    try {
        if (delivered || refused) {
            Statement remove(db, "DELETE FROM requests WHERE id = ?1");
            remove.Bind(1, sendingId);
            remove.Step();
            if (sqlite3_changes(db) > 0 && count > 0) --count;
            if (count < MaxQueuedRequests) dropping = false;
        } else {
            Statement update(db, "UPDATE requests SET statusCode = ?1, isOffline = ?2 WHERE id = ?3");
            update.Bind(1, statusCode).Bind(2, statusCode == 0 ? 1 : 0).Bind(3, sendingId);
            update.Step();
        }
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kFilter, std::string("Cannot update the request queue: ") + e.what(), false);
    }
    if (refused) {
        QuorvaneLog::LogError(kFilter,
                              fmt::format("The backend refused the request to {0} with status {1}; it was dropped "
                                          "({2} bytes)",
                                          sendingPath, statusCode, sendingBytes),
                              false);
    }
    if (delivered || refused) {
        // The backend answered, so it is there: the next request goes without waiting.
        failures = 0;
        nextAttemptAt = 0;
    } else {
        failures = failures == INT32_MAX ? failures : failures + 1;
        nextAttemptAt = engine::Time::unscaledTime() + BackoffDelay(failures);
        QuorvaneLog::Log(kFilter, fmt::format("Sending failed (status {0}); next try in {1} s", statusCode,
                                              BackoffDelay(failures)));
    }
}
