#include "tests/support/Processes.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace kestrio::testing {

CommandResult runCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> block;
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0) result.output.append(block.data(), got);
  const int status = pclose(pipe);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool haveProgram(const std::string& name) {
  return runCommand("command -v " + shellQuoted(name) + " >/dev/null 2>&1").exitStatus == 0;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace kestrio::testing
