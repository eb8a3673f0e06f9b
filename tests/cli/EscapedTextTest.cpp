// Names as they may stand in a line of a terminal.
#include <gtest/gtest.h>

#include "cli/EscapedText.h"

namespace kestrio::cli {
namespace {

// U+0080 to U+009F are the bytes C2 80 to C2 9F in UTF-8, and only that pair counts as a control.
// A lone byte in the range does not: П is D0 9F and must come through unchanged.
TEST(EscapedText, EscapesWhatATerminalWouldObeyAndNothingElse) {
  const struct {
    const char* name;
    // A std::string, not a pointer, so that the case with a zero byte keeps all 4 bytes instead of
    // ending after the "a".
    std::string text;
    std::string printed;
  } cases[] = {
      {"a window title", "a\x1B]0;owned\x07.zip", "a\\x1B]0;owned\\x07.zip"},
      {"a compound file's stream", std::string("\x05SummaryInformation"), "\\x05SummaryInformation"},
      {"a zero byte and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
      {"CSI in its UTF-8 form",
       "\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"the last C1 control", "\xC2\x9F", "\\xC2\\x9F"},
      {"a no-break space, the first after them", "\xC2\xA0", "\xC2\xA0"},
      {"letters outside ASCII", "café Привет 日本 🎞", "café Привет 日本 🎞"},
      {"a lead byte at the end", "a\xC2", "a\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withControlBytesEscaped(c.text), c.printed);
  }
}

}  // namespace
}  // namespace kestrio::cli
