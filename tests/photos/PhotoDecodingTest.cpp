#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "photos/PhotoReader.h"
#include "tests/photos/PhotoSamples.h"
#include "tests/support/ScratchFolder.h"

// Photos made by the producers people's photos come from, decoded and
// compared with how Pillow shows them: upright, in sRGB, over the
// background. Each case also checks that its reference is far from the
// stored pixels where a turn, a mirror or a colour conversion lies between
// them, so the tolerance catches a decoder that forgets one.
namespace kestrio::photos {
namespace {

using testing::makePhotoSample;
using testing::meanDifference;
using testing::rgbOf;

// Pillow decodes with the same library, or the format is lossless: only
// rounding differs.
constexpr double kSameDecoder = 1.5;
// HEIF and AVIF are compared with the image given to the lossy encoder.
constexpr double kLossyEncoder = 6.0;

constexpr BackgroundColour kBackground{150, 90, 30};

struct PhotoCase {
  std::string name;
  std::string decoder;  // as readablePhotoFormats names it
  double tolerance = kSameDecoder;
  std::int32_t coverWidth = 0;
  std::int32_t coverHeight = 0;
};

void PrintTo(const PhotoCase& photoCase, std::ostream* out) { *out << photoCase.name; }

std::vector<PhotoCase> photoCases() {
  std::vector<PhotoCase> cases;
  for (const auto& [kind, decoder] : {std::pair{"jpeg", "JPEG"}, {"png", "PNG"}, {"webp", "WebP"}, {"tiff", "TIFF"}}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      cases.push_back({std::string(kind) + "-orientation" + std::to_string(orientation), decoder});
    }
  }
  const std::vector<PhotoCase> kinds = {
      {"jpeg-progressive", "JPEG"},
      {"jpeg-grey", "JPEG"},
      {"jpeg-cmyk", "JPEG"},
      {"jpeg-subsampled", "JPEG"},
      {"jpeg-icc", "JPEG"},
      // An 800 x 600 photo turned a quarter (600 x 800 upright): 1/2, 1/4,
      // 1/8 and the full size, each the smallest that covers the size asked.
      {"jpeg-scaled", "JPEG", kSameDecoder, 200, 150},
      {"jpeg-scaled", "JPEG", kSameDecoder, 100, 100},
      {"jpeg-scaled", "JPEG", kSameDecoder, 60, 75},
      {"jpeg-scaled", "JPEG", kSameDecoder, 301, 401},
      {"png-rgba", "PNG"},
      {"png-grey", "PNG"},
      {"png-grey-alpha", "PNG"},
      {"png-grey16", "PNG"},
      {"png-rgb16", "PNG"},
      {"png-bilevel", "PNG"},
      {"png-palette1", "PNG"},
      {"png-palette2", "PNG"},
      {"png-palette4", "PNG"},
      {"png-palette8", "PNG"},
      {"png-palette-transparent", "PNG"},
      {"png-interlaced", "PNG"},
      {"png-icc", "PNG"},
      {"webp-lossy", "WebP", 2.5},
      {"webp-alpha", "WebP"},
      {"heic-plain", "HEIC", kLossyEncoder},
      {"heic-alpha", "HEIC", kLossyEncoder},
      {"heic-exif6", "HEIC", kLossyEncoder},
      {"avif-plain", "AVIF", kLossyEncoder},
      {"tiff-lzw", "TIFF"},
      {"tiff-alpha", "TIFF"},
      {"tiff-cmyk", "TIFF"},
      {"tiff-icc", "TIFF"},
  };
  cases.insert(cases.end(), kinds.begin(), kinds.end());
  return cases;
}

std::string caseLabel(const ::testing::TestParamInfo<PhotoCase>& info) {
  std::string label = info.param.name;
  if (info.param.coverWidth > 0) {
    label.append("-").append(std::to_string(info.param.coverWidth));
    label.append("x").append(std::to_string(info.param.coverHeight));
  }
  std::replace(label.begin(), label.end(), '-', '_');
  return label;
}

class PhotoDecoding : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoDecoding, ShowsThePhotoAsPillowDoes) {
  const PhotoCase& photoCase = GetParam();
  const std::vector<std::string> readable = readablePhotoFormats();
  if (std::find(readable.begin(), readable.end(), photoCase.decoder) == readable.end()) {
    GTEST_SKIP() << "this build reads no " << photoCase.decoder;
  }
  const testing::ScratchFolder folder;
  const testing::SampleResult made =
      makePhotoSample(photoCase.name, folder.path(), kBackground, photoCase.coverWidth, photoCase.coverHeight);
  if (!made.sample) GTEST_SKIP() << made.skipped;

  PhotoRequest request;
  request.coverWidth = photoCase.coverWidth;
  request.coverHeight = photoCase.coverHeight;
  request.background = kBackground;
  const PhotoRead read = readPhoto(made.sample->photo.c_str(), request);
  ASSERT_EQ(read.outcome, PhotoOutcome::decoded) << read.reason;
  EXPECT_EQ(read.image.rowBytes % 4, 0u);
  EXPECT_GE(read.image.rowBytes, static_cast<std::size_t>(read.image.width) * 3);
  const testing::RgbImage decoded = rgbOf(read.image);
  ASSERT_EQ(decoded.width, made.sample->expected.width);
  ASSERT_EQ(decoded.height, made.sample->expected.height);
  EXPECT_LE(meanDifference(decoded, made.sample->expected), photoCase.tolerance);
  if (made.sample->stored) {
    EXPECT_GT(meanDifference(*made.sample->stored, made.sample->expected), photoCase.tolerance)
        << "the reference is too close to the stored pixels to catch a missed turn or conversion";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PhotoDecoding, ::testing::ValuesIn(photoCases()), caseLabel);

}  // namespace
}  // namespace kestrio::photos
