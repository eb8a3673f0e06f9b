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
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  PhotoFit fit = PhotoFit::whole;
  std::int32_t decodedWidth = 0;  // where the case states it, beside Pillow
  std::int32_t decodedHeight = 0;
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
      // An 800 x 600 photo turned a quarter (600 x 800 upright), shown in
      // frames that take the full size, 1/2, 1/4 and 1/8: each the
      // smallest scale that still gives the size it is shown at.
      {"jpeg-scaled", "JPEG", kSameDecoder, 1920, 1080, PhotoFit::whole, 600, 800},
      {"jpeg-scaled", "JPEG", kSameDecoder, 300, 400, PhotoFit::whole, 300, 400},
      {"jpeg-scaled", "JPEG", kSameDecoder, 200, 400, PhotoFit::whole, 300, 400},
      {"jpeg-scaled", "JPEG", kSameDecoder, 150, 150, PhotoFit::whole, 150, 200},
      {"jpeg-scaled", "JPEG", kSameDecoder, 151, 201, PhotoFit::whole, 300, 400},
      {"jpeg-scaled", "JPEG", kSameDecoder, 75, 75, PhotoFit::fill, 75, 100},
      {"jpeg-scaled", "JPEG", kSameDecoder, 100, 100, PhotoFit::fill, 150, 200},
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
      {"png-colour-key", "PNG"},
      {"png-interlaced", "PNG"},
      {"png-icc", "PNG"},
      {"webp-lossy", "WebP", 2.5},
      {"webp-alpha", "WebP"},
      {"heic-plain", "HEIC", kLossyEncoder},
      {"heic-alpha", "HEIC", kLossyEncoder},
      {"heic-exif6", "HEIC", kLossyEncoder},
      {"heic-irot", "HEIC", kLossyEncoder},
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
  if (info.param.frameWidth > 0) {
    label.append(info.param.fit == PhotoFit::fill ? "-filling" : "-in").append(std::to_string(info.param.frameWidth));
    label.append("x").append(std::to_string(info.param.frameHeight));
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
  PhotoRequest request;
  request.frameWidth = photoCase.frameWidth;
  request.frameHeight = photoCase.frameHeight;
  request.fit = photoCase.fit;
  request.background = kBackground;
  const testing::SampleResult made = makePhotoSample(photoCase.name, folder.path(), request);
  if (!made.sample) GTEST_SKIP() << made.skipped;

  const PhotoRead read = readPhoto(made.sample->photo.c_str(), request);
  ASSERT_EQ(read.outcome, PhotoOutcome::decoded) << read.reason;
  EXPECT_EQ(read.image.rowBytes % 4, 0u);
  EXPECT_GE(read.image.rowBytes, static_cast<std::size_t>(read.image.width) * 3);
  const testing::RgbImage decoded = rgbOf(read.image);
  if (photoCase.decodedWidth > 0) {
    EXPECT_EQ(decoded.width, photoCase.decodedWidth);
    EXPECT_EQ(decoded.height, photoCase.decodedHeight);
  }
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
