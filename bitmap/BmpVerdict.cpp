#include "bitmap/BmpVerdict.h"

#include "bitmap/BmpFormat.h"

namespace kestrio {

BmpVerdict judgeBmp(const BmpHeaderReading& reading) {
  if (!reading.isBmp) return BmpVerdict::notBmp;
  if (!reading.complete) return BmpVerdict::cutInHeaders;
  const BmpHeader& h = reading.header;
  const bool depthOk = bmp::isSupportedDepth(h.bitCount);
  const bool compressionOk =
      h.compression == bmp::kUncompressed || (h.compression == bmp::kBitFields && h.bitCount == 16);
  const bool sizeOk = h.width > 0 && h.height > 0;
  if (depthOk && compressionOk && sizeOk) {
    return std::int64_t{h.width} * h.height <= bmp::kMaxPixels ? BmpVerdict::accepted : BmpVerdict::overPixelCap;
  }
  // Refused: the reason is the first that applies. The fields are read as a
  // 40-byte header even after an OS/2 one, so its own size comes first.
  if (h.infoSize == 12 || h.infoSize == 16) return BmpVerdict::os2Header;
  if (h.height < 0) return BmpVerdict::topRowFirst;
  if (!compressionOk) {
    switch (h.compression) {
      case bmp::kRle8:
      case bmp::kRle4: return BmpVerdict::runLengthCoded;
      case bmp::kBitFields: return depthOk ? BmpVerdict::colourMasks : BmpVerdict::unsupportedDepth;
      case bmp::kJpeg:
      case bmp::kPng: return BmpVerdict::embeddedPicture;
      default: return BmpVerdict::otherCompression;
    }
  }
  if (!depthOk) return BmpVerdict::unsupportedDepth;
  return BmpVerdict::noPixels;
}

BmpSize frameSizeOf(const BmpReport& report) {
  BmpSize size;
  size.fault = report.fault;
  if (report.verdict == BmpVerdict::accepted || report.verdict == BmpVerdict::overPixelCap) {
    size.width = report.header.width;
    size.height = report.header.height;
  }
  return size;
}

}  // namespace kestrio
