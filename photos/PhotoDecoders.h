#pragma once

#include <cstdint>
#include <span>

#include "photos/DecodedPixels.h"
#include "photos/Photo.h"

namespace kestrio::photos {

// The decoders, one a format; each is built only with its library.
DecodedPixels decodeJpeg(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodePng(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeWebp(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeHeif(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeTiff(std::span<const std::uint8_t> bytes, const PhotoRequest& request);

// On Windows every format goes through the system's Windows Imaging
// Component, whose codecs are installed per system: wicReads says whether
// this one reads a format.
DecodedPixels decodeWic(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
bool wicReads(PhotoFormat format);

}  // namespace kestrio::photos
