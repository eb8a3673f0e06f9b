#include "tests/support/ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/Processes.h"

namespace kestrio::testing {

ToolRun runTool(const std::string& program, const std::string& folder, const std::string& arguments) {
  const std::string out = folder + "/tool.out";
  const std::string error = folder + "/tool.err";
  const std::string command = "cd " + shellQuoted(folder) + " && " + shellQuoted(program) + " " + arguments + " >" +
                              shellQuoted(out) + " 2>" + shellQuoted(error);
  const int status = std::system(command.c_str());
  ToolRun result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  result.out = text(readFileBytes(out));
  result.error = text(readFileBytes(error));
  std::remove(out.c_str());
  std::remove(error.c_str());
  return result;
}

}  // namespace kestrio::testing
