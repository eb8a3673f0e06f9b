#include "cli/ToolArguments.h"

#include <filesystem>

#include "platform/WideText.h"

namespace kestrio::cli {

#if defined(_WIN32)
namespace {
std::vector<std::wstring>& wideArguments() {
  static std::vector<std::wstring> arguments;
  return arguments;
}
}  // namespace

void rememberWideArguments(std::vector<std::wstring> arguments) { wideArguments() = std::move(arguments); }

std::wstring widePath(std::string_view argument) {
  // The original keeps what UTF-8 cannot carry (a lone surrogate).
  for (const std::wstring& wide : wideArguments()) {
    if (platform::utf8FromWide(wide) == argument) return wide;
  }
  return platform::wideFromUtf8(argument);
}

platform::FileHandle openArgumentPath(const std::string& argument, const char* mode) {
  return platform::openByWidePath(widePath(argument).c_str(), mode);
}

platform::FileName fileNameFromArgument(const std::string& argument) { return widePath(argument); }

std::string utf8FromFileName(const platform::FileName& name) { return platform::utf8FromWide(name); }

#else

std::wstring widePath(std::string_view argument) { return platform::wideFromUtf8(argument); }

platform::FileHandle openArgumentPath(const std::string& argument, const char* mode) {
  return platform::openByNarrowPath(argument.c_str(), mode);
}

platform::FileName fileNameFromArgument(const std::string& argument) { return argument; }

std::string utf8FromFileName(const platform::FileName& name) { return name; }

#endif

std::string stemOf(const std::string& argument) {
  // char8_t text is UTF-8 to std::filesystem on every system; plain char
  // would be read in the ANSI code page on Windows.
  const std::u8string stem = std::filesystem::path(std::u8string(argument.begin(), argument.end())).stem().u8string();
  return std::string(stem.begin(), stem.end());
}

}  // namespace kestrio::cli
