#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>

#include "cli/SystemText.h"
#include "platform/StopRequest.h"

namespace kestrio::cli {
namespace {

void askToStop(int signal) { platform::requestStop(signal); }

}  // namespace

void catchStopSignals() {
#if defined(_WIN32)
  // The C runtime runs the handler on a thread of its own and resets it to
  // the default after one signal.
  std::signal(SIGINT, askToStop);
  std::signal(SIGTERM, askToStop);
#else
  struct sigaction action = {};
  action.sa_handler = askToStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write blocked on a pipe returns, and the stop is seen.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

int stoppedStatus(int signal) { return 128 + signal; }

std::string stoppedText(int signal) {
  switch (signal) {
    case SIGINT: return "stopped by SIGINT";
    case SIGTERM: return "stopped by SIGTERM";
    default: return "stopped by signal " + std::to_string(signal);
  }
}

std::string writeFailureText(int error) { return error == EPIPE ? "output closed" : systemText(error); }

}  // namespace kestrio::cli
