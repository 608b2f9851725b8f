#include "front/StopSignal.h"

#include <csignal>

namespace front {

namespace {
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }
}  // namespace

void InstallStopSignals() {
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a front end asleep between frames wakes at once.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }
int StopSignal() { return static_cast<int>(g_stopSignal); }
void ResetStopForTests() { g_stopSignal = 0; }
void RequestStopForTests(int signal) { g_stopSignal = signal; }

}  // namespace front
