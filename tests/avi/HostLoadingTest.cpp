#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>

#include "tests/avi/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

extern "C" int kestrioAviHeaderIsC(void);

namespace kestrio {
namespace {

using Bmp2AviFunction = std::int32_t (*)(const wchar_t*, const wchar_t*, std::int32_t, std::int32_t);

TEST(HostLoading, LoadsTheLibraryByNameAndConvertsNonAsciiPaths) {
  ASSERT_TRUE(kestrioAviHeaderIsC());
  void* library = dlopen(KESTRIOAVI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto convert = reinterpret_cast<Bmp2AviFunction>(dlsym(library, "BMP2AVI"));
  ASSERT_NE(convert, nullptr);

  testing::ScratchFolder folder;
  const std::string images = folder.file("Bilder für Åsa");
  std::filesystem::create_directory(images);
  testing::BmpLayout layout;
  layout.width = 2;
  layout.height = 1;
  layout.rows = {1, 2, 3, 4, 5, 6, 0, 0};
  testing::writeFileBytes(images + "/erstes Bild ß.bmp", testing::encodeBmp(layout));
  layout.rows = {7, 8, 9, 10, 11, 12, 0, 0};
  testing::writeFileBytes(images + "/画像 2.bmp", testing::encodeBmp(layout));
  const std::string list = images + "/erstes Bild ß.bmp\n" + images + "/画像 2.bmp\n";
  const std::string listPath = folder.file("liste ü.txt");
  testing::writeFileBytes(listPath, std::vector<std::uint8_t>(list.begin(), list.end()));
  const std::string aviPath = folder.file("vidéo 🎞.avi");

  EXPECT_EQ(convert(testing::wideFromUtf8(aviPath).c_str(), testing::wideFromUtf8(listPath).c_str(), 2500, 0), 999);
  const auto avi = testing::readFileBytes(aviPath);
  ASSERT_EQ(avi.size(), 224u + 2 * 16 + 8 + 32);
  EXPECT_EQ(testing::frameAt(avi, 0, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(testing::frameAt(avi, 1, 8), (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12, 0, 0}));

  // Null paths are refused, not followed.
  EXPECT_EQ(convert(nullptr, testing::wideFromUtf8(listPath).c_str(), 2500, 0), 2);
  EXPECT_EQ(convert(testing::wideFromUtf8(aviPath).c_str(), nullptr, 2500, 0), 3);
  dlclose(library);
}

}  // namespace
}  // namespace kestrio
