#include <gtest/gtest.h>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/AviWalker.h"

namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

class AviWalker : public testing::ConversionFixture {
 protected:
  // Three frames of 2 × 2 pixels, 16 bytes each: the headers end at 224,
  // the frame chunks at 296, the index entries at 304 + 16 × frame.
  Bytes written() {
    const std::string list = writeList({solidImage("a.bmp", 2, 2, 0x102030), path("a.bmp"), path("a.bmp")});
    EXPECT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
    return testing::readFileBytes(path("out.avi"));
  }
};

Bytes le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes code(const char (&text)[5]) { return Bytes(text, text + 4); }

TEST_F(AviWalker, FindsWhatAWrittenFileHolds) {
  const Bytes avi = written();
  for (const testing::AviStructure& found : {testing::walkAviBytes(avi), testing::walkAviFile(path("out.avi"))}) {
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.segments, 1u);
    EXPECT_EQ(found.frames, 3u);
    EXPECT_EQ(found.width, 2u);
    EXPECT_EQ(found.height, 2u);
    EXPECT_EQ(found.frameBytes, 16u);
    EXPECT_FALSE(found.openDml);
    EXPECT_EQ(found.fileBytes, avi.size());
  }
}

// The fuzz target and the OpenDML tests trust the walk: each field that
// disagrees with the chunks, and each chunk out of place, is a problem.
TEST_F(AviWalker, FindsEveryFieldThatDisagreesWithTheChunks) {
  struct Case {
    const char* name;
    std::size_t offset;
    Bytes bytes;
  };
  const Bytes good = written();
  ASSERT_EQ(good.size(), 352u);
  for (const Case& c : std::vector<Case>{{"the RIFF size", 4, le32(346)},
                                         {"the header list's size", 16, le32(196)},
                                         {"avih's frame count", 48, le32(4)},
                                         {"avih's suggested buffer", 60, le32(15)},
                                         {"avih's width", 64, le32(3)},
                                         {"a stream of audio", 108, code("auds")},
                                         {"strh's length", 140, le32(2)},
                                         {"strh's suggested buffer", 144, le32(0)},
                                         {"a JUNK chunk in hdrl", 164, code("JUNK")},
                                         {"strf's image bytes", 192, le32(12)},
                                         {"the movi list's size", 216, le32(52)},
                                         {"a frame chunk's size", 228, le32(12)},
                                         {"a chunk of another stream", 248, code("01wb")},
                                         {"another chunk for the index", 296, code("JUNK")},
                                         {"an index entry's flags", 324, le32(0)},
                                         {"an index entry's offset", 328, le32(4)},
                                         {"an index entry's size", 348, le32(8)}}) {
    Bytes avi = good;
    std::copy(c.bytes.begin(), c.bytes.end(), avi.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_NE(testing::walkAviBytes(avi).problem, "") << c.name;
  }
  Bytes cut = good;
  cut.pop_back();
  EXPECT_NE(testing::walkAviBytes(cut).problem, "") << "the file ends early";
  Bytes longer = good;
  longer.resize(good.size() + 8);
  EXPECT_NE(testing::walkAviBytes(longer).problem, "") << "bytes after the file";
  EXPECT_NE(testing::walkAviBytes(Bytes{}).problem, "") << "an empty file";
}

}  // namespace
}  // namespace kestrio
