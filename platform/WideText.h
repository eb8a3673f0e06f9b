#pragma once

#include <string>
#include <string_view>

namespace kestrio::platform {

// Wide text in the narrow encoding that file names take on this system: UTF-8
// on Linux, whatever the process locale, so that a host that never called
// setlocale still reaches non-ASCII names. A code point without a UTF-8 form
// (a surrogate, or one above U+10FFFF) becomes '?'. Null gives "".
std::string narrowFromWide(const wchar_t* text);

// The inverse, for the tools, whose arguments arrive as UTF-8: a byte that
// starts no valid sequence becomes U+FFFD.
std::wstring wideFromNarrow(std::string_view text);

}  // namespace kestrio::platform
