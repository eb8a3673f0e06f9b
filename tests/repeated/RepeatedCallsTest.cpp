// A host that calls each export 1000 times, failing in every way it can and
// succeeding in turn, must end with no file left open and no memory held.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/ScratchFolder.h"

#if defined(__SANITIZE_ADDRESS__)
#  define KESTRIO_UNDER_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define KESTRIO_UNDER_ASAN 1
#  endif
#endif
#ifdef KESTRIO_UNDER_ASAN
// The sanitizers' public interface; gcc ships the runtime but not its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestrio {
namespace {

namespace fs = std::filesystem;

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Heap bytes in use now; under ASan its own count, which leaves out the
// freed blocks it holds back to catch late uses.
std::size_t liveHeapBytes() {
#ifdef KESTRIO_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

struct Call {
  const char* name;
  std::function<std::int32_t()> run;
  std::int32_t expected;
};

// Runs every call once to settle what the first calls set up for good
// (stdio buffers, locale data), then 1000 calls in turn, and compares.
void expectNothingHeldAfter(const std::vector<Call>& calls) {
  // The failures print to standard error; a thousand times is noise.
  const int savedError = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  ASSERT_GE(savedError, 0);
  ASSERT_GE(devNull, 0);
  dup2(devNull, STDERR_FILENO);
  close(devNull);
  for (const Call& call : calls) ASSERT_EQ(call.run(), call.expected) << call.name;
  const std::size_t descriptorsBefore = openDescriptors();
  const std::size_t heapBefore = liveHeapBytes();
  for (int i = 0; i < 1000; ++i) {
    const Call& call = calls[static_cast<std::size_t>(i) % calls.size()];
    ASSERT_EQ(call.run(), call.expected) << call.name << " in call " << i;
  }
  const std::size_t descriptorsAfter = openDescriptors();
  const std::size_t heapAfter = liveHeapBytes();
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  EXPECT_EQ(descriptorsAfter, descriptorsBefore);
  // A leak of even 32 bytes a call would show as 32000.
  EXPECT_LE(heapAfter, heapBefore + 16 * 1024) << heapBefore << " heap bytes in use before, " << heapAfter << " after";
}

TEST(RepeatedCalls, BMP2AVIHoldsNoFileAndNoMemory) {
  const Library library(dlopen(KESTRIOAVI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  using Convert = std::int32_t (*)(const wchar_t*, const wchar_t*, std::int32_t, std::int32_t);
  const auto convert = reinterpret_cast<Convert>(dlsym(library.get(), "BMP2AVI"));
  ASSERT_NE(convert, nullptr) << dlerror();

  testing::ScratchFolder folder;
  auto write = [&folder](const std::string& name, const std::string& text) {
    testing::writeFileBytes(folder.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    return testing::wideFromUtf8(folder.file(name));
  };
  testing::BmpLayout small(3, 2, 24);
  small.rows = testing::packRows(3, 2, 24, [](std::int32_t x, std::int32_t y) { return 0x102030u * (x + y); });
  testing::writeFileBytes(folder.file("a.bmp"), testing::encodeBmp(small));
  std::vector<std::uint8_t> cut = testing::encodeBmp(small);
  cut.resize(60);
  testing::writeFileBytes(folder.file("cut.bmp"), cut);
  const testing::BmpLayout huge(40000, 40000, 24);
  testing::writeFileBytes(folder.file("huge.bmp"), testing::encodeBmp(huge));

  const std::wstring images = write("images.txt", folder.file("a.bmp") + "\n" + folder.file("cut.bmp") + "\n");
  const std::wstring unreadable =
      write("unreadable.txt", folder.path() + "\n/dev/null\n" + folder.file("missing.bmp") + "\n");
  const std::wstring empty = write("empty.txt", "");
  const std::wstring tooLarge = write("huge.txt", folder.file("huge.bmp") + "\n");
  const std::wstring missing = testing::wideFromUtf8(folder.file("missing.txt"));
  const std::wstring avi = testing::wideFromUtf8(folder.file("out.avi"));
  const std::wstring uncreatable = testing::wideFromUtf8(folder.file("no folder/out.avi"));
  const std::wstring full = L"/dev/full";

  expectNothingHeldAfter({
      {"converted with in-between frames", [&] { return convert(avi.c_str(), images.c_str(), 2500, 3); }, 999},
      {"unreadable entries", [&] { return convert(avi.c_str(), unreadable.c_str(), 2500, 0); }, 999},
      {"list missing", [&] { return convert(avi.c_str(), missing.c_str(), 2500, 0); }, 3},
      {"list empty", [&] { return convert(avi.c_str(), empty.c_str(), 2500, 0); }, 3},
      {"rate refused", [&] { return convert(avi.c_str(), images.c_str(), 0, 0); }, 4},
      {"output cannot be created", [&] { return convert(uncreatable.c_str(), images.c_str(), 2500, 0); }, 2},
      {"frame too large", [&] { return convert(avi.c_str(), tooLarge.c_str(), 2500, 0); }, 1},
      {"write failed", [&] { return convert(full.c_str(), images.c_str(), 2500, 2); }, 5},
  });
}

TEST(RepeatedCalls, ExtractPPTHoldsNoFileAndNoMemory) {
  const Library library(dlopen(KESTRIOPPTEXTRACT_PATH, RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  using Extract = std::int32_t (*)(const wchar_t*, const wchar_t*);
  const auto extract = reinterpret_cast<Extract>(dlsym(library.get(), "ExtractPPT"));
  ASSERT_NE(extract, nullptr) << dlerror();

  testing::ScratchFolder folder;
  const testing::Bytes picture = testing::joined({testing::jfifHeader(), testing::Bytes(5000, 0x55)});
  testing::writeFileBytes(folder.file("deck.ppt"), testing::joined({testing::Bytes(7, 1), picture, picture}));
  testing::writeFileBytes(folder.file("plain.txt"), testing::bytesOf("no pictures here"));
  fs::create_directory(folder.file("full"));
  fs::create_symlink("/dev/full", folder.file("full/p1.jpg"));

  auto wide = [&folder](const std::string& name) { return testing::wideFromUtf8(folder.file(name)); };
  const std::wstring deck = wide("deck.ppt"), plain = wide("plain.txt"), missing = wide("missing.ppt");
  const std::wstring inputFolder = testing::wideFromUtf8(folder.path());
  const std::wstring prefix = wide("p-"), uncreatable = wide("no folder/p-"), unwritable = wide("full/p");

  expectNothingHeldAfter({
      {"two pictures", [&] { return extract(deck.c_str(), prefix.c_str()); }, 999},
      {"no picture", [&] { return extract(plain.c_str(), prefix.c_str()); }, 999},
      {"input missing", [&] { return extract(missing.c_str(), prefix.c_str()); }, 1},
      {"output cannot be created", [&] { return extract(deck.c_str(), uncreatable.c_str()); }, 1},
      {"input cannot be read", [&] { return extract(inputFolder.c_str(), prefix.c_str()); }, 2},
      {"output cannot be written", [&] { return extract(deck.c_str(), unwritable.c_str()); }, 2},
  });
}

}  // namespace
}  // namespace kestrio
