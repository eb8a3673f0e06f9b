#pragma once

#include <cstdint>

#include "photos/DecodedPixels.h"
#include "photos/Photo.h"

namespace kestrio::photos {

// Refuses a declared size of no pixels, more pixels than the caller's cap,
// or rows that a decoder's int arithmetic cannot hold at four bytes a pixel.
void checkDeclaredSize(std::uint64_t width, std::uint64_t height, const PhotoRequest& request);

// The upright size that a photo of `width` × `height` upright pixels is
// shown at in the request's frame, rounded to the nearest pixel; the photo's
// own size when the request names no frame.
struct ShownSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
ShownSize shownSize(std::int64_t width, std::int64_t height, const PhotoRequest& request);

// An image of `width` × `height` in the frame layout, padding cleared.
PhotoImage framedImage(std::int32_t width, std::int32_t height);

// Room for `width` × `height` pixels of `channels` bytes, tightly packed;
// the size has passed checkDeclaredSize.
DecodedPixels allocatePixels(std::int32_t width, std::int32_t height, int channels);

}  // namespace kestrio::photos
