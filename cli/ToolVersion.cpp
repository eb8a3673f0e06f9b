#include "cli/ToolVersion.h"

#include <cstdio>

#include "KESTRIOVersion.h"

namespace kestrio::cli {

void printVersion(const char* tool) {
  std::printf("%s (KESTRIO) %s\nMIT License: free to use, change and pass on; no warranty.\n", tool,
              KESTRIO_VERSION_STRING);
}

}  // namespace kestrio::cli
