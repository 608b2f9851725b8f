/*
 * Forks a child that sends numbers through a pipe, kills it after enough of them plus a spin, and
 * drains the pipe only once the child is reaped, so that the last number sent is known.
 */
#include "support/KilledChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

KilledChild RunUntilKilled(const std::function<void(int reportFd)>& work, int reportsBeforeKill,
                           std::chrono::microseconds spin) {
    KilledChild outcome;
    int fds[2];
    if (pipe(fds) != 0) return outcome;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        work(fds[1]);
        _exit(100);  // work must not return
    }
    // The parent must give up its write end, or the draining loop below would block instead of
    // meeting the end of the pipe.
    close(fds[1]);
    std::uint32_t n = 0;
    for (int r = 0; r < reportsBeforeKill && read(fds[0], &n, sizeof n) == sizeof n; ++r) outcome.lastReported = n;
    const auto until = std::chrono::steady_clock::now() + spin;
    while (std::chrono::steady_clock::now() < until) {
    }
    kill(pid, SIGKILL);
    waitpid(pid, &outcome.status, 0);
    while (read(fds[0], &n, sizeof n) == sizeof n) outcome.lastReported = n;
    close(fds[0]);
    outcome.killed = WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGKILL;
    return outcome;
}

bool ReportNumber(int reportFd, std::uint32_t n) {
    return write(reportFd, &n, sizeof n) == static_cast<ssize_t>(sizeof n);
}

}  // namespace testsupport
