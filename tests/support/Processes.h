#pragma once

#include <string>

namespace kestrio::testing {

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output, and standard error where the command sends it there
};

// Runs a shell command and collects its standard output.
CommandResult runCommand(const std::string& command);

// Whether a program can be found on PATH.
bool haveProgram(const std::string& name);

// A shell word that stands for `text` exactly.
std::string shellQuoted(const std::string& text);

}  // namespace kestrio::testing
