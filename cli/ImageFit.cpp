#include "cli/ImageFit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// The one place that compiles the stb resizer.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace kestrio::cli {
namespace {

static_assert(sizeof(RgbaPixel) == 4, "pixels go to the resizer as four bytes");

// The size that fits the frame whole: the smaller of the two scales, at
// least one pixel either way.
FrameSize fittedSize(std::int32_t width, std::int32_t height, FrameSize frame) {
  const double scale = std::min(static_cast<double>(frame.width) / width, static_cast<double>(frame.height) / height);
  const auto side = [scale](std::int32_t length, std::int32_t limit) {
    return std::clamp(static_cast<std::int32_t>(std::lround(length * scale)), 1, limit);
  };
  return {side(width, frame.width), side(height, frame.height)};
}

}  // namespace

BitmapImage fitToFrame(BitmapImage image, FrameSize frame) {
  const std::int32_t width = image.getWidth();
  const std::int32_t height = image.getHeight();
  if (width == frame.width && height == frame.height) return image;
  BitmapImage fitted;
  const FrameSize inner = fittedSize(width, height, frame);
  std::vector<RgbaPixel> scaled(static_cast<std::size_t>(inner.width) * static_cast<std::size_t>(inner.height));
  // Both grids are bottom row first, so the picture keeps its way up. The
  // sRGB path blends in linear light, as photos want; the fourth byte is
  // no alpha here, only carried along.
  const auto* from = reinterpret_cast<const unsigned char*>(image.storedRow(0).data());
  auto* to = reinterpret_cast<unsigned char*>(scaled.data());
  if (!stbir_resize_uint8_srgb(from, width, height, 0, to, inner.width, inner.height, 0, 4, STBIR_ALPHA_CHANNEL_NONE,
                               0)) {
    throw std::bad_alloc();
  }
  if (!fitted.setSize(frame.width, frame.height)) throw std::bad_alloc();
  const std::int32_t left = (frame.width - inner.width) / 2;
  const std::int32_t bottom = (frame.height - inner.height) / 2;
  for (std::int32_t row = 0; row < frame.height; ++row) {
    const std::span<RgbaPixel> out = fitted.storedRow(row);
    std::fill(out.begin(), out.end(), RgbaPixel{0, 0, 0, 0});
    if (row < bottom || row >= bottom + inner.height) continue;
    const RgbaPixel* source =
        scaled.data() + static_cast<std::size_t>(row - bottom) * static_cast<std::size_t>(inner.width);
    std::copy(source, source + inner.width, out.begin() + left);
  }
  return fitted;
}

}  // namespace kestrio::cli
