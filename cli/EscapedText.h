#pragma once

#include <string>
#include <string_view>

namespace kestrio::cli {

// Text from a file or a document as it can stand in one line of a terminal:
// control characters, which compound files put in front of some names and
// a crafted name uses to reach the terminal (ESC, BEL), become \xNN; C1
// controls in their UTF-8 form too.
std::string withControlBytesEscaped(std::string_view text);

}  // namespace kestrio::cli
