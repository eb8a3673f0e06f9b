/*
 * Checks photo sizes and sets up pixel buffers for the decoders. A decoder passes the size from a
 * file's header through checkDeclaredSize before calling allocatePixels, which multiplies the
 * sides without a check of its own. shownSize scales a size to the request's frame, and
 * framedImage makes the padded buffer that the upright picture is written into.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "photos/PhotoSizes.h"

namespace kestrio::photos {

void checkDeclaredSize(std::uint64_t width, std::uint64_t height, const PhotoRequest& request) {
  if (width == 0 || height == 0) refuse("it declares a size of no pixels");
  // Both sides below 2^31 keep the product within 64 bits, and every
  // library's int widths and strides within range.
  const bool sidesFit = width <= INT_MAX / 4 && height <= INT_MAX / 4;
  // The sides are tested first, so the product is formed only when it stays below 2^58.
  if (!sidesFit || width * height > request.pixelCap) {
    refuse("its declared size of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is more than the " + std::to_string(request.pixelCap) + " allowed");
  }
  // Matters where size_t has 32 bits: 2^30 pixels at four bytes each would need 2^32 bytes.
  if (width * height > SIZE_MAX / 4) refuse("its declared size is more than this machine can address");
}

ShownSize shownSize(std::int64_t width, std::int64_t height, const PhotoRequest& request) {
  if (request.frameWidth <= 0 || request.frameHeight <= 0) return {width, height};
  const double across = static_cast<double>(request.frameWidth) / static_cast<double>(width);
  const double down = static_cast<double>(request.frameHeight) / static_cast<double>(height);
  // For 4000 x 3000 in a 400 x 400 frame the ratios are 0.1 and 0.133: fill takes the larger and
  // gives 533 x 400, otherwise the smaller gives 400 x 300.
  const double scale = request.fit == PhotoFit::fill ? std::max(across, down) : std::min(across, down);
  const auto side = [scale](std::int64_t length) {
    // At a scale of 0.01 a side of 10 would round to 0, so it is held at 1.
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(length) * scale));
  };
  return {side(width), side(height)};
}

PhotoImage framedImage(std::int32_t width, std::int32_t height) {
  PhotoImage image;
  image.width = width;
  image.height = height;
  // Rounds a row up to a multiple of four bytes: width 5 needs 15 and gets 16.
  image.rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  image.pixels.resize(image.rowBytes * static_cast<std::size_t>(height));
  return image;
}

DecodedPixels allocatePixels(std::int32_t width, std::int32_t height, int channels) {
  DecodedPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.channels = channels;
  pixels.stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Every byte is written by the decoder: no need to clear them first.
  std::shared_ptr<std::uint8_t[]> bytes =
      std::make_unique_for_overwrite<std::uint8_t[]>(pixels.stride * static_cast<std::size_t>(height));
  // Taken before the move below empties `bytes`; `rows` stays valid as long as an owner holds the
  // buffer.
  pixels.rows = bytes.get();
  pixels.owner = std::move(bytes);
  return pixels;
}

}  // namespace kestrio::photos
