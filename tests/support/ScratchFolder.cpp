#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace kestrio::testing {

ScratchFolder::ScratchFolder() {
  std::random_device entropy;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kestrio-test-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = utf8FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(pathFromUtf8(path_), ignored);
}

}  // namespace kestrio::testing
