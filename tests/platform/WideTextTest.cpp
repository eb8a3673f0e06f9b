#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace kestrio {
namespace {

// The narrow names of the system: UTF-8 on Linux; on Windows the ANSI code
// page, here 1252, where what it lacks becomes its default character '?',
// never a look-alike.
struct NarrowCase {
  const char* label;
  std::wstring wide;
  std::string utf8;
  std::string codePage1252;
};

const NarrowCase kNarrowCases[] = {
    {"ASCII", L"deck 1.ppt", "deck 1.ppt", "deck 1.ppt"},
    {"in code page 1252", L"\u00E4\u00DF\u00C5\u20AC", "\xC3\xA4\xC3\x9F\xC3\x85\xE2\x82\xAC", "\xE4\xDF\xC5\x80"},
    {"with a look-alike in 1252", L"\u0101-", "\xC4\x81-", "?-"},
    // Windows gives a default character for each half of a surrogate pair.
    {"outside every single-byte code page", L"\u65E5\U0001F39E.", "\xE6\x97\xA5\xF0\x9F\x8E\x9E.", "???."},
    {"empty", L"", "", ""},
};

TEST(WideText, GivesTheSystemsNarrowNames) {
#if defined(_WIN32)
  if (GetACP() != 1252) GTEST_SKIP() << "the expectations are for code page 1252, this system has " << GetACP();
#endif
  for (const NarrowCase& c : kNarrowCases) {
#if defined(_WIN32)
    EXPECT_EQ(platform::narrowFromWide(c.wide.c_str()), c.codePage1252) << c.label;
#else
    EXPECT_EQ(platform::narrowFromWide(c.wide.c_str()), c.utf8) << c.label;
#endif
  }
  EXPECT_EQ(platform::narrowFromWide(nullptr), "");
}

// The tools' own text is UTF-8 on every system.
TEST(WideText, GivesUtf8OnEverySystem) {
  for (const NarrowCase& c : kNarrowCases) EXPECT_EQ(platform::utf8FromWide(c.wide), c.utf8) << c.label;
  EXPECT_EQ(platform::utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800)) + L"-"), "?-");
}

TEST(WideText, ReadsUtf8AndMarksWhatIsNotUtf8) {
  EXPECT_EQ(platform::wideFromUtf8("a\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8E\x9E"), L"a\u00E4\u65E5\U0001F39E");
  EXPECT_EQ(platform::wideFromUtf8("\xFF"
                                   "a\xC3"),
            L"\uFFFD"
            L"a\uFFFD");
  EXPECT_EQ(platform::wideFromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // an overlong '/'
}

}  // namespace
}  // namespace kestrio
