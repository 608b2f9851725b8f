#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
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
//
// The WAL starts over only once a checkpoint has caught up with the last commit, which the
// thread never does while commits follow each other without a pause. So the WAL has a cap,
// and what happens past it is the writer's choice: a writer that must commit at once
// checkpoints itself there (one slow commit instead of a WAL without bound); a writer that
// can wait holds its commits while ShouldHoldCommits() says so, which gives the thread the
// pause it needs, and never syncs on its own thread: the thread also begins the WAL anew,
// which costs a sync of its own.
class WalCheckpointer {
public:
    // Pages in the WAL after a commit at which a checkpoint is asked for (SQLite's own default).
    static constexpr int kPagesBeforeCheckpoint = 1000;
    // Pages past which the thread is not catching up by itself.
    static constexpr int kPagesCap = 4 * kPagesBeforeCheckpoint;

    enum class PastCap {
        CheckpointInline,  // the committing thread checkpoints (when the thread is not at it already)
        WriterHolds,       // the writer holds commits while ShouldHoldCommits(); no inline checkpoint
    };

    WalCheckpointer() = default;
    ~WalCheckpointer() { Stop(); }
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Opens a second connection to the (existing) file, hooks `mainDb`'s commits and starts
    // the thread. On failure the main connection keeps SQLite's inline checkpoints.
    bool Start(const std::filesystem::path& file, sqlite3* mainDb, std::string& error,
               PastCap pastCap = PastCap::CheckpointInline);
    // Joins the thread and closes its connection; unhooks the main connection.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // A checkpoint failure that has not been reported yet (the next ones stay quiet until
    // a checkpoint succeeds). For the main thread to log.
    std::optional<std::string> TakeFailure();

    // For a PastCap::WriterHolds writer, on the committing thread: the last commit left the WAL
    // past the cap and a checkpoint is asked for or running. A commit held until this turns
    // false lets that checkpoint copy every frame, and the next commit starts the WAL over.
    bool ShouldHoldCommits() const {
        return pastCap_ == PastCap::WriterHolds && walPages_ >= kPagesCap && busy_.load(std::memory_order_acquire);
    }
    // Pages in the WAL after the committing thread's last commit.
    int WalPages() const { return walPages_; }
    // Waits at most `budget` for the asked-for checkpoints to finish; true when they have.
    bool WaitUntilIdle(std::chrono::microseconds budget);

    // Checkpoints finished, for tests that want to see the thread at work.
    std::uint64_t Completed() const { return completed_.load(std::memory_order_relaxed); }

    // Runs on the checkpoint thread before each of its checkpoints; nullptr removes it. Lets a
    // test keep a checkpoint running for as long as it likes, as a slow disk would.
    static void SetBeforeCheckpointForTests(std::function<void()> hook);

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
    void Request(bool startOver);
    void StartOver();
    void Run();

    sqlite3* mainDb_ = nullptr;
    PastCap pastCap_ = PastCap::CheckpointInline;
    int walPages_ = 0;  // committing thread only
    sqlite3* db_ = nullptr;  // used by the thread only
    std::thread thread_;
    std::mutex mutex_;
    std::mutex work_;  // held by whichever thread is checkpointing
    std::condition_variable wake_;
    std::condition_variable idle_;  // busy_ turned false
    bool requested_ = false;
    bool startOver_ = false;  // the checkpoint asked for should also begin the WAL anew
    bool stopping_ = false;
    std::atomic<bool> busy_{false};  // a checkpoint is asked for or running; written under mutex_
    bool failing_ = false;                   // guarded by mutex_
    std::optional<std::string> unreported_;  // guarded by mutex_
    std::atomic<bool> hasUnreported_{false};
    std::atomic<std::uint64_t> completed_{0};
};

}  // namespace engine
