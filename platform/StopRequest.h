#pragma once

namespace kestrio::platform {

// A stop that a tool asks for from its signal handler (SIGINT, SIGTERM):
// the reads and writes of this layer then fail with EINTR instead of going
// on, so a job ends at its next write, even one blocked on a pipe. Nothing
// in the libraries asks for one, so their calls never see it.

// Safe in a signal handler: it only stores the signal's number.
void requestStop(int signalNumber) noexcept;

// The signal that asked for the stop, or 0.
int stopSignal() noexcept;

inline bool stopRequested() noexcept { return stopSignal() != 0; }

}  // namespace kestrio::platform
