#include "bitmap/BitmapImage.h"
#include "bitmap/BmpRowReader.h"

// Loading a BMP file into a BitmapImage.
namespace kestrio {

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
