// The shared library as a host meets it: loaded at run time, ExtractPPT
// found by its plain name, and nothing else exported.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/extract/ExtractTestSupport.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using ExtractFunction = std::int32_t (*)(const wchar_t*, const wchar_t*);

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};

TEST(HostTest, LoadsTheLibraryAndExtractsFromANonAsciiPath) {
  const std::unique_ptr<void, LibraryCloser> library(dlopen(KESTRIOPPTEXTRACT_PATH, RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  const auto extract = reinterpret_cast<ExtractFunction>(dlsym(library.get(), "ExtractPPT"));
  ASSERT_NE(extract, nullptr) << dlerror();

  testing::ScratchFolder scratch;
  const std::string folder = scratch.file("Pr\xC3\xA4sentationen \xE6\x97\xA5\xE6\x9C\xAC");
  std::filesystem::create_directory(folder);
  const std::string input = folder + "/Folien \xF0\x9F\x8E\x9E.ppt";
  const testing::Bytes picture = testing::joined({testing::jfifHeader(), testing::Bytes(10, 0x55)});
  testing::writeFileBytes(input, testing::joined({testing::Bytes(5, 0x20), picture}));

  const std::string prefix = folder + "/Bild-";
  EXPECT_EQ(extract(testing::wideFromUtf8(input).c_str(), testing::wideFromUtf8(prefix).c_str()), 999);
  EXPECT_EQ(testing::readFileBytes(prefix + "1.jpg"), picture);
}

}  // namespace
}  // namespace kestrio
