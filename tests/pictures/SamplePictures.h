#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

// The kinds of makeSamplePictures, in its order.
inline constexpr const char* kSamplePictureKinds[] = {"baseline", "progressive", "grey",
                                                      "icc",      "exifOnly",    "exifThumbnail"};

// The pictures of every type that make_test_documents makes beside them, in
// the order they stand in its documents (one a slide, paragraph or row).
inline constexpr const char* kTypedPictureNames[] = {"photo.jpg",   "alpha.png",   "anim.gif",   "scan.tif",
                                                     "drawing.svg", "drawing.emf", "drawing.wmf"};

struct SamplePicture {
  std::string kind;
  Bytes bytes;
};

// Real JPEG pictures of every kind a document holds, made by cjpeg from
// patterns that differ from picture to picture: baseline, progressive, grey,
// with an ICC profile, with an Exif header and no JFIF header, and with an
// Exif thumbnail. Nothing where cjpeg is missing.
std::optional<std::vector<SamplePicture>> makeSamplePictures(const std::string& scratchFolder, int width, int height);

}  // namespace kestrio::testing
