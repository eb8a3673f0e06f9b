#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace kestrio::fuzzing {

using Seeds = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The work of a seed maker run as "PROGRAM FOLDER": FOLDER/TARGET filled
// with `seeds`, each a file of its name. Returns main's status: 2, with a
// usage line, unless one folder is given.
inline int writeSeeds(int argc, char** argv, const char* program, const char* target, const Seeds& seeds) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", program);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) writeFile((folder / name).string(), bytes);
  return 0;
}

}  // namespace kestrio::fuzzing
