// JPEG through libjpeg-turbo's TurboJPEG interface, at the smallest DCT
// scale that still covers the size the photo is shown at.
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "photos/ColourProfile.h"
#include "photos/ExifOrientation.h"
#include "photos/JpegSegments.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

struct DecompressorDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDestroy>;

// The smallest of 1/8, 1/4 and 1/2 (the scales whose IDCT drops whole
// frequencies, the cheapest) whose image is still as large as the photo is
// shown; full size when none is.
tjscalingfactor coveringScale(int width, int height, int orientation, const PhotoRequest& request) {
  const bool turned = orientation >= 5;
  const ShownSize upright = shownSize(turned ? height : width, turned ? width : height, request);
  const std::int64_t shownWidth = turned ? upright.height : upright.width;
  const std::int64_t shownHeight = turned ? upright.width : upright.height;
  tjscalingfactor chosen{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    const bool halving = factor.num == 1 && (factor.denom == 2 || factor.denom == 4 || factor.denom == 8);
    if (halving && factor.denom > chosen.denom && TJSCALED(width, factor) >= shownWidth &&
        TJSCALED(height, factor) >= shownHeight) {
      chosen = factor;
    }
  }
  return chosen;
}

// libjpeg warns and fills in grey when the data stops before the picture
// does; a photo cut short is not shown as a whole one. Other warnings
// (stray bytes before a marker, common in cameras' files) leave a picture.
bool endedEarly(void* handle) {
  return tjGetErrorCode(handle) == TJERR_FATAL || std::strstr(tjGetErrorStr2(handle), "Premature end") != nullptr;
}

// CMYK as libjpeg reads Adobe's files, inverted: each byte is the light
// that the ink lets through.
void invertedCmykToRgb(const std::uint8_t* cmyk, DecodedPixels& rgb) {
  for (std::int32_t y = 0; y < rgb.height; ++y) {
    std::uint8_t* to = rgb.row(y);
    for (std::int32_t x = 0; x < rgb.width; ++x, cmyk += 4, to += 3) {
      const unsigned black = cmyk[3];
      for (int channel = 0; channel < 3; ++channel) {
        to[channel] = static_cast<std::uint8_t>((cmyk[channel] * black + 127) / 255);
      }
    }
  }
}

}  // namespace

DecodedPixels decodeJpeg(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  if (bytes.size() > ULONG_MAX) refuse("the file is larger than the decoder reads");
  const Decompressor handle(tjInitDecompress());
  if (!handle) refuse(tjGetErrorStr2(nullptr));
  // TurboJPEG's 2.x interface takes a non-const buffer but only reads it.
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourSpace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colourSpace) != 0) {
    refuse(tjGetErrorStr2(handle.get()));
  }
  if (width < 0 || height < 0) refuse("it declares a negative size");
  checkDeclaredSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), request);

  JpegSegments segments = findJpegSegments(bytes);
  const int orientation = exifOrientation(segments.exif);
  const tjscalingfactor scale = coveringScale(width, height, orientation, request);
  const int scaledWidth = TJSCALED(width, scale);
  const int scaledHeight = TJSCALED(height, scale);
  const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;

  const auto decompress = [&](std::uint8_t* into, std::size_t pitch, int format, int flags) {
    if (tjDecompress2(handle.get(), data, size, into, scaledWidth, static_cast<int>(pitch), scaledHeight, format,
                      flags) != 0 &&
        endedEarly(handle.get())) {
      refuse(tjGetErrorStr2(handle.get()));
    }
  };
  DecodedPixels pixels;
  pixels.orientation = orientation;
  if (orientation == 1 && !cmyk) {
    // Upright already: straight into the frame layout, bottom row first.
    pixels.framed = framedImage(scaledWidth, scaledHeight);
    decompress(pixels.framed->pixels.data(), pixels.framed->rowBytes, TJPF_BGR, TJFLAG_BOTTOMUP);
    pixels.iccProfile = std::move(segments.iccProfile);
    return pixels;
  }
  DecodedPixels decoded = allocatePixels(scaledWidth, scaledHeight, cmyk ? 4 : 3);
  decompress(decoded.rows, decoded.stride, cmyk ? TJPF_CMYK : TJPF_RGB, 0);
  if (!cmyk) {
    decoded.orientation = orientation;
    decoded.iccProfile = std::move(segments.iccProfile);
    return decoded;
  }
  pixels = allocatePixels(scaledWidth, scaledHeight, 3);
  pixels.orientation = orientation;
  // A CMYK profile describes the inks; once in sRGB there is none left.
  if (!cmykProfileToSrgb(segments.iccProfile, decoded.rows, decoded.stride, pixels)) {
    invertedCmykToRgb(decoded.rows, pixels);
  }
  return pixels;
}

}  // namespace kestrio::photos
