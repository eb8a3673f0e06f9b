#include "tests/support/Utf8Paths.h"

namespace kestrio::testing {

std::filesystem::path pathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

std::string narrowFromUtf8(const std::string& name) {
#if defined(_WIN32)
  return platform::narrowFromWide(wideFromUtf8(name).c_str());
#else
  return name;
#endif
}

}  // namespace kestrio::testing
