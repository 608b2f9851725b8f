#include "engine/WalCheckpointer.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <system_error>
#include <utility>

namespace engine {

bool WalCheckpointer::Start(const std::filesystem::path& file, sqlite3* mainDb, std::string& error) {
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
        stopping_ = false;
        failing_ = false;
        unreported_.reset();
        hasUnreported_ = false;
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
    if (pages < kPagesBeforeCheckpoint) return SQLITE_OK;
    static_cast<WalCheckpointer*>(self)->Request();
    // The WAL starts over only once a checkpoint has caught up with the last commit, which a
    // thread never does while commits follow each other without a pause. Past the cap the
    // writer finishes the job itself: one slow commit instead of a WAL without bound.
    if (pages >= kPagesBeforeInlineCheckpoint) {
        // Never waits for the thread's run: while it runs the WAL is being copied already, and
        // a later commit past the cap finds the thread idle.
        std::unique_lock work(static_cast<WalCheckpointer*>(self)->work_, std::try_to_lock);
        if (work.owns_lock()) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

void WalCheckpointer::Request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

void WalCheckpointer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) return;
        requested_ = false;
        lock.unlock();
        // Passive: it never takes the writer's lock, so a frame's commit never waits on it.
        int rc;
        {
            std::lock_guard work(work_);
            rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        std::string message = rc == SQLITE_OK ? std::string() : fmt::format("{} (code {})", sqlite3_errmsg(db_), rc);
        lock.lock();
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
