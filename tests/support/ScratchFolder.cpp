#include "tests/support/ScratchFolder.h"

#include "platform/WideText.h"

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
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::wstring wideFromUtf8(const std::string& text) { return platform::wideFromNarrow(text); }

}  // namespace kestrio::testing
