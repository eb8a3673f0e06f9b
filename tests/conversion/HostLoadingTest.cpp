#include <gtest/gtest.h>

#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScratchFolder.h"

extern "C" int kestrioAviHeaderIsC(void);

namespace kestrio {
namespace {

using Bmp2AviFunction = std::int32_t (*)(const wchar_t*, const wchar_t*, std::int32_t, std::int32_t);

// The list and the video are named by wide paths, which may hold any
// character; the list's entries are narrow, so their names keep to what
// Windows' ANSI code page has. The list ends one line with CR LF, as
// Windows hosts write it, and one with LF.
TEST(HostLoading, LoadsTheLibraryByNameAndConvertsNonAsciiPaths) {
  ASSERT_TRUE(kestrioAviHeaderIsC());
  const testing::LoadedLibrary library(KESTRIOAVI_LIBRARY_PATH);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto convert = library.find<Bmp2AviFunction>("BMP2AVI");
  ASSERT_NE(convert, nullptr);

  testing::ScratchFolder folder;
  const std::string images = folder.file("Bilder f\xC3\xBCr \xC3\x85sa");
  std::filesystem::create_directory(testing::pathFromUtf8(images));
  testing::BmpLayout layout(2, 1, 24, {1, 2, 3, 4, 5, 6, 0, 0});
  const std::string first = images + "/erstes Bild \xC3\x9F.bmp";
  testing::writeFileBytes(first, testing::encodeBmp(layout));
  layout.rows = {7, 8, 9, 10, 11, 12, 0, 0};
  const std::string second = images + "/zweites Bild \xC3\xA9.bmp";
  testing::writeFileBytes(second, testing::encodeBmp(layout));
  const std::string list = testing::narrowFromUtf8(first) + "\r\n" + testing::narrowFromUtf8(second) + "\n";
  const std::string listPath = folder.file("liste \xC3\xBC \xE7\x94\xBB\xE5\x83\x8F.txt");
  testing::writeFileBytes(listPath, std::vector<std::uint8_t>(list.begin(), list.end()));
  const std::string aviPath = folder.file("vid\xC3\xA9o \xF0\x9F\x8E\x9E.avi");

  EXPECT_EQ(convert(testing::wideFromUtf8(aviPath).c_str(), testing::wideFromUtf8(listPath).c_str(), 2500, 0), 999);
  const auto avi = testing::readFileBytes(aviPath);
  ASSERT_EQ(avi.size(), avi::kFirstFrameOffset + 2 * 16 + 8 + 32);
  EXPECT_EQ(testing::frameAt(avi, 0, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(testing::frameAt(avi, 1, 8), (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12, 0, 0}));

  // Null paths are refused, not followed.
  EXPECT_EQ(convert(nullptr, testing::wideFromUtf8(listPath).c_str(), 2500, 0), 2);
  EXPECT_EQ(convert(testing::wideFromUtf8(aviPath).c_str(), nullptr, 2500, 0), 3);
}

}  // namespace
}  // namespace kestrio
