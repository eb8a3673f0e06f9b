#pragma once

#include <string>

namespace kestrio::testing {

struct ToolRun {
  int exitStatus = -1;
  std::string out;
  std::string error;
};

// Runs `program` in `folder` with `arguments` as a shell would split them,
// and collects what it writes to standard output and standard error.
ToolRun runTool(const std::string& program, const std::string& folder, const std::string& arguments);

}  // namespace kestrio::testing
