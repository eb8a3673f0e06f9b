#pragma once

namespace kestrio::cli {

// Prints "TOOL (KESTRIO) 1.0.0" and the licence line for --version.
void printVersion(const char* tool);

}  // namespace kestrio::cli
