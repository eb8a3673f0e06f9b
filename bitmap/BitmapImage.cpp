#include "bitmap/BitmapImage.h"

#include <algorithm>
#include <new>

#include "bitmap/BmpRowReader.h"

namespace kestrio {

BitmapImage::BitmapImage() : pixels_(1, kWhitePixel) {}

RgbaPixel& BitmapImage::pixelAt(std::int32_t x, std::int32_t y) {
  const std::int32_t column = std::clamp(x, 0, width_ - 1);
  const std::int32_t row = std::clamp(y, 0, height_ - 1);
  return storedRow(height_ - 1 - row)[static_cast<std::size_t>(column)];
}

const RgbaPixel& BitmapImage::pixelAt(std::int32_t x, std::int32_t y) const {
  return const_cast<BitmapImage*>(this)->pixelAt(x, y);
}

std::span<RgbaPixel> BitmapImage::storedRow(std::int32_t fromBottom) {
  const auto width = static_cast<std::size_t>(width_);
  return {pixels_.data() + width * static_cast<std::size_t>(fromBottom), width};
}

std::span<const RgbaPixel> BitmapImage::storedRow(std::int32_t fromBottom) const {
  return const_cast<BitmapImage*>(this)->storedRow(fromBottom);
}

bool BitmapImage::setSize(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return false;
  const auto count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (count == pixels_.size()) {
    std::fill(pixels_.begin(), pixels_.end(), kWhitePixel);
  } else {
    if (count > pixels_.max_size()) return false;
    try {
      std::vector<RgbaPixel> grid(static_cast<std::size_t>(count), kWhitePixel);
      pixels_.swap(grid);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  width_ = width;
  height_ = height;
  return true;
}

bool BitmapImage::isSupportedDepth(std::int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool BitmapImage::setBitDepth(std::int32_t bits) {
  if (!isSupportedDepth(bits)) return false;
  bitDepth_ = bits;
  palette_.clear();
  if (hasPaletteDepth(bits)) {
    palette_.assign(std::size_t{1} << bits, RgbaPixel{});
    fillStandardPalette();
  }
  palette_.shrink_to_fit();
  return true;
}

void BitmapImage::resetAfterFailedLoad() {
  setSize(1, 1);
  setBitDepth(1);
}

// Loads a BMP file through the row reader, one stored row at a time.
bool BitmapImage::readBmp(const char* path, BmpFault* fault) {
  BmpRowReader reader(path);
  auto report = [&](BmpFault kind) {
    if (fault != nullptr) *fault = kind;
  };
  report(reader.fault());
  if (reader.opening() == BmpRowReader::Opening::notBmp) return false;  // the image stays as it was
  if (reader.headerComplete()) {
    xPixelsPerMeter_ = reader.header().xPelsPerMeter;
    yPixelsPerMeter_ = reader.header().yPelsPerMeter;
  }
  if (reader.opening() != BmpRowReader::Opening::accepted || !setBitDepth(reader.bitDepth())) {
    resetAfterFailedLoad();
    return false;
  }
  // An accepted header has a size, so a grid refused now is memory refused.
  if (!setSize(reader.width(), reader.height())) {
    report(BmpFault::outOfMemory);
    resetAfterFailedLoad();
    return false;
  }
  if (hasPalette()) palette_.assign(reader.palette().begin(), reader.palette().end());
  for (std::int32_t stored = 0; stored < height_; ++stored) reader.readRow(storedRow(stored));
  report(reader.fault());
  return true;
}

}  // namespace kestrio
