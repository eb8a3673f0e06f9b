#include <climits>
#include <cstdint>
#include <string>

#include "photos/DecodedPixels.h"

namespace kestrio::photos {

void checkDeclaredSize(std::uint64_t width, std::uint64_t height, const PhotoRequest& request) {
  if (width == 0 || height == 0) refuse("it declares a size of no pixels");
  // Both sides below 2^31 keep the product within 64 bits, and every
  // library's int widths and strides within range.
  const bool sidesFit = width <= INT_MAX / 4 && height <= INT_MAX / 4;
  if (!sidesFit || width * height > request.pixelCap) {
    refuse("its declared size of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is more than the " + std::to_string(request.pixelCap) + " allowed");
  }
  if (width * height > SIZE_MAX / 4) refuse("its declared size is more than this machine can address");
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
  pixels.rows = bytes.get();
  pixels.owner = std::move(bytes);
  return pixels;
}

}  // namespace kestrio::photos
