#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "cli/StopSignals.h"

namespace kestrio::cli {

// A tool's own main. Its arguments arrive in UTF-8 on every system: on Linux
// as the system hands them over, on Windows made from the wide command line
// (cli/WideMain.cpp), where ToolArguments.h finds the wide originals again.
int toolMain(int argc, char** argv);

// The name the tool gives itself in its messages.
extern const char* const kToolName;

// The tool's main as the entry points run it: memory that runs out anywhere
// ends the job with one line and status 1, never an abort, and so does any
// other failure that reaches here; SIGINT and SIGTERM stop the job.
inline int runToolMain(int argc, char** argv) {
  catchStopSignals();
  try {
    return toolMain(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", kToolName);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", kToolName, failure.what());
  }
  return 1;
}

}  // namespace kestrio::cli
