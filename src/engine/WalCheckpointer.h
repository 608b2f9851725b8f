#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

// Copies a database's WAL back into the file on a thread of its own. A checkpoint syncs
// the WAL and the file, which costs a frame or more, while a commit under
// synchronous=NORMAL syncs nothing: keeping checkpoints off the main thread keeps every
// frame's commit short. The main connection asks for a checkpoint from its WAL hook.
class WalCheckpointer {
public:
    // Pages in the WAL after a commit at which a checkpoint is asked for (SQLite's own default).
    static constexpr int kPagesBeforeCheckpoint = 1000;
    // Pages at which the committing thread checkpoints itself, because the thread is not
    // catching up.
    static constexpr int kPagesBeforeInlineCheckpoint = 4 * kPagesBeforeCheckpoint;

    WalCheckpointer() = default;
    ~WalCheckpointer() { Stop(); }
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Opens a second connection to the (existing) file, hooks `mainDb`'s commits and starts
    // the thread. On failure the main connection keeps SQLite's inline checkpoints.
    bool Start(const std::filesystem::path& file, sqlite3* mainDb, std::string& error);
    // Joins the thread and closes its connection; unhooks the main connection.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // A checkpoint failure that has not been reported yet (the next ones stay quiet until
    // a checkpoint succeeds). For the main thread to log.
    std::optional<std::string> TakeFailure();

    // Checkpoints finished, for tests that want to see the thread at work.
    std::uint64_t Completed() const { return completed_.load(std::memory_order_relaxed); }

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
    void Request();
    void Run();

    sqlite3* mainDb_ = nullptr;
    sqlite3* db_ = nullptr;  // used by the thread only
    std::thread thread_;
    std::mutex mutex_;
    std::mutex work_;  // held by whichever thread is checkpointing
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    bool failing_ = false;                   // guarded by mutex_
    std::optional<std::string> unreported_;  // guarded by mutex_
    std::atomic<bool> hasUnreported_{false};
    std::atomic<std::uint64_t> completed_{0};
};

}  // namespace engine
