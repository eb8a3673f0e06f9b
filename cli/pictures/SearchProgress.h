#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "cli/ProgressLine.h"

namespace kestrio::pictures {

// The search's progress line on a terminal: bytes searched of all (when the
// size is known), the rate and the pictures so far. Nothing without a terminal.
class SearchProgress {
 public:
  SearchProgress(std::FILE* terminal, std::uint64_t total);
  void update(std::uint64_t searched, std::size_t pictures);
  void clear();

 private:
  std::unique_ptr<cli::ProgressLine> line_;
  std::uint64_t total_;
};

}  // namespace kestrio::pictures
