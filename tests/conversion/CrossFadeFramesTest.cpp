#include <gtest/gtest.h>

#include "conversion/CrossFadeFrames.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/FrameChunkOfImage.h"
#include "tests/support/ReferenceCrossFade.h"
#include "tests/support/ScratchFolder.h"

// In-between frames read straight from two BMP files must be byte for byte
// the frames of crossFade's output image for the two images that readBmp
// loads, for every size of the two images against the frame, every depth,
// cut files, files that cannot be read, and buffers reused from pair to
// pair; on both sides of the size where the step kernels take over. The
// same frames made from the two images in memory must match too.
namespace kestrio {
namespace {

using testing::crossFade;

using Bytes = std::vector<std::uint8_t>;

struct Picture {
  std::int32_t width, height;
  std::uint16_t bitCount = 24;
  unsigned seed = 1;
  std::size_t cutTo = SIZE_MAX;  // file bytes kept
};

std::uint32_t hashed(std::int32_t x, std::int32_t y, unsigned seed) {
  return (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u) ^ (seed * 0x9E3779B9u);
}

std::string writePicture(const testing::ScratchFolder& folder, const std::string& name, const Picture& picture) {
  testing::BmpLayout layout(picture.width, picture.height, picture.bitCount);
  const std::uint32_t indexMask = picture.bitCount < 16 ? (1u << picture.bitCount) - 1 : 0xFFFFFFFFu;
  if (picture.bitCount < 16) {
    for (std::uint32_t i = 0; i <= indexMask; ++i) {
      const std::uint32_t c = hashed(static_cast<std::int32_t>(i), 7, picture.seed);
      layout.palette.push_back(
          {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16), 0});
    }
  }
  layout.rows = testing::packRows(picture.width, picture.height, picture.bitCount, [&](std::int32_t x, std::int32_t y) {
    return hashed(x, y, picture.seed) & indexMask;
  });
  Bytes bytes = testing::encodeBmp(layout);
  bytes.resize(std::min(bytes.size(), picture.cutTo));
  const std::string path = folder.file(name);
  testing::writeFileBytes(path, bytes);
  return path;
}

// Every step pattern that matters: the current image, halves, steps that
// the integer kernel takes and those it does not, a long fade.
constexpr std::pair<std::int32_t, std::int32_t> kSteps[] = {{0, 4},  {1, 4}, {1, 2},   {3, 10},
                                                            {7, 10}, {6, 7}, {37, 64}, {150, 300}};

void expectFramesOfCrossFade(const std::string& current, const std::string& next, const AviStreamParams& p,
                             FadeBuffers& buffers) {
  BitmapImage from, to;
  from.readBmp(current.c_str());
  to.readBmp(next.c_str());
  const std::vector<std::string> names{current, next};
  ImageEntries entries(names, {}, {});
  CrossFadeFrames frames(entries, 0, 1, p, buffers);
  // As the tool fades images it made itself: the two in memory, in the
  // order the fade asks for them.
  std::vector<const BitmapImage*> made{&from, &to};
  ImageEntries madeEntries(names, {}, {}, [&made](BmpRowReader&, FrameSize) {
    const BitmapImage& image = *made.front();
    made.erase(made.begin());
    MadeImage bgr{{image.getWidth(), image.getHeight()}, {}};
    for (std::int32_t stored = 0; stored < image.getHeight(); ++stored) {
      for (const BgraPixel& pixel : image.storedRow(stored))
        bgr.bgr.insert(bgr.bgr.end(), {pixel.blue, pixel.green, pixel.red});
    }
    return bgr;
  });
  FadeBuffers ownBuffers;
  CrossFadeFrames fromImages(madeEntries, 0, 1, p, ownBuffers);
  for (const auto& stepOfCount : kSteps) {
    const std::int32_t step = stepOfCount.first, count = stepOfCount.second;  // captured below
    BitmapImage output;
    ASSERT_TRUE(output.setSize(from.getWidth(), from.getHeight()));
    crossFade(from, to, step, count, output);
    const Bytes expected =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, output, p); });
    const Bytes written =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { frames.writeFrame(out, step, count); });
    ASSERT_EQ(written, expected) << "step " << step << " of " << count;
    // The same frame blended apart from the writer, as the tool's threads
    // do, in pieces that cut pixels.
    Bytes blended(frames.blendedBytes());
    StepTable table;
    for (std::size_t from = 0; from < blended.size(); from += 7) {
      frames.blendInto(step, count, from, std::min<std::size_t>(7, blended.size() - from), blended.data() + from,
                       table);
    }
    const Bytes fromBlended =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { frames.writeBlendedFrame(out, blended.data()); });
    ASSERT_EQ(fromBlended, expected) << "blended apart, step " << step << " of " << count;
    const Bytes fromMemory =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { fromImages.writeFrame(out, step, count); });
    ASSERT_EQ(fromMemory, expected) << "from images in memory, step " << step << " of " << count;
  }
}

TEST(CrossFadeFrames, MatchTheFramesOfTheCrossFadedImages) {
  struct Case {
    const char* name;
    Picture current, next;
    std::int32_t frameWidth, frameHeight;
  };
  for (const Case& c : std::vector<Case>{
           {"same sizes", {5, 3}, {5, 3, 24, 2}, 5, 3},
           {"next smaller", {5, 3}, {2, 1, 24, 2}, 5, 3},
           {"next larger", {3, 2}, {7, 5, 24, 2}, 3, 2},
           {"current smaller than the frame", {3, 2}, {3, 2, 24, 2}, 6, 4},
           {"current larger than the frame", {7, 5}, {7, 5, 24, 2}, 4, 3},
           {"large enough for the kernels", {160, 150}, {150, 160, 24, 2}, 160, 150},
           {"kernels, next smaller and frame narrower", {250, 120}, {90, 70, 24, 2}, 240, 130},
           {"kernels, next taller and wider", {200, 120}, {260, 300, 24, 2}, 200, 120},
           {"palettes of 1, 4 and 8 bits", {161, 150, 1}, {157, 151, 4, 2}, 160, 150},
           {"8 and 16 bits", {33, 20, 8}, {35, 19, 16, 2}, 33, 20},
           {"32 bits, next cut in its rows", {30, 20, 32}, {30, 20, 24, 2, 54 + 30 * 3 * 4 + 7}, 30, 20},
           {"next of 4 bits cut, rows after the end repeat",
            {40, 30, 24},
            {41, 32, 4, 2, 54 + 64 + 21 * 10 + 3},
            40,
            30},
           {"next of 16 bits cut inside a word", {21, 9}, {21, 9, 16, 2, 54 + 44 * 3 + 5}, 21, 9},
           {"current cut in its rows", {160, 150, 24, 1, 54 + 480 * 70 + 100}, {160, 150, 24, 2}, 160, 150},
           {"next only headers", {6, 4}, {6, 4, 8, 2, 54}, 6, 4}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    FadeBuffers buffers;
    expectFramesOfCrossFade(writePicture(folder, "a.bmp", c.current), writePicture(folder, "b.bmp", c.next),
                            testing::frameParams(c.frameWidth, c.frameHeight), buffers);
  }
}

TEST(CrossFadeFrames, EntriesThatCannotBeReadFadeAsOneWhitePixel) {
  testing::ScratchFolder folder;
  const std::string picture = writePicture(folder, "a.bmp", {7, 5});
  const std::string missing = folder.file("missing.bmp");
  for (const auto& [current, next] :
       {std::pair{picture, missing}, std::pair{missing, picture}, std::pair{missing, missing}}) {
    FadeBuffers buffers;
    expectFramesOfCrossFade(current, next, testing::frameParams(7, 5), buffers);
  }
}

TEST(CrossFadeFrames, BuffersCarriedFromPairToPairChangeNoByte) {
  // Alike sizes carry the next image into the next pair; other sizes and a
  // repeated entry read it again.
  testing::ScratchFolder folder;
  const std::vector<std::string> entries{
      writePicture(folder, "0.bmp", {160, 150}),        writePicture(folder, "1.bmp", {170, 150, 24, 2}),
      writePicture(folder, "2.bmp", {160, 150, 8, 3}),  writePicture(folder, "3.bmp", {90, 70, 24, 4}),
      writePicture(folder, "4.bmp", {160, 151, 24, 5}), writePicture(folder, "5.bmp", {160, 151, 24, 6}),
      writePicture(folder, "5.bmp", {160, 151, 24, 6}), writePicture(folder, "6.bmp", {100, 150, 1, 7})};
  FadeBuffers buffers;
  for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
    SCOPED_TRACE("pair " + std::to_string(k));
    expectFramesOfCrossFade(entries[k], entries[k + 1], testing::frameParams(160, 150), buffers);
  }
}

TEST(CrossFadeFrames, HeldEntriesAreTheirOwnFramesAndCarryIntoTheirPairs) {
  // Each entry held still before its pair, as a slideshow holds and fades:
  // the held frame is the entry's own, and the buffers it leaves serve the
  // pairs before and after it; a pair without a hold between them too.
  testing::ScratchFolder folder;
  const std::vector<std::string> entries{writePicture(folder, "0.bmp", {160, 150}),
                                         writePicture(folder, "1.bmp", {170, 150, 24, 2}),
                                         writePicture(folder, "2.bmp", {90, 70, 8, 3}),
                                         writePicture(folder, "3.bmp", {160, 151, 4, 4}),
                                         folder.file("missing.bmp"),
                                         writePicture(folder, "3.bmp", {160, 151, 4, 4})};
  const AviStreamParams p = testing::frameParams(160, 150);
  FadeBuffers buffers;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    if (k != 2) {
      BitmapImage image;
      image.readBmp(entries[k].c_str());
      const Bytes expected =
          testing::bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, image, p); });
      ImageEntries listed(entries, {}, {});
      CrossFadeFrames held(listed, k, p, buffers);
      for (int repeat = 0; repeat < 2; ++repeat) {
        const Bytes written =
            testing::bytesWrittenBy([&](platform::BufferedOutput& out) { held.writeFrame(out, 0, 1); });
        ASSERT_EQ(written, expected);
      }
    }
    if (k + 1 < entries.size()) expectFramesOfCrossFade(entries[k], entries[k + 1], p, buffers);
  }
}

}  // namespace
}  // namespace kestrio
