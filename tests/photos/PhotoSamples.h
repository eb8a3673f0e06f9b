#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photos/Photo.h"

namespace kestrio::testing {

// An image as red, green, blue bytes, the top row first.
struct RgbImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

// A sample photo made by make_photo_sample.py in `folder`: the file, how
// Pillow shows it, and the stored pixels where they differ from that.
struct PhotoSample {
  std::string photo;
  RgbImage expected;
  std::optional<RgbImage> stored;
};

// Makes the sample CASE, or says in `skipped` why it cannot be made (a
// producer is missing); its reference is decoded as the request's frame
// asks.
struct SampleResult {
  std::optional<PhotoSample> sample;
  std::string skipped;
};
SampleResult makePhotoSample(const std::string& name, const std::string& folder, const photos::PhotoRequest& request);

RgbImage readPpm(const std::string& path);
RgbImage rgbOf(const photos::PhotoImage& image);

// The mean absolute difference of two images' samples; infinite when their
// sizes differ.
double meanDifference(const RgbImage& a, const RgbImage& b);

// A wide-gamut RGB profile (Adobe RGB's primaries, D65, gamma 2.2) written
// to `path` by lcms2; false when the tests were built without it.
bool writeWideGamutProfile(const std::string& path);

}  // namespace kestrio::testing
