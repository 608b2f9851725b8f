#include "engine/WalCheckpointer.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <system_error>
#include <utility>

namespace engine {

namespace {

std::mutex hookMutex;
std::function<void()> beforeCheckpoint;  // guarded by hookMutex

std::function<void()> BeforeCheckpointHook() {
    std::lock_guard lock(hookMutex);
    return beforeCheckpoint;
}

}  // namespace

void WalCheckpointer::SetBeforeCheckpointForTests(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    beforeCheckpoint = std::move(hook);
}

bool WalCheckpointer::Start(const std::filesystem::path& file, sqlite3* mainDb, std::string& error, PastCap pastCap) {
    Stop();
    if (sqlite3_threadsafe() == 0) {
        error = "this SQLite is built without thread support";
        return false;
    }
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                   nullptr);
    if (rc == SQLITE_OK) {
        // The checkpoint syncs by this connection's setting; match the main one.
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    } else {
        error = fmt::format("{} (code {})", db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), rc);
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        requested_ = false;
        startOver_ = false;
        stopping_ = false;
        failing_ = false;
        unreported_.reset();
        hasUnreported_ = false;
        busy_ = false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        error = e.what();
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    mainDb_ = mainDb;
    pastCap_ = pastCap;
    walPages_ = 0;
    // Replaces SQLite's inline auto-checkpoint on the main connection.
    sqlite3_wal_hook(mainDb_, &WalCheckpointer::OnCommit, this);
    return true;
}

void WalCheckpointer::Stop() {
    if (mainDb_ != nullptr) {
        sqlite3_wal_hook(mainDb_, nullptr, nullptr);
        // Whoever uses the connection next gets the inline checkpoints back.
        sqlite3_wal_autocheckpoint(mainDb_, kPagesBeforeCheckpoint);
        mainDb_ = nullptr;
    }
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    busy_ = false;
    walPages_ = 0;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
}

std::optional<std::string> WalCheckpointer::TakeFailure() {
    if (!hasUnreported_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    hasUnreported_ = false;
    return std::exchange(unreported_, std::nullopt);
}

int WalCheckpointer::OnCommit(void* self, sqlite3* db, const char*, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    checkpointer->walPages_ = pages;
    if (pages < kPagesBeforeCheckpoint) return SQLITE_OK;
    const bool overCap = pages >= kPagesCap;
    checkpointer->Request(overCap && checkpointer->pastCap_ == PastCap::WriterHolds);
    if (overCap && checkpointer->pastCap_ == PastCap::CheckpointInline) {
        // Never waits for the thread's run: while it runs the WAL is being copied already, and
        // a later commit past the cap finds the thread idle.
        std::unique_lock work(checkpointer->work_, std::try_to_lock);
        if (work.owns_lock()) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

bool WalCheckpointer::WaitUntilIdle(std::chrono::microseconds budget) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, budget, [this] { return !busy_.load(std::memory_order_relaxed); });
}

void WalCheckpointer::Request(bool startOver) {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
        startOver_ = startOver_ || startOver;
        busy_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
}

// The first commit into a WAL that starts over writes and syncs its header. A writer holding
// its commits for this checkpoint would pay that sync on its own thread, so the thread commits
// first: the header page as it stands, which changes nothing but begins the WAL anew. When the
// writer has the lock after all, it starts the WAL over itself.
void WalCheckpointer::StartOver() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &read, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(read);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(read, 0) : 0;
    sqlite3_finalize(read);
    if (rc == SQLITE_ROW) {
        rc = sqlite3_exec(db_, fmt::format("PRAGMA user_version = {}", version).c_str(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WalCheckpointer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) return;
        requested_ = false;
        const bool startOver = std::exchange(startOver_, false);
        lock.unlock();
        if (const std::function<void()> hook = BeforeCheckpointHook()) hook();
        // Passive: it never takes the writer's lock, so a frame's commit never waits on it.
        int rc;
        {
            std::lock_guard work(work_);
            int walFrames = 0;
            int copied = 0;
            rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
            if (rc == SQLITE_OK && startOver && walFrames > 0 && copied == walFrames) StartOver();
        }
        std::string message = rc == SQLITE_OK ? std::string() : fmt::format("{} (code {})", sqlite3_errmsg(db_), rc);
        lock.lock();
        // A request that came during the run wants frames this run did not see.
        if (!requested_) {
            busy_.store(false, std::memory_order_release);
            idle_.notify_all();
        }
        if (rc == SQLITE_OK || rc == SQLITE_BUSY) {
            // Busy means another checkpoint is running, which does the same work.
            failing_ = false;
            completed_.fetch_add(1, std::memory_order_relaxed);
        } else if (!failing_) {
            failing_ = true;
            unreported_ = std::move(message);
            hasUnreported_.store(true, std::memory_order_release);
        }
    }
}

}  // namespace engine
