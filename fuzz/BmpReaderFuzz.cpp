// Bytes become a BMP file in memory that readBmp loads; the image left behind
// must be whole and agree with the headers and with the frame size, a load
// into an image that held an earlier file must leave exactly what a load
// into a new one does, and rows decoded as frame bytes, some of them skipped,
// must be the loaded image's.
#include <algorithm>
#include <memory>

#include "bitmap/BmpRowReader.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/BitmapImage.h"

namespace {

using kestrio::BgraPixel;
using kestrio::BitmapImage;
using kestrio::fuzzing::require;

bool samePixel(const BgraPixel& a, const BgraPixel& b) {
  return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

// Size, depth, palette and pixels; the resolution survives a failed load.
bool samePicture(const BitmapImage& a, const BitmapImage& b) {
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getBitDepth() != b.getBitDepth()) {
    return false;
  }
  if (!std::equal(a.palette().begin(), a.palette().end(), b.palette().begin(), b.palette().end(), samePixel))
    return false;
  for (std::int32_t row = 0; row < a.getHeight(); ++row) {
    const auto x = a.storedRow(row), y = b.storedRow(row);
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end(), samePixel)) return false;
  }
  return true;
}

void checkInvariants(const BitmapImage& image) {
  require(image.getWidth() >= 1 && image.getHeight() >= 1, "width and height are at least 1");
  require(std::int64_t{image.getWidth()} * image.getHeight() <= kestrio::bmp::kMaxPixels, "the grid is within the cap");
  require(kestrio::bmp::isSupportedDepth(image.getBitDepth()), "the depth is a supported one");
  const bool paletteDepth = kestrio::bmp::hasPaletteDepth(image.getBitDepth());
  require(image.hasPalette() == paletteDepth, "a palette exactly at 1, 4 and 8 bits");
  require(paletteDepth || image.palette().empty(), "no palette entries at 16 bits and above");
  require(image.palette().size() <= (std::size_t{1} << std::min(image.getBitDepth(), 8)),
          "no more palette entries than the depth can index");
  // Every pixel of the grid is touched, so a short grid is caught by ASan.
  unsigned sum = 0;
  for (std::int32_t row = 0; row < image.getHeight(); ++row) {
    const auto pixels = image.storedRow(row);
    require(pixels.size() == static_cast<std::size_t>(image.getWidth()), "every row is complete");
    for (const BgraPixel& p : pixels) sum += p.blue + p.green + p.red + p.alpha;
  }
  require(sum + 1 != 0, "the grid is readable");
}

std::unique_ptr<kestrio::ByteSource> inMemory(kestrio::fuzzing::Bytes bytes) {
  return std::make_unique<kestrio::MemorySource>(bytes);
}

// Every other row skipped, the rest decoded as the first `columns` pixels'
// frame bytes: what a cross-fade reads of the next image.
void checkFrameRows(kestrio::fuzzing::Bytes bytes, const BitmapImage& image, std::uint64_t columns) {
  kestrio::BmpRowReader reader(inMemory(bytes));
  if (!reader.accepted()) return;
  columns = std::min<std::uint64_t>(columns, static_cast<std::uint64_t>(image.getWidth()));
  std::vector<std::uint8_t> frameRow(3 * columns);
  for (std::int32_t stored = 0; stored < image.getHeight(); ++stored) {
    if (stored % 2 == 1) {
      reader.readRow(kestrio::SkippedRow{});
      continue;
    }
    reader.readRow(kestrio::FrameRow{frameRow.data(), columns});
    const auto pixels = image.storedRow(stored);
    for (std::uint64_t x = 0; x < columns; ++x) {
      const BgraPixel& p = pixels[x];
      require(frameRow[3 * x] == p.blue && frameRow[3 * x + 1] == p.green && frameRow[3 * x + 2] == p.red,
              "a frame row is the loaded image's row");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kestrio::fuzzing::Bytes bytes(data, size);
  if (kestrio::fuzzing::claimsCostlyGrid(bytes, std::int64_t{1} << 16)) return -1;
  BitmapImage fresh;
  const kestrio::BmpReport report = fresh.readBmp(inMemory(bytes));
  const bool loaded = report.loaded();
  checkInvariants(fresh);
  const auto width = static_cast<std::int32_t>(kestrio::fuzzing::fieldAt(bytes, 18));
  const auto height = static_cast<std::int32_t>(kestrio::fuzzing::fieldAt(bytes, 22));
  if (loaded) {
    require(fresh.getWidth() == width && fresh.getHeight() == height, "a load keeps the header's size");
    require(fresh.getBitDepth() == static_cast<std::int32_t>(kestrio::fuzzing::fieldAt(bytes, 28, 2)),
            "a load keeps the header's depth");
  } else {
    require(fresh.getWidth() == 1 && fresh.getHeight() == 1, "a failed load leaves 1 x 1");
    const BgraPixel& p = fresh.pixelAt(0, 0);
    require(p.blue == 255 && p.green == 255 && p.red == 255, "a failed load leaves a white pixel");
  }

  // The frame size of a conversion: what the load leaves, without the cap.
  const kestrio::BmpSize headerSize = kestrio::frameSizeOf(kestrio::BmpRowReader(inMemory(bytes)).report());
  const bool overCap = width > 0 && height > 0 && std::int64_t{width} * height > kestrio::bmp::kMaxPixels;
  if (!overCap) {
    require(headerSize.width == fresh.getWidth() && headerSize.height == fresh.getHeight(),
            "readBmpSize agrees with readBmp");
  }

  // A reused image: the previous input's image is overwritten in place.
  static BitmapImage reused;
  const bool reloaded = reused.readBmp(inMemory(bytes)).loaded();
  require(reloaded == loaded, "a reused image loads as a new one does");
  if (loaded) {
    require(reused.xPixelsPerMeter() == fresh.xPixelsPerMeter() && reused.yPixelsPerMeter() == fresh.yPixelsPerMeter(),
            "a load replaces the resolution");
  }
  if (loaded || fresh.getBitDepth() == 1) {
    require(samePicture(reused, fresh), "a reused image ends as a new one does");
  } else {
    checkInvariants(reused);  // not a BMP file: the image stays as it was
  }
  // A frame of the image's own width, and one cut by the last byte's value.
  if (loaded) {
    checkFrameRows(bytes, fresh, static_cast<std::uint64_t>(fresh.getWidth()));
    checkFrameRows(bytes, fresh, size > 0 ? data[size - 1] : 0);
  }
  return 0;
}
