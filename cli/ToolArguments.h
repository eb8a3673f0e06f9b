#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileHandles.h"
#include "platform/FileName.h"

namespace kestrio::cli {

// The tools keep their arguments in UTF-8. These turn an argument back into
// what the system takes: on Linux the bytes as they arrived, on Windows the
// wide argument of the command line that gave those UTF-8 bytes (text made
// from an argument, such as a derived prefix, is converted from UTF-8).

// The wide form of a path argument, for the libraries' wide interfaces.
std::wstring widePath(std::string_view argument);

// Opens the file that a path argument names.
platform::FileHandle openArgumentPath(const std::string& argument, const char* mode);

// The name of a file to create, from a prefix argument.
platform::FileName fileNameFromArgument(const std::string& argument);

// A file name as UTF-8 text for messages.
std::string utf8FromFileName(const platform::FileName& name);

// The file name of a path argument without its folder and its extension.
std::string stemOf(const std::string& argument);

#if defined(_WIN32)
void rememberWideArguments(std::vector<std::wstring> arguments);
#endif

}  // namespace kestrio::cli
