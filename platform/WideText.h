#pragma once

#include <string>

namespace kestrio::platform {

// Wide text in the narrow encoding that file names take on this system: UTF-8
// on Linux, whatever the process locale, so that a host that never called
// setlocale still reaches non-ASCII names. A code point without a UTF-8 form
// (a surrogate, or one above U+10FFFF) becomes '?'. Null gives "".
std::string narrowFromWide(const wchar_t* text);

}  // namespace kestrio::platform
