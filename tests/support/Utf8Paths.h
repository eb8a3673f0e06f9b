#pragma once

#include <filesystem>
#include <string>

#include "platform/WideText.h"

namespace kestrio::testing {

// The tests write every file name in UTF-8, on every system. These give the
// forms that the system's interfaces take.

// The wide string a host would pass.
using platform::wideFromUtf8;

std::filesystem::path pathFromUtf8(const std::string& name);
std::string utf8FromPath(const std::filesystem::path& path);

// The name as the libraries take narrow paths (the entries of an image
// list): the same bytes on Linux, the ANSI code page on Windows.
std::string narrowFromUtf8(const std::string& name);

}  // namespace kestrio::testing
