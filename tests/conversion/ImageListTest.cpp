#include <gtest/gtest.h>

#include "conversion/ImageList.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using Entries = std::vector<std::string>;

Entries entriesOf(const std::string& content, std::vector<std::uint64_t>* splitLines = nullptr) {
  testing::ScratchFolder folder;
  const std::string path = folder.file("list.txt");
  testing::writeFileBytes(path, std::vector<std::uint8_t>(content.begin(), content.end()));
  const auto entries = readImageList(testing::wideFromUtf8(path).c_str(), splitLines);
  EXPECT_TRUE(entries.has_value());
  return entries.value_or(Entries{});
}

TEST(ImageList, EveryLineIsOneEntry) {
  const std::string x999(999, 'x');
  struct Case {
    const char* name;
    std::string content;
    Entries expected;
    std::vector<std::uint64_t> splitLines = {};  // lines that gave more than one entry
  };
  for (const Case& c : std::vector<Case>{
           {"final line feed adds nothing", "a.bmp\nb.bmp\n", {"a.bmp", "b.bmp"}},
           {"last line without line feed", "a.bmp\nb.bmp", {"a.bmp", "b.bmp"}},
           {"blank lines are entries", "a\n\n\nb\n", {"a", "", "", "b"}},
           {"a lone line feed", "\n", {""}},
           {"empty file", "", {}},
           {"spaces stay", "  a b.bmp \t\n", {"  a b.bmp \t"}},
           {"CR LF drops the CR", "a\r\nb\r\n\r\n", {"a", "b", ""}},
           {"other CRs stay", "a\rb\n\rc\r", {"a\rb", "\rc\r"}},
           {"CR CR LF keeps one", "a\r\r\n", {"a\r"}},
           {"1500 characters make two pieces",
            std::string(1500, 'y') + "\n",
            {std::string(999, 'y'), std::string(501, 'y')},
            {1}},
           {"999 characters then the line feed", x999 + "\nz", {x999, "", "z"}, {1}},
           {"999 characters as the last line", "a\n" + x999, {"a", x999}},
           {"999 characters then CR LF", "a\n" + x999 + "\r\n", {"a", x999, ""}, {2}},
           {"998 characters fit with their line feed", std::string(998, 'x') + "\nz", {std::string(998, 'x'), "z"}},
           {"a CR before LF counts toward no piece", std::string(998, 'x') + "\r\nz", {std::string(998, 'x'), "z"}},
           {"a lone CR counts", std::string(998, 'x') + "\rz\n", {std::string(998, 'x') + "\r", "z"}, {1}},
       }) {
    std::vector<std::uint64_t> splitLines;
    EXPECT_EQ(entriesOf(c.content, &splitLines), c.expected) << c.name;
    EXPECT_EQ(splitLines, c.splitLines) << c.name;
  }
}

TEST(ImageList, AMissingListIsNotAnEmptyOne) {
  testing::ScratchFolder folder;
  EXPECT_FALSE(readImageList(testing::wideFromUtf8(folder.file("missing.txt")).c_str()).has_value());
  EXPECT_FALSE(readImageList(nullptr).has_value());
}

}  // namespace
}  // namespace kestrio
