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

}  // namespace kestrio::photos
