// Pictures from a real JPEG encoder, embedded between other bytes, must come
// out whole: each extracted file decodes to the pixels of its original.
#include "KESTRIOPPTEXTRACT.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::Bytes;

struct Encoding {
  int width;
  int height;
  const char* cjpegOptions;
};

const Encoding kEncodings[] = {
    {37, 23, "-quality 90"},
    {64, 64, "-grayscale -quality 75"},
    {16, 9, "-progressive -quality 95"},
};

// A binary PPM with a pattern that differs from picture to picture.
Bytes ppmPicture(const Encoding& encoding, int seed) {
  Bytes ppm =
      testing::bytesOf("P6\n" + std::to_string(encoding.width) + " " + std::to_string(encoding.height) + "\n255\n");
  for (int y = 0; y < encoding.height; ++y) {
    for (int x = 0; x < encoding.width; ++x) {
      ppm.push_back(static_cast<std::uint8_t>(x * 7 + seed * 40));
      ppm.push_back(static_cast<std::uint8_t>(y * 11 + x * y));
      ppm.push_back(static_cast<std::uint8_t>((x ^ y) * 5 + seed));
    }
  }
  return ppm;
}

bool succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

// The first frame of a JPEG file as ffmpeg decodes it, in RGB.
Bytes decodedPixels(const std::string& ffmpeg, const std::string& jpeg, const std::string& raw) {
  const std::string command =
      ffmpeg + " -v error -y -i '" + jpeg + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  if (!succeeds(command)) return {};
  return testing::readFileBytes(raw);
}

TEST(RealPicturesTest, ExtractedPicturesDecodeToTheOriginalPixels) {
  const auto cjpeg = testing::findProgram("cjpeg");
  const auto ffmpeg = testing::findProgram("ffmpeg");
  if (!cjpeg || !ffmpeg) GTEST_SKIP() << "needs cjpeg (libjpeg-turbo-progs) and ffmpeg";

  testing::ScratchFolder scratch;
  Bytes container = testing::bytesOf("a container's own bytes, before the first picture");
  std::vector<std::size_t> starts;
  std::vector<std::string> originals;
  for (int n = 0; n < static_cast<int>(std::size(kEncodings)); ++n) {
    const std::string ppm = scratch.file("original" + std::to_string(n) + ".ppm");
    const std::string jpeg = scratch.file("original" + std::to_string(n) + ".jpg");
    testing::writeFileBytes(ppm, ppmPicture(kEncodings[n], n));
    ASSERT_TRUE(succeeds(*cjpeg + " " + kEncodings[n].cjpegOptions + " -outfile '" + jpeg + "' '" + ppm + "'"));
    starts.push_back(container.size());
    originals.push_back(jpeg);
    container = testing::joined({container, testing::readFileBytes(jpeg), Bytes(1000 + 333 * n, 0x20)});
  }
  const std::string input = scratch.file("deck.ppt");
  testing::writeFileBytes(input, container);

  const std::string prefix = scratch.file("out-");
  ASSERT_EQ(ExtractPPT(testing::wideFromUtf8(input).c_str(), testing::wideFromUtf8(prefix).c_str()),
            EXTRACTPPT_SUCCESS);
  const auto expected = testing::expectedPictures(container, starts, prefix);
  for (std::size_t n = 0; n < originals.size(); ++n) {
    SCOPED_TRACE("picture " + std::to_string(n + 1));
    const std::string extracted = prefix + std::to_string(n + 1) + ".jpg";
    EXPECT_EQ(testing::readFileBytes(extracted), expected.at(extracted));
    const Bytes original = decodedPixels(*ffmpeg, originals[n], scratch.file("original.rgb"));
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(decodedPixels(*ffmpeg, extracted, scratch.file("extracted.rgb")), original);
  }
  EXPECT_FALSE(std::filesystem::exists(prefix + std::to_string(originals.size() + 1) + ".jpg"));
}

}  // namespace
}  // namespace kestrio
