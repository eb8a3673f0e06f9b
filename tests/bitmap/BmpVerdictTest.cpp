#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "bitmap/BmpRowReader.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

// One gate judges every file: what it takes, and the one reason it gives
// for what it refuses, which is what the tool tells a person.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::headerLayout;

BmpReport judged(const Bytes& bytes) { return BmpRowReader(std::make_unique<MemorySource>(bytes)).report(); }

TEST(BmpGate, TakesWhatTheReaderReadsAndNamesOneReasonForTheRest) {
  struct Case {
    const char* name;
    Bytes file;
    BmpVerdict verdict;
  };
  const Bytes huge = testing::encodeBmp(headerLayout(40000, 40000, 24));
  const std::vector<Case> cases{
      {"24 bits", testing::encodeBmp(headerLayout(3, 2, 24)), BmpVerdict::accepted},
      {"16 bits with masks", testing::encodeBmp(testing::withMasks(headerLayout(3, 2, 16), 0xF800, 0x7E0, 0x1F)),
       BmpVerdict::accepted},
      {"a 108-byte info header", testing::encodeBmp(headerLayout(3, 2, 8, 0, 108)), BmpVerdict::accepted},
      {"a 64-byte OS/2 header with Windows fields", testing::encodeBmp(headerLayout(3, 2, 24, 0, 64)),
       BmpVerdict::accepted},
      {"not BM", Bytes{'P', '6', '\n'}, BmpVerdict::notBmp},
      {"empty", Bytes{}, BmpVerdict::cutInHeaders},
      {"cut in the info header", Bytes(huge.begin(), huge.begin() + 30), BmpVerdict::cutInHeaders},
      // A 12-byte header's size alone refuses nothing: what follows is read as
      // the Windows fields, and where those refuse, the short header is why.
      {"biSize 12 before good Windows fields", testing::encodeBmp(headerLayout(3, 2, 24, 0, 12)), BmpVerdict::accepted},
      {"biSize 12 before refused fields", testing::encodeBmp(headerLayout(3, 2, 24, 9, 12)), BmpVerdict::os2Header},
      {"top row first", testing::encodeBmp(headerLayout(3, -2, 24)), BmpVerdict::topRowFirst},
      {"RLE8", testing::encodeBmp(headerLayout(3, 2, 8, 1)), BmpVerdict::runLengthCoded},
      {"RLE4", testing::encodeBmp(headerLayout(3, 2, 4, 2)), BmpVerdict::runLengthCoded},
      {"32 bits with masks", testing::encodeBmp(testing::withMasks(headerLayout(3, 2, 32), 0xFF0000, 0xFF00, 0xFF)),
       BmpVerdict::colourMasks},
      {"masks at 2 bits", testing::encodeBmp(headerLayout(3, 2, 2, 3)), BmpVerdict::unsupportedDepth},
      {"JPEG inside", testing::encodeBmp(headerLayout(3, 2, 24, 4)), BmpVerdict::embeddedPicture},
      {"PNG inside", testing::encodeBmp(headerLayout(3, 2, 24, 5)), BmpVerdict::embeddedPicture},
      {"compression 9", testing::encodeBmp(headerLayout(3, 2, 24, 9)), BmpVerdict::otherCompression},
      {"2 bits", testing::encodeBmp(headerLayout(3, 2, 2)), BmpVerdict::unsupportedDepth},
      {"no columns", testing::encodeBmp(headerLayout(0, 2, 24)), BmpVerdict::noPixels},
      {"a negative width", testing::encodeBmp(headerLayout(-3, 2, 24)), BmpVerdict::noPixels},
      {"beyond the pixel cap", huge, BmpVerdict::overPixelCap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpReport report = judged(c.file);
    EXPECT_EQ(report.verdict, c.verdict);
    EXPECT_EQ(report.fault, BmpFault::none);
    // The frame size that a conversion takes: the header's only where the
    // gate took the file or refused it for its pixel count.
    const BmpSize size = frameSizeOf(report);
    const bool sized = c.verdict == BmpVerdict::accepted || c.verdict == BmpVerdict::overPixelCap;
    EXPECT_EQ(size.width, sized ? report.header.width : 1);
    EXPECT_EQ(size.height, sized ? report.header.height : 1);
  }
}

TEST(BmpGate, AFileThatCannotBeOpenedSaysWhy) {
  testing::ScratchFolder folder;
  const BmpReport missing = BmpRowReader(folder.file("missing.bmp").c_str()).report();
  EXPECT_EQ(missing.verdict, BmpVerdict::notOpened);
  EXPECT_EQ(missing.openError, ENOENT);
  EXPECT_EQ(missing.fault, BmpFault::none);  // a missing file is no failure of the system
}

}  // namespace
}  // namespace kestrio
