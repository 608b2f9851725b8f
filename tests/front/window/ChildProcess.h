#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace windowtest {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string out, err;
};

// Runs a program to its end with extra environment variables (an empty value removes
// the variable) and returns its exit code and output. The child dies with the test,
// so a test killed by its time-out leaves nothing behind.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);

// A virtual X display of its own for the test's lifetime. Xvfb picks a free display
// number itself (-displayfd) and reports it once it accepts clients, so parallel tests
// never race for a number and nobody waits on a timer.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb could not start (see error()).
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

private:
    int pid_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace windowtest
