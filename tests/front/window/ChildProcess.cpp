/*
 * Runs child processes for the window tests: one kind to its end with its output collected, the
 * other an X server that lives as long as its object. Both fork, tie the child's life to the
 * parent's and replace the child with exec. A finished program's output comes back through
 * temporary files, while the X server reports its display number through a pipe whose closing also
 * signals failure.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

extern char** environ;

namespace windowtest {

namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Inherited entries named in the changes are dropped before the new values are added, so no
// variable appears twice. With DISPLAY mapped to an empty string, the child gets no DISPLAY at
// all.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!changes.count(key)) out.push_back(entry);
    }
    for (const auto& [key, value] : changes) {
        if (!value.empty()) out.push_back(key + "=" + value);
    }
    return out;
}

// The result points into the given strings and ends with the null that execve requires; the
// strings must outlive it and stay unmodified.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argvIn, const std::map<std::string, std::string>& env) {
    testsupport::TempDir dir("child");
    const std::string outFile = (dir.path() / "out").string(), errFile = (dir.path() / "err").string();
    std::vector<std::string> args = argvIn, envStrings = Environment(env);
    // All allocation happens before the fork, leaving the child only system calls to make.
    std::vector<char*> argv = Pointers(args), envp = Pointers(envStrings);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; the changed
        // parent id reveals that.
        if (getppid() != parent) _exit(127);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Files cannot fill up like a pipe, so the parent can wait first and read afterwards
        // without a deadlock.
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    ProcessResult result;
    if (pid < 0) {
        result.err = std::string("fork failed: ") + std::strerror(errno);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outFile);
    result.err = ReadFile(errFile);
    return result;
}

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        // If the pipe already sits on descriptor 3, dup2 would change nothing and the close would
        // shut the very end Xvfb needs.
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held a write end, the read below would never see end of file if Xvfb died.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error_ = "fork failed";
        return;
    }
    // Stored before the outcome is known, so the destructor also reaps a server that failed to
    // start.
    pid_ = pid;
    std::string number;
    char c = 0;
    // Blocks until Xvfb is ready (it writes the number then) or has died (end of file).
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start (is the xvfb package installed?)";
        return;
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace windowtest
