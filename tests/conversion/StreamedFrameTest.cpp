/*
 * Writes each BMP into a frame chunk twice, once from a loaded image and once from rows read
 * straight from the file, and compares the bytes. The loaded path serves as the reference, so no
 * expected pixels are spelled out. The first test feeds the comparison with damaged copies of
 * small samples, the second with rows too long for the output buffer.
 */
#include <gtest/gtest.h>

#include "bitmap/BmpRowReader.h"
#include "conversion/StreamedFrame.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/FrameChunkOfImage.h"
#include "tests/support/SampleBmps.h"
#include "tests/support/ScratchFolder.h"

// A frame written straight from a file's rows must be byte for byte the frame
// of the image that readBmp loads from it, whatever the file holds.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames of the sample's own size, smaller and larger, whatever size a
// corrupt header claims.
void expectSameFrames(const std::string& path, std::int32_t w, std::int32_t h, const std::string& what) {
  const BmpSize claimed = readBmpSize(path.c_str());
  // The product is taken in 64 bits, as two large claimed sides would overflow 32. Above 1048576
  // pixels nothing is compared.
  if (std::int64_t{claimed.width} * claimed.height > 1 << 20) return;  // sizes out of reach are tested elsewhere
  BitmapImage image;
  // The result is ignored on purpose: when loading fails, the streamed frame must still match
  // whatever the image then holds.
  image.readBmp(path.c_str());
  // A 3 x 2 sample is tried in frames of 3 x 2, 2 x 1 and 5 x 5. The max keeps a side of 1 from
  // shrinking to 0.
  for (const AviStreamParams& p :
       {testing::frameParams(w, h), testing::frameParams(std::max(w - 1, 1), std::max(h - 1, 1)),
        testing::frameParams(w + 2, h + 3)}) {
    const Bytes fromImage =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, image, p); });
    const Bytes streamed = testing::bytesWrittenBy([&](platform::BufferedOutput& out) {
      // Each frame size gets a new reader, so no pass depends on how far the last one read.
      BmpEntryRows rows{BmpRowReader(path.c_str())};
      writeFrameChunkFromRows(out, rows, p);
    });
    ASSERT_EQ(streamed, fromImage) << what << " in a " << p.frameWidth << " x " << p.frameHeight << " frame";
  }
}

TEST(StreamedFrame, MatchesTheLoadedImageForEveryCutAndCorruptHeader) {
  testing::ScratchFolder folder;
  const std::string path = folder.file("sample.bmp");
  for (const testing::SampleBmp& sample : testing::sampleBmps()) {
    BitmapImage original;
    testing::writeFileBytes(path, sample.bytes);
    ASSERT_TRUE(original.readBmp(path.c_str()).loaded());
    // Taken from the intact sample, so the frame sizes stay the same however the header is damaged
    // later.
    const std::int32_t w = original.getWidth(), h = original.getHeight();
    // Runs from 0, an empty file, up to and including the full length, the undamaged file.
    for (std::size_t length = 0; length <= sample.bytes.size(); ++length) {
      testing::writeFileBytes(path,
                              Bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
      expectSameFrames(path, w, h, sample.name + " cut at " + std::to_string(length));
    }
    // Every header and table byte inverted, zeroed and set to 0xFF.
    const std::size_t tables = std::min<std::size_t>(sample.bytes.size(), 70);
    for (std::size_t at = 0; at < tables; ++at) {
      // The unary plus turns each lambda into a plain function pointer; the list needs one common
      // type.
      for (const auto corrupt :
           {+[](std::uint8_t b) { return static_cast<std::uint8_t>(~b); },
            +[](std::uint8_t) { return std::uint8_t{0}; }, +[](std::uint8_t) { return std::uint8_t{0xFF}; }}) {
        // Starts from the intact bytes each time, so exactly one position is altered per file.
        Bytes bytes = sample.bytes;
        bytes[at] = corrupt(bytes[at]);
        testing::writeFileBytes(path, bytes);
        expectSameFrames(path, w, h, sample.name + " corrupt at " + std::to_string(at));
      }
    }
  }
  expectSameFrames(folder.file("missing.bmp"), 3, 2, "a missing file");
}

TEST(StreamedFrame, RowsWiderThanTheOutputBufferMatchToo) {
  // The tests' output buffer holds 4096 bytes; these rows take 4500.
  testing::ScratchFolder folder;
  const std::string path = folder.file("wide.bmp");
  for (const std::uint16_t bitCount : {24, 4, 1}) {
    testing::BmpLayout layout(1500, 3, bitCount);
    // Testing the depth first leaves the 24-bit layout without a palette. Blue, i * 40 modulo 256,
    // differs for all 16 entries.
    for (unsigned i = 0; bitCount < 16 && i < (1u << bitCount); ++i)
      layout.palette.push_back({static_cast<std::uint8_t>(i * 40), 9, 200, 0});
    layout.rows = testing::packRows(1500, 3, bitCount, [bitCount](std::int32_t x, std::int32_t y) {
      // The product wraps at 32 bits and is masked to the pixel's depth. The multiplier is odd, so
      // at 1 bit the result is a checkerboard.
      return (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y)) &
             (bitCount < 16 ? (1u << bitCount) - 1 : 0xFFFFFFu);
    });
    const Bytes bytes = testing::encodeBmp(layout);
    for (const std::size_t length : {bytes.size(), bytes.size() * 2 / 3, std::size_t{60}}) {
      testing::writeFileBytes(path, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
      // 1500 * 3 is 4500 pixels, far below the limit at which expectSameFrames returns early.
      expectSameFrames(path, 1500, 3, std::to_string(bitCount) + " bits cut at " + std::to_string(length));
    }
  }
}

}  // namespace
}  // namespace kestrio
