#include "tests/support/BitmapImage.h"

#include <algorithm>
#include <array>
#include <new>

#include "bitmap/BmpRowReader.h"

namespace kestrio {

BitmapImage::BitmapImage() : pixels_(1, kWhitePixel) {}

BgraPixel& BitmapImage::pixelAt(std::int32_t x, std::int32_t y) {
  const std::int32_t column = std::clamp(x, 0, width_ - 1);
  const std::int32_t row = std::clamp(y, 0, height_ - 1);
  return storedRow(height_ - 1 - row)[static_cast<std::size_t>(column)];
}

const BgraPixel& BitmapImage::pixelAt(std::int32_t x, std::int32_t y) const {
  return const_cast<BitmapImage*>(this)->pixelAt(x, y);
}

std::span<BgraPixel> BitmapImage::storedRow(std::int32_t fromBottom) {
  const auto width = static_cast<std::size_t>(width_);
  return {pixels_.data() + width * static_cast<std::size_t>(fromBottom), width};
}

std::span<const BgraPixel> BitmapImage::storedRow(std::int32_t fromBottom) const {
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
      std::vector<BgraPixel> grid(static_cast<std::size_t>(count), kWhitePixel);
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
    palette_.assign(std::size_t{1} << bits, BgraPixel{});
    fillStandardPalette();
  }
  palette_.shrink_to_fit();
  return true;
}

void BitmapImage::resetAfterFailedLoad() {
  setSize(1, 1);
  setBitDepth(1);
}

namespace {

// The bytes that a reader takes from its source, in order: what the file
// gave of each row, for the pixels to be worked out from it here.
class RecordingSource final : public ByteSource {
 public:
  explicit RecordingSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  std::size_t read(void* destination, std::size_t count) override {
    const std::size_t got = source_->read(destination, count);
    const auto* bytes = static_cast<const std::uint8_t*>(destination);
    taken_.insert(taken_.end(), bytes, bytes + got);
    return got;
  }
  BmpFault fault() const override { return source_->fault(); }
  bool opened() const override { return source_->opened(); }
  int openError() const override { return source_->openError(); }
  const std::vector<std::uint8_t>& taken() const { return taken_; }

 private:
  std::unique_ptr<ByteSource> source_;
  std::vector<std::uint8_t> taken_;
};

// One row's pixels from the bytes of it that arrived, pixel by pixel. Where
// the file ends, 24- and 32-bit pixels keep the white they held, and lower
// depths repeat the last byte or word that arrived, 0 if none did: the
// scratch values carry from row to row.
class RowRules {
 public:
  RowRules(std::int32_t depth, std::span<const BgraPixel> palette, const std::vector<std::uint8_t>& file)
      : depth_(depth) {
    std::copy(palette.begin(), palette.end(), lookup_.begin());
    const bool bitFields = depth == 16 && file.size() > 33 && file[30] == bmp::kBitFields;
    for (int m = 0; m < 3 && bitFields; ++m) {
      for (int b = 0; b < 2; ++b) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(m) + static_cast<std::size_t>(b);
        if (at < file.size())
          masks_[m] = static_cast<std::uint16_t>((masks_[m] & ~(0xFF << 8 * b)) | file[at] << 8 * b);
      }
    }
  }

  void row(const std::uint8_t* bytes, std::size_t arrived, std::span<BgraPixel> pixels) {
    const std::size_t width = pixels.size();
    if (depth_ >= 24) {
      const std::size_t stride = static_cast<std::size_t>(depth_ / 8);
      std::uint8_t* to = reinterpret_cast<std::uint8_t*>(pixels.data());
      for (std::size_t at = 0; at < std::min(arrived, stride * width); ++at)
        to[at / stride * 4 + at % stride] = bytes[at];
    } else if (depth_ == 16) {
      for (std::size_t x = 0; x < width; ++x) {
        if (2 * x + 1 < arrived) scratchWord_ = static_cast<std::uint16_t>(bytes[2 * x] | bytes[2 * x + 1] << 8);
        if (2 * x + 1 == arrived) scratchWord_ = static_cast<std::uint16_t>((scratchWord_ & 0xFF00) | bytes[2 * x]);
        pixels[x] = split(scratchWord_);
      }
    } else {
      const std::size_t perByte = static_cast<std::size_t>(8 / depth_);
      for (std::size_t x = 0; x < width; ++x) {
        if (x % perByte == 0 && x / perByte < arrived) scratchByte_ = bytes[x / perByte];
        const unsigned shift = static_cast<unsigned>(8 - depth_ * static_cast<std::int32_t>(x % perByte + 1));
        pixels[x] = lookup_[(scratchByte_ >> shift) & ((1u << depth_) - 1)];
      }
    }
  }

 private:
  BgraPixel split(std::uint16_t word) const {
    auto channel = [word](std::uint16_t mask) {
      int shift = 0;
      while ((mask >> shift) > 31) ++shift;
      return static_cast<std::uint8_t>(((word & mask) >> shift) * 8);
    };
    return BgraPixel{channel(masks_[2]), channel(masks_[1]), channel(masks_[0]), 0};
  }

  std::int32_t depth_;
  std::array<BgraPixel, 256> lookup_{};                         // entries the palette lacks are black
  std::array<std::uint16_t, 3> masks_{0x7C00, 0x03E0, 0x001F};  // red, green, blue
  std::uint8_t scratchByte_ = 0;
  std::uint16_t scratchWord_ = 0;
};

}  // namespace

// Loads a BMP file through the reader's gate; its rows are read by the
// reader and their pixels worked out here from the bytes that arrived.
BmpReport BitmapImage::readBmp(std::unique_ptr<ByteSource> source) {
  auto recording = std::make_unique<RecordingSource>(std::move(source));
  const RecordingSource& file = *recording;
  BmpRowReader reader(std::move(recording));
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
  if (hasPalette()) {
    palette_.clear();
    for (const PaletteEntry& e : reader.palette()) palette_.push_back(BgraPixel{e[0], e[1], e[2], e[3]});
  }
  RowRules rules(bitDepth_, palette_, file.taken());
  const std::uint64_t dataBytes = (static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(bitDepth_) + 7) / 8;
  for (std::int32_t stored = 0; stored < height_; ++stored) {
    const std::size_t start = file.taken().size();
    reader.readRow(SkippedRow{});
    const std::size_t arrived = std::min<std::size_t>(file.taken().size() - start, static_cast<std::size_t>(dataBytes));
    rules.row(file.taken().data() + start, arrived, storedRow(stored));
  }
  report.fault = reader.report().fault;
  return report;
}

BmpReport BitmapImage::readBmp(const char* path) { return readBmp(openBmpFile(path)); }

BmpSize readBmpSize(const char* path) { return frameSizeOf(BmpRowReader(path).report()); }

}  // namespace kestrio
