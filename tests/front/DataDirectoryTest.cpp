// The game program and its data directory: one run at a time, a read-only directory
// played from, and a run stopped by a signal that still saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/PlayerPrefs.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

#ifdef CARMERGE_GAME_BINARY

namespace {

namespace fs = std::filesystem;

// What a finished run leaves behind. The exit code stays -1 when a signal killed the process, so a
// real exit status can be told from a death by signal.
struct GameRun {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts the game program; `asNobody` runs it without the rights of root, whom no
// file mode stops. `onStarted` runs in the test while the program runs.
GameRun Game(const std::vector<std::string>& args, bool asNobody = false,
         const std::function<void(pid_t)>& onStarted = nullptr) {
    // The captured output goes to a directory of its own, not to the data directory, so a test
    // that lists the data directory sees none of it.
    testsupport::TempDir dir("data-dir-game");
    const fs::path outFile = dir.path() / "out", errFile = dir.path() / "err";
    const int outFd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {CARMERGE_GAME_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers borrow the buffers of the strings in `all`, so `all` must be complete before
    // the loop and must not change until execv. The null pointer marks the end of the array for
    // execv.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // The group goes first, because after setuid has given up root, setgid would be refused.
        // Exit codes 120 and 121 tell a failed drop of rights and a failed execv from the game's
        // own codes.
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(120);
        execv(argv[0], argv.data());
        _exit(121);
    }
    ::close(outFd);
    ::close(errFd);
    // The callback runs before waitpid, so the pid still belongs to this child even if it has
    // already ended, and a signal sent to it cannot hit another process.
    if (onStarted) onStarted(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    GameRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(outFile);
    r.err = ReadAll(errFile);
    return r;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character after the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(DataDirectory, ASecondRunOnTheSameDirectoryIsRefusedNamingIt) {
    testsupport::TempDir data("locked");
    const fs::path lock = data.path() / front::GameSession::kLockFileName;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to one open of the file, so a process that opens the file again and
    // asks for the lock conflicts with this one.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as the first run holds it
    const GameRun second = Game({"--headless", "--seconds", "1", "--data-dir", data.path().string()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("'" + data.path().string() + "' is in use by another run"), std::string::npos)
        << second.err;
    EXPECT_FALSE(fs::exists(data.path() / "prefs.db")) << "the second run touched nothing";
    ::close(fd);
    // The lock file still exists here and only the lock is gone, so this run shows that a leftover
    // file does not block the directory.
    const GameRun after = Game({"--headless", "--seconds", "1", "--data-dir", data.path().string()});
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST(DataDirectory, AReadOnlyDirectoryPlaysOnFromItsProgressAndSaysOnceThatNothingIsSaved) {
    testsupport::TempDir data("read-only");
    engine::PlayerPrefs::Open(data.path() / "prefs.db");
    // The stored progress lies past the first level, so the scene 'Level2' expected below shows
    // that the store was read despite the missing write permission.
    engine::PlayerPrefs::SetInt("reachedLevel", 4);
    engine::PlayerPrefs::SetInt("fakeLevelNumber", 2);
    engine::PlayerPrefs::Close();
    ::chmod(data.path().c_str(), 0555);
    // Mode 0555 does not stop root, hence the run as nobody. The mode goes back to 0755
    // afterwards, since an ordinary user cannot remove entries from a directory without write
    // permission.
    const GameRun run = Game({"--headless", "--seconds", "3", "--data-dir", data.path().string()}, true);
    ::chmod(data.path().c_str(), 0755);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("scene 'Level2'"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(Occurrences(run.err, "nothing will be saved"), 1u) << run.err;
    EXPECT_EQ(Occurrences(run.err, "[error]"), 0u) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(data.path())) files.push_back(entry.path().filename().string());
    // Comparing the whole listing also rules out a lock file or any other leftover beside the
    // store.
    EXPECT_EQ(files, std::vector<std::string>{"prefs.db"}) << "nothing was written";
}

TEST(DataDirectory, SigtermAndSigintEndTheRunAsQuittingDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        testsupport::TempDir data("signalled");
        // The length is set far beyond what the test needs, so that the signal and not the end of
        // the time stops the run.
        const GameRun run = Game({"--headless", "--seconds", "100000", "--data-dir", data.path().string()}, false,
                             [&](pid_t pid) {
                                 // Wait for the SDK core to have woken (it writes the first launch time).
                                 const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                 // Either file ends the wait. After 20 seconds the signal is sent
                                 // anyway, and the checks below decide.
                                 while (!fs::exists(data.path() / "Time_Spend") &&
                                        !fs::exists(data.path() / "FIRST_OPEN_TS") &&
                                        std::chrono::steady_clock::now() < deadline) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 }
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 ::kill(pid, signal);
                             });
        // SIGTERM gives 143 and SIGINT 130. Game() reports -1 for a process killed by a signal, so
        // these codes show that the program handled the signal and exited by itself.
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        EXPECT_NE(run.err.find("stopped by signal"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("headless run:"), std::string::npos) << run.out;
        // The quit callbacks ran: the play time was written and the store closed whole.
        EXPECT_TRUE(fs::exists(data.path() / "Time_Spend"));
        engine::PlayerPrefs::Open(data.path() / "prefs.db");
        // The fallback is 0, so a 1 can only have come from the store.
        EXPECT_EQ(engine::PlayerPrefs::GetInt("Car1lock", 0), 1);
        engine::PlayerPrefs::Close();
    }
}

#endif
