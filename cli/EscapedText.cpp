/*
 * Copies text byte by byte, replacing control bytes with a visible \xNN so that they cannot act on
 * a terminal. Other bytes pass unchanged, UTF-8 letters included.
 */
#include "cli/EscapedText.h"

#include <cstdio>

namespace kestrio::cli {
namespace {

// Five chars hold the backslash, the x, two digits and the closing null.
void appendEscaped(std::string& printable, unsigned char byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  printable += escaped;
}

}  // namespace

std::string withControlBytesEscaped(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Tab and newline are escaped too, which keeps the result on one line.
    if (byte < 0x20 || byte == 0x7F) {
      appendEscaped(printable, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      appendEscaped(printable, byte);  // U+0080 to U+009F: CSI and the other C1 controls
      appendEscaped(printable, static_cast<unsigned char>(text[++i]));
    } else {
      printable += text[i];
    }
  }
  return printable;
}

}  // namespace kestrio::cli
