// The shared library as a host meets it: loaded at run time, ExtractPPT
// found by its plain name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/FileHandles.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using ExtractFunction = std::int32_t (*)(const wchar_t*, const wchar_t*);

// The folder's Japanese characters lie outside every single-byte ANSI code
// page, and the pictures must still get their names; a name that the code
// page can represent is also the one its narrow form opens.
TEST(HostTest, LoadsTheLibraryAndExtractsFromANonAsciiPath) {
  const testing::LoadedLibrary library(KESTRIOPPTEXTRACT_PATH);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto extract = library.find<ExtractFunction>("ExtractPPT");
  ASSERT_NE(extract, nullptr);

  testing::ScratchFolder scratch;
  const std::string folder = scratch.file("Pr\xC3\xA4sentationen \xE6\x97\xA5\xE6\x9C\xAC");
  std::filesystem::create_directory(testing::pathFromUtf8(folder));
  const std::string input = folder + "/Folien \xF0\x9F\x8E\x9E.ppt";
  const testing::Bytes picture = testing::joined({testing::jfifHeader(), testing::Bytes(10, 0x55)});
  testing::writeFileBytes(input, testing::joined({testing::Bytes(5, 0x20), picture}));

  const std::string prefix = folder + "/Bild-";
  EXPECT_EQ(extract(testing::wideFromUtf8(input).c_str(), testing::wideFromUtf8(prefix).c_str()), 999);
  EXPECT_EQ(testing::readFileBytes(prefix + "1.jpg"), picture);

  const std::string inCodePage = scratch.file("Bild \xC3\xA4-");
  EXPECT_EQ(extract(testing::wideFromUtf8(input).c_str(), testing::wideFromUtf8(inCodePage).c_str()), 999);
  EXPECT_TRUE(platform::openByNarrowPath(testing::narrowFromUtf8(inCodePage + "1.jpg").c_str(), "rb"));
}

}  // namespace
}  // namespace kestrio
