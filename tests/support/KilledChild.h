#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace testsupport {

// What a child killed by RunUntilKilled left behind.
struct KilledChild {
    std::uint32_t lastReported = 0;  // the last number it reported before it died; 0 when none
    bool killed = false;             // it died of the SIGKILL rather than by itself
    int status = 0;                  // as waitpid gave it
};

// Forks a child that runs work(reportFd) and reports its progress as numbers
// (ReportNumber), never returning (it _exits when it must stop by itself). The parent
// reads reportsBeforeKill reports, spins for spin so the kill lands somewhere inside the
// child's work rather than right after a report, kills it with SIGKILL, and reads what
// else reached the pipe. For durability tests: whatever the child had committed when it
// reported n must survive.
KilledChild RunUntilKilled(const std::function<void(int reportFd)>& work, int reportsBeforeKill,
                           std::chrono::microseconds spin);

// In the child: false when the report could not be written.
bool ReportNumber(int reportFd, std::uint32_t n);

}  // namespace testsupport
