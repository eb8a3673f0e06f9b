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

bool BitmapImage::setBitDepth(std::int32_t bits) {
  if (!bmp::isSupportedDepth(bits)) return false;
  bitDepth_ = bits;
  palette_.clear();
  if (bmp::hasPaletteDepth(bits)) {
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
BmpReport BitmapImage::readBmp(BmpRowReader& reader) {
  BmpReport report = reader.report();
  if (report.verdict == BmpVerdict::notBmp) return report;  // the image stays as it was
  if (report.headerRead()) {
    xPixelsPerMeter_ = report.header.xPelsPerMeter;
    yPixelsPerMeter_ = report.header.yPelsPerMeter;
  }
  if (!report.accepted() || !setBitDepth(reader.bitDepth())) {
    resetAfterFailedLoad();
    return report;
  }
  // An accepted header has a size, so a grid refused now is memory refused.
  if (!setSize(reader.width(), reader.height())) {
    report.fault = BmpFault::outOfMemory;
    resetAfterFailedLoad();
    return report;
  }
  if (hasPalette()) palette_.assign(reader.palette().begin(), reader.palette().end());
  for (std::int32_t stored = 0; stored < height_; ++stored) reader.readRow(PixelRow{storedRow(stored)});
  report.fault = reader.report().fault;
  return report;
}

BmpReport BitmapImage::readBmp(std::unique_ptr<ByteSource> source) {
  BmpRowReader reader(std::move(source));
  return readBmp(reader);
}

BmpReport BitmapImage::readBmp(const char* path) { return readBmp(openBmpFile(path)); }

}  // namespace kestrio
