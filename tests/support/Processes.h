#pragma once

#include <optional>
#include <string>

namespace kestrio::testing {

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output, and standard error where the command sends it there
};

// Runs a shell command and collects its standard output.
CommandResult runCommand(const std::string& command);

// The full path of a program found on PATH.
std::optional<std::string> findProgram(const std::string& name);
inline bool haveProgram(const std::string& name) { return findProgram(name).has_value(); }

// A shell word that stands for `text` exactly.
std::string shellQuoted(const std::string& text);

}  // namespace kestrio::testing
