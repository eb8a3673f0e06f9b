#pragma once

#include <string>
#include <string_view>

namespace kestrio::platform {

// Wide text in the narrow encoding in which this system's narrow file
// functions take names. On Linux that is UTF-8, whatever the process locale,
// so that a host that never called setlocale still reaches non-ASCII names;
// a code point without a UTF-8 form (a surrogate, or one above U+10FFFF)
// becomes '?'. On Windows it is the ANSI code page, and a character that the
// code page cannot represent becomes its default character, never a
// look-alike. Null gives "".
std::string narrowFromWide(const wchar_t* text);

// Wide text as UTF-8, on every system: the tools' own text, whatever the
// system's narrow names are. A code point without a UTF-8 form (a lone
// surrogate, or one above U+10FFFF) becomes '?'.
std::string utf8FromWide(std::wstring_view text);

// UTF-8 text as wide text, for the tools, whose arguments arrive as UTF-8: a
// byte that starts no valid sequence becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);

}  // namespace kestrio::platform
