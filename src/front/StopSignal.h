#pragma once

namespace front {

// SIGTERM and SIGINT ask a running front end to end as a quit does: the quit callbacks
// run and the store is closed, instead of the process dying mid-frame. The front ends
// look at the request between frames.
void InstallStopSignals();
bool StopRequested();
// The signal that asked, or 0.
int StopSignal();
void ResetStopForTests();
// As if the signal had arrived (tests).
void RequestStopForTests(int signal);

}  // namespace front
