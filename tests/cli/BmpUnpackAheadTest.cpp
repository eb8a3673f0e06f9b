// A BMP file's rows unpacked ahead of their turn: the frames made of them
// are the frames streamed from the file, whatever it holds, and only files
// that pay and fit the frame's memory are unpacked.
#include <gtest/gtest.h>

#include "bitmap/ByteSource.h"
#include "cli/BmpUnpackAhead.h"
#include "conversion/StreamedFrame.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/SampleBmps.h"

namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The reader reads the bytes in place: they must outlive it.
BmpRowReader readerOf(const Bytes& bytes) { return BmpRowReader(std::make_unique<MemorySource>(bytes)); }
// A temporary would otherwise bind to the const reference above and be destroyed at the end of the
// full expression, leaving the reader on freed bytes; deleting this overload makes such a call a
// compile error.
BmpRowReader readerOf(Bytes&&) = delete;

// The unpacked image as the conversion shows a made one.
MadeImage madeOf(const photos::PhotoImage& image) {
  MadeImage made{{image.width, image.height}, {}};
  for (std::int32_t row = 0; row < image.height; ++row) {
    const auto bytes = image.row(row);
    made.bgr.insert(made.bgr.end(), bytes.begin(), bytes.end());
  }
  return made;
}

TEST(BmpUnpackAhead, FramesOfTheUnpackedRowsAreTheStreamedFramesOfEveryCut) {
  // Shared by every sample and cut, so an unpack can be handed a buffer that an earlier image of
  // another size has filled.
  cli::SpareBuffer spare;
  for (const testing::SampleBmp& sample : testing::sampleBmps()) {
    // Both ends are included: length 0 is the empty file and the last round is the whole one.
    for (std::size_t length = 0; length <= sample.bytes.size(); ++length) {
      const Bytes bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      BmpRowReader reader = readerOf(bytes);
      // A reader that refused its file counts as depth 0, so the assertion below expects nothing
      // unpacked from it.
      const std::int32_t depth = reader.accepted() ? reader.bitDepth() : 0;
      // The frame has the image's own size, so size is no ground for declining and depth alone
      // decides.
      const FrameSize size{reader.width(), reader.height()};
      std::optional<photos::PhotoImage> unpacked = cli::unpackBmpAhead(reader, size, spare);
      ASSERT_EQ(unpacked.has_value(), depth == 8 || depth == 32) << sample.name << " at " << length;
      if (!unpacked) continue;
      // The image's own size, one pixel less each way but at least 1, and a larger one: a 1 x 1
      // image is tried at 1 x 1, 1 x 1 and 3 x 4.
      for (const AviStreamParams& p : {testing::frameParams(size.width, size.height),
                                       testing::frameParams(std::max(size.width - 1, 1), std::max(size.height - 1, 1)),
                                       testing::frameParams(size.width + 2, size.height + 3)}) {
        // The expected bytes come from a new reader over the same cut, since the one above has
        // already been handed to the unpacking.
        const Bytes streamed = testing::bytesWrittenBy([&](platform::BufferedOutput& out) {
          BmpEntryRows rows{readerOf(bytes)};
          writeFrameChunkFromRows(out, rows, p);
        });
        // madeOf copies the pixels, so the unpacked image stays whole for the next frame size and
        // the padding check.
        const Bytes made = testing::bytesWrittenBy([&](platform::BufferedOutput& out) {
          MadeImageRows rows{madeOf(*unpacked)};
          writeFrameChunkFromRows(out, rows, p);
        });
        ASSERT_EQ(made, streamed) << sample.name << " cut at " << length << " in " << p.frameWidth << " x "
                                  << p.frameHeight;
      }
      // Its rows as a 24-bit file lays them out, padding cleared in a buffer
      // that held other bytes before.
      for (std::int32_t row = 0; row < unpacked->height; ++row) {
        // Padding starts after three bytes a pixel: a row 5 wide has 15 bytes of pixels in 16, so
        // byte 15 is checked.
        for (std::size_t at = 3 * static_cast<std::size_t>(unpacked->width); at < unpacked->rowBytes; ++at)
          ASSERT_EQ(unpacked->pixels[row * unpacked->rowBytes + at], 0) << sample.name << " row " << row;
      }
      // Done only after the checks, as it overwrites the pixels too. A later unpack that reuses
      // this buffer without clearing its padding would leave 0xA5 there and fail the check above.
      std::fill(unpacked->pixels.begin(), unpacked->pixels.end(), std::uint8_t{0xA5});
      spare.give(std::move(unpacked->pixels));
    }
  }
}

TEST(BmpUnpackAhead, LeavesToStreamingWhatDoesNotPayOrWouldHoldMoreThanTheFrame) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint16_t depth;
    FrameSize frame;
    bool unpacked;
  };
  // The limit counts pixels, not width: a 40 x 30 frame has 1200, so 80 x 30 with 2400 just passes
  // and 81 x 30 with 2430 does not, while 2400 x 1 passes against the 2400 of a 40 x 60 frame.
  for (const Case& c : std::vector<Case>{{"8-bit of the frame's size", 40, 30, 8, {40, 30}, true},
                                         {"8-bit of twice the frame's pixels", 80, 30, 8, {40, 30}, true},
                                         {"8-bit of more than twice", 81, 30, 8, {40, 30}, false},
                                         {"8-bit, a sliver wider than the frame", 2400, 1, 8, {40, 60}, true},
                                         {"8-bit, its frame unknown", 40, 30, 8, {0, 0}, false},
                                         {"32-bit smaller than the frame", 20, 10, 32, {40, 30}, true},
                                         {"16-bit", 40, 30, 16, {40, 30}, false},
                                         {"24-bit, copied as stored", 40, 30, 24, {40, 30}, false},
                                         {"4-bit", 40, 30, 4, {40, 30}, false},
                                         {"1-bit", 40, 30, 1, {40, 30}, false}}) {
    SCOPED_TRACE(c.name);
    const Bytes file = testing::encodeBmp(testing::patterned(c.width, c.height, c.depth, 7));
    BmpRowReader reader = readerOf(file);
    // Makes sure that an empty result below comes from the choice to stream and not from a file
    // the reader refused.
    ASSERT_TRUE(reader.accepted());
    cli::SpareBuffer spare;
    const std::optional<photos::PhotoImage> unpacked = cli::unpackBmpAhead(reader, c.frame, spare);
    EXPECT_EQ(unpacked.has_value(), c.unpacked);
    if (unpacked) {
      EXPECT_EQ(unpacked->pixels.size(), unpacked->rowBytes * static_cast<std::size_t>(c.height));
    }
  }
  // Refused, or failed by the system: read again in its turn.
  cli::SpareBuffer spare;
  // Depth and frame match the first case of the table, which is unpacked, so neither accounts for
  // the empty result here; the height is negative.
  const Bytes refusedFile = testing::encodeBmp(testing::headerLayout(40, -30, 8));
  BmpRowReader refused = readerOf(refusedFile);
  EXPECT_FALSE(cli::unpackBmpAhead(refused, {40, 30}, spare));
}

}  // namespace
}  // namespace kestrio
