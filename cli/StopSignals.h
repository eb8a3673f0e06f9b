#pragma once

#include <string>

namespace kestrio::cli {

// SIGINT and SIGTERM become a stop request (platform/StopRequest.h) that the
// job's next write sees, so it ends with one line and leaves nothing half
// said; a second one ends the process at once. SIGPIPE is ignored: a closed
// output is then a failed write, EPIPE, which the tool names.
void catchStopSignals();

// The exit status of a job that `signal` stopped, as a shell gives it for a
// process the signal ended: 128 and its number (130 for SIGINT, 143 for SIGTERM).
int stoppedStatus(int signal);

// "stopped by SIGINT", for the start of a message.
std::string stoppedText(int signal);

// The system's words for a failed write's errno; a reader that went away
// (EPIPE) is "output closed".
std::string writeFailureText(int error);

}  // namespace kestrio::cli
