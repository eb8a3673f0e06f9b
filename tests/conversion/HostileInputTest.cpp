#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <iostream>

#include "bitmap/BmpRowReader.h"
#include "conversion/ImageList.h"
#include "tests/conversion/ConversionFixture.h"
#include "tests/support/BmpTestFiles.h"
#include "tests/support/Matchers.h"
#include "tests/support/Sanitizers.h"

// Headers and lists made to hurt: sizes that overflow, offsets that point
// anywhere, masks and palettes out of shape, lists that name no image.
namespace kestrio {
namespace {

using testing::bgra;
using testing::BmpLayout;
using testing::encodeBmp;
using testing::pixelsOf;
using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<BgraPixel>;

std::int64_t peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// How far `work` raises the peak resident memory, in KiB. It runs in a
// child process, whose peak starts near zero, so nothing that ran before
// hides what it takes.
std::int64_t peakGrowthKiB(const std::function<void()>& work) {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const std::int64_t before = peakKiB();
    work();
    const std::int64_t growth = peakKiB() - before;
    const bool sent = write(report[1], &growth, sizeof growth) == sizeof growth;
    _exit(sent ? 0 : 1);
  }
  close(report[1]);
  std::int64_t growth = -1;
  if (child < 0 || read(report[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(report[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// The same for a conversion, or -1 when its result is not `expected`.
std::int64_t conversionPeakGrowthKiB(const std::string& list, const std::string& avi, std::int32_t inBetweenCount,
                                     ConversionResult expected) {
  const std::wstring wideList = testing::wideFromUtf8(list), wideAvi = testing::wideFromUtf8(avi);
  return peakGrowthKiB([&] {
    ConversionRequest request;
    request.listPath = wideList.c_str();
    request.aviPath = wideAvi.c_str();
    request.inBetweenCount = inBetweenCount;
    if (convertImageList(request).result != expected) _exit(2);
  });
}

// A 54-byte file: the headers and nothing after them.
Bytes headersOnly(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  return encodeBmp(BmpLayout(width, height, bitCount));
}

TEST(HostileHeaders, ClaimedSizesAllocateNoMoreThanTheGridTheRulesAllow) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint16_t bitCount;
    bool accepted;
  };
  constexpr std::int64_t kSlackKiB = 8 * 1024;  // the reader's own buffers and the allocator's
  testing::BmpFiles files;
  for (const Case& c : {Case{"65535 x 65535", 65535, 65535, 24, false}, Case{"2^31 - 1 x 2", INT32_MAX, 2, 32, false},
                        Case{"INT_MAX x 1", INT32_MAX, 1, 1, false}, Case{"1 x INT_MAX", 1, INT32_MAX, 8, false},
                        Case{"2^30 + 1 pixels", 1, (1 << 30) + 1, 1, false}, Case{"2048 x 2048", 2048, 2048, 8, true},
                        Case{"65535 x 64", 65535, 64, 1, true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = files.write(headersOnly(c.width, c.height, c.bitCount));
    const std::int64_t growth = peakGrowthKiB([&path, &c] {
      BitmapImage image;
      if (image.readBmp(path.c_str()).loaded() != c.accepted) _exit(2);
    });
    ASSERT_GE(growth, 0) << "the load in the child failed or gave the wrong verdict";
    const std::int64_t gridKiB = c.accepted ? std::int64_t{c.width} * c.height * 4 / 1024 : 0;
    std::cout << "  " << c.name << ": peak memory grew by " << growth << " KiB (grid " << gridKiB << " KiB)\n";
    EXPECT_LE(growth, gridKiB + kSlackKiB);
    if (c.accepted) {
      EXPECT_GE(growth, gridKiB);  // the measure sees a grid that is made
    }
  }
}

TEST(HostileHeaders, AFrameOfAHugeFirstEntryIsRefusedWithoutTouchingMemory) {
  testing::ScratchFolder folder;
  for (const auto& [width, height] : {std::pair{65535, 65535}, std::pair{INT32_MAX, 2}}) {
    const std::string image = folder.file("huge.bmp");
    testing::writeFileBytes(image, headersOnly(width, height, 24));
    const std::string list = folder.file("list.txt");
    testing::writeFileBytes(list, Bytes(image.begin(), image.end()));
    const std::int64_t growth = conversionPeakGrowthKiB(list, folder.file("out.avi"), 0, ConversionResult::tooLarge);
    ASSERT_GE(growth, 0) << width << " x " << height << " was not refused as too large";
    std::cout << "  a " << width << " x " << height << " first entry: peak memory grew by " << growth << " KiB\n";
    EXPECT_LE(growth, 8 * 1024);
  }
}

TEST(HostileHeaders, MemoryThatCannotBeHadIsReportedAfterTheFileWasCreated) {
#ifdef KESTRIO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // Two 9000 x 9000 images, headers only: a cross-fade holds two frames of
  // 243 MB, more than the 384 MiB of address space that the child may have.
  testing::ScratchFolder folder;
  const Bytes header = headersOnly(9000, 9000, 24);
  testing::writeFileBytes(folder.file("a.bmp"), header);
  testing::writeFileBytes(folder.file("b.bmp"), header);
  const std::string names = folder.file("a.bmp") + "\n" + folder.file("b.bmp") + "\n";
  testing::writeFileBytes(folder.file("list.txt"), Bytes(names.begin(), names.end()));
  const std::wstring wideList = testing::wideFromUtf8(folder.file("list.txt"));
  const std::wstring wideAvi = testing::wideFromUtf8(folder.file("out.avi"));
  const std::int64_t growth = peakGrowthKiB([&] {
    const rlimit limit{384u << 20, 384u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    ConversionRequest request;
    request.listPath = wideList.c_str();
    request.aviPath = wideAvi.c_str();
    request.inBetweenCount = 2;
    if (convertImageList(request).result != ConversionResult::outOfMemory) _exit(2);
  });
  EXPECT_GE(growth, 0) << "not reported as out of memory";
  // As after a failed write, the incomplete file stays.
  EXPECT_TRUE(std::filesystem::exists(folder.file("out.avi")));
#endif
}

TEST(HostileHeaders, AGridThatCannotBeHadIsNoLoad) {
#ifdef KESTRIO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // The gate takes a 9000 x 9000 header, but its 324 MB grid does not fit
  // in the child's 256 MiB: the load fails whole, as out of memory.
  testing::BmpFiles files;
  const std::string path = files.write(headersOnly(9000, 9000, 24));
  const std::int64_t growth = peakGrowthKiB([&path] {
    const rlimit limit{256u << 20, 256u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    BitmapImage image;
    const BmpReport report = image.readBmp(path.c_str());
    const bool whitePixel = image.getWidth() == 1 && image.getHeight() == 1 && image.pixelAt(0, 0) == kWhitePixel;
    if (!report.accepted() || report.loaded() || report.fault != BmpFault::outOfMemory || !whitePixel) _exit(2);
  });
  EXPECT_GE(growth, 0) << "not reported as a failed load for want of memory";
#endif
}

TEST(HostileHeaders, AConversionHoldsNoMoreThanTheFrameShows) {
  // 1 KiB files that declare about 2^30 pixels, after a small first image:
  // a fade reads only the rows and columns that the frame shows, and a frame
  // of rows wider than the output buffer holds one row.
  struct Case {
    const char* name;
    std::int32_t frameWidth, frameHeight, hugeWidth, hugeHeight;
    std::int32_t inBetweenCount;
    std::int64_t frameKiB;  // of one frame in the frame's layout
  };
  for (const Case& c : {Case{"a 2 x 2 fade through two 32768 x 32768 entries", 2, 2, 32768, 32768, 4, 1},
                        Case{"400000 x 1 frames before a 400000 x 2684 entry", 400000, 1, 400000, 2684, 0, 1172}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    auto huge = [&folder, &c](const std::string& name, std::uint16_t bitCount) {
      Bytes bytes = headersOnly(c.hugeWidth, c.hugeHeight, bitCount);
      for (std::size_t i = 0; i < 1088; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
      testing::writeFileBytes(folder.file(name), bytes);
      return folder.file(name);
    };
    const BmpLayout small(
        c.frameWidth, c.frameHeight, 24,
        Bytes(testing::storedRowBytes(c.frameWidth, 24) * static_cast<std::size_t>(c.frameHeight), 0x80));
    testing::writeFileBytes(folder.file("small.bmp"), encodeBmp(small));
    const std::string list = folder.file("list.txt");
    const std::string names = folder.file("small.bmp") + "\n" + huge("huge24.bmp", 24) + "\n" + huge("huge8.bmp", 8) +
                              "\n" + folder.file("small.bmp") + "\n";
    testing::writeFileBytes(list, Bytes(names.begin(), names.end()));
    const std::int64_t growth =
        conversionPeakGrowthKiB(list, folder.file("out.avi"), c.inBetweenCount, ConversionResult::written);
    ASSERT_GE(growth, 0) << "the conversion failed";
    std::cout << "  " << c.name << ": peak memory grew by " << growth << " KiB\n";
    EXPECT_LE(growth, 3 * c.frameKiB + 8 * 1024);  // a few frame buffers and the readers' and output's own
  }
}

TEST(HostileHeaders, OffsetsPalettesAndMasksOutOfShape) {
  const BgraPixel K = kBlackPixel, W = kWhitePixel;
  const BgraPixel red = bgra(0, 0, 255), green = bgra(0, 255, 0);
  auto file = [](std::int32_t width, std::uint16_t bitCount, Bytes tables, std::int32_t offBits, Bytes rows,
                 std::uint32_t compression = 0, std::uint32_t clrUsed = 0) {
    BmpLayout layout(width, 1, bitCount);
    layout.compression = compression;
    Bytes bytes = encodeBmp(layout);
    for (int i = 0; i < 4; ++i) {
      bytes[10 + i] = static_cast<std::uint8_t>(offBits >> (8 * i));
      bytes[46 + i] = static_cast<std::uint8_t>(clrUsed >> (8 * i));
    }
    bytes.insert(bytes.end(), tables.begin(), tables.end());
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
  };
  const Bytes twoEntries{0, 0, 255, 0, 0, 255, 0, 0};  // red, green
  struct Case {
    const char* name;
    Bytes file;
    std::size_t paletteEntries;
    Pixels expected;
  };
  for (const Case& c : std::vector<Case>{
           // A negative offset leaves no room for a palette and no gap: rows follow the headers.
           {"negative bfOffBits, 24 bits",
            file(2, 24, {}, -100, {1, 2, 3, 4, 5, 6, 0, 0}),
            0,
            {bgra(1, 2, 3), bgra(4, 5, 6)}},
           {"negative bfOffBits, 8 bits", file(2, 8, {}, INT32_MIN, {1, 0, 0, 0}), 0, {K, K}},
           // Far past the end: the gap swallows the rest, or a palette capped at
           // 256 entries does; no row arrives.
           {"bfOffBits past the end, 24 bits", file(2, 24, {}, INT32_MAX, {1, 2, 3, 4, 5, 6, 0, 0}), 0, {W, W}},
           {"bfOffBits past the end, 8 bits", file(2, 8, twoEntries, INT32_MAX, {1, 0, 0, 0}), 256, {red, red}},
           // biClrUsed is not what sizes the palette.
           {"biClrUsed of 100000", file(2, 8, twoEntries, 62, {1, 0, 0, 0}, 0, 100000), 2, {green, red}},
           {"biClrUsed of 2^32 - 1", file(2, 8, twoEntries, 62, {1, 0, 0, 0}, 0, UINT32_MAX), 2, {green, red}},
           // An index past a two-entry palette is black.
           {"indices past a short palette", file(2, 8, twoEntries, 62, {255, 2, 0, 0}), 2, {K, K}},
           {"1-bit palette of one entry", file(2, 1, {0, 0, 255, 0}, 58, {0x40, 0, 0, 0}), 1, {red, K}},
           // 0xFFFF masks: each channel is the word's top five bits.
           {"masks of 0xFFFF",
            file(2, 16, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}, 66, {0xFF, 0xFF, 0x00, 0x08}, 3),
            0,
            {bgra(248, 248, 248), bgra(8, 8, 8)}},
           {"masks of 0", file(2, 16, Bytes(12, 0), 66, {0xFF, 0xFF, 0x00, 0x08}, 3), 0, {K, K}},
       }) {
    SCOPED_TRACE(c.name);
    testing::BmpFiles files;
    BitmapImage image;
    ASSERT_TRUE(files.load(image, c.file));
    EXPECT_EQ(image.palette().size(), c.paletteEntries);
    EXPECT_EQ(pixelsOf(image), c.expected);
  }
}

using HostileLists = testing::ConversionFixture;

TEST_F(HostileLists, AFolderDevNullAndAMissingFileEachStandInAsAWhitePixel) {
  const std::string list = writeList({folder_.path(), "/dev/null", path("missing.bmp")});
  const ConversionOutcome outcome = convert(list, path("out.avi"));
  ASSERT_EQ(outcome.result, ConversionResult::written);
  const Bytes avi = testing::readFileBytes(path("out.avi"));
  EXPECT_EQ(testing::u32At(avi, 48), 3u);
  EXPECT_EQ(testing::u32At(avi, 64), 1u);  // the folder fixes the frame at 1 x 1
  for (std::size_t frame = 0; frame < 3; ++frame) EXPECT_EQ(testing::frameAt(avi, frame, 4), (Bytes{255, 255, 255, 0}));
}

TEST_F(HostileLists, ALineOf100000CharactersBecomes101Entries) {
  const std::string longLine(100000, 'a');
  const std::string list = writeList({longLine, solidImage("a.bmp", 1, 1, 0x123456)});
  const std::optional<std::vector<std::string>> entries = readImageList(testing::wideFromUtf8(list).c_str());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 102u);  // 100 pieces of 999, one of 100, and the image
  EXPECT_EQ(entries->at(100), std::string(100, 'a'));
  const ConversionOutcome outcome = convert(list, path("out.avi"));
  ASSERT_EQ(outcome.result, ConversionResult::written);
  EXPECT_EQ(outcome.params.frameCount, 102);
  EXPECT_EQ(testing::frameAt(testing::readFileBytes(path("out.avi")), 101, 4), (Bytes{0x56, 0x34, 0x12, 0}));
}

}  // namespace
}  // namespace kestrio
