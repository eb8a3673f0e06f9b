#pragma once

#include <string>
#include <string_view>

namespace kestrio::platform {

// The name of a file that the library creates, made from the host's wide
// text in the form in which the system takes it without loss: on Linux the
// UTF-8 bytes that narrowFromWide gives, on Windows the wide text itself, so
// that characters outside the ANSI code page survive. Where the code page can
// represent the text, the two forms name the same file.
#if defined(_WIN32)
using FileName = std::wstring;
#else
using FileName = std::string;
#endif

// Null gives an empty name.
FileName fileNameFromWide(const wchar_t* text);

// Adds ASCII text (digits, an extension) at the end of `name`.
void appendAscii(FileName& name, std::string_view ascii);

}  // namespace kestrio::platform
