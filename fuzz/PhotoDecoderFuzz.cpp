// Bytes are decoded as a photo, at full size and for a small frame. A
// read ends one way only: no photo exactly when the first bytes name no
// format, a reason whenever it is unreadable, and a decoded image laid out
// as a frame (rows padded with zeros to 4 bytes) within the pixel cap; the
// scaled decode, where both succeed, is no larger than the full one and
// still as large as the photo is shown in the frame.
#include <algorithm>
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "photos/PhotoReader.h"

using kestrio::fuzzing::require;
using namespace kestrio::photos;

namespace {

// Small enough that libFuzzer's memory limit never meets a valid grid.
constexpr std::uint64_t kFuzzPixelCap = std::uint64_t{1} << 22;
constexpr std::int32_t kFrameWidth = 8;
constexpr std::int32_t kFrameHeight = 6;

void checkRead(const PhotoRead& read, std::span<const std::uint8_t> bytes) {
  const bool named = photoFormatOf(bytes.first(std::min(bytes.size(), kSignatureBytes))) != PhotoFormat::none;
  require((read.outcome == PhotoOutcome::notAPhoto) == !named, "no photo exactly when no format is named");
  if (read.outcome == PhotoOutcome::unreadable) require(!read.reason.empty(), "an unreadable photo has a reason");
  if (read.outcome != PhotoOutcome::decoded) return;
  const PhotoImage& image = read.image;
  require(image.width > 0 && image.height > 0, "a decoded photo has pixels");
  require(static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <= kFuzzPixelCap,
          "a decoded photo stays within the cap");
  const std::size_t used = static_cast<std::size_t>(image.width) * 3;
  require(image.rowBytes == (used + 3) / 4 * 4, "rows are padded to 4 bytes");
  require(image.pixels.size() == image.rowBytes * static_cast<std::size_t>(image.height), "every row is there");
  for (std::int32_t row = 0; row < image.height; ++row) {
    const std::uint8_t* padding = image.pixels.data() + static_cast<std::size_t>(row) * image.rowBytes + used;
    require(std::all_of(padding, padding + (image.rowBytes - used), [](std::uint8_t byte) { return byte == 0; }),
            "padding is zero");
  }
}

}  // namespace

// libheif 1.15's AV1 plugin keeps the data it gave dav1d when a decode
// fails: the library's leak, not the decoder's, and no finding here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  PhotoRequest request;
  request.pixelCap = kFuzzPixelCap;
  const PhotoRead full = decodePhoto(bytes, request);
  checkRead(full, bytes);
  request.frameWidth = kFrameWidth;
  request.frameHeight = kFrameHeight;
  const PhotoRead scaled = decodePhoto(bytes, request);
  checkRead(scaled, bytes);
  if (full.outcome == PhotoOutcome::decoded && scaled.outcome == PhotoOutcome::decoded) {
    require(scaled.image.width <= full.image.width && scaled.image.height <= full.image.height,
            "a scaled decode is no larger than the full one");
    const double scale = std::min(static_cast<double>(kFrameWidth) / full.image.width,
                                  static_cast<double>(kFrameHeight) / full.image.height);
    require(scaled.image.width >= std::min<long>(full.image.width, std::lround(full.image.width * scale)) &&
                scaled.image.height >= std::min<long>(full.image.height, std::lround(full.image.height * scale)),
            "a scaled decode is as large as the photo is shown");
  }
  return 0;
}
