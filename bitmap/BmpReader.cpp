#include "bitmap/BitmapImage.h"
#include "bitmap/BmpRowReader.h"

// Loading a BMP file into a BitmapImage.
namespace kestrio {

bool BitmapImage::readBmp(const char* path) {
  BmpRowReader reader(path);
  if (reader.opening() == BmpRowReader::Opening::notBmp) return false;  // the image stays as it was
  if (reader.headerComplete()) {
    xPixelsPerMeter_ = reader.header().xPelsPerMeter;
    yPixelsPerMeter_ = reader.header().yPelsPerMeter;
  }
  if (reader.opening() != BmpRowReader::Opening::accepted || !setBitDepth(reader.bitDepth()) ||
      !setSize(reader.width(), reader.height())) {
    resetAfterFailedLoad();
    return false;
  }
  if (hasPalette()) palette_.assign(reader.palette().begin(), reader.palette().end());
  for (std::int32_t stored = 0; stored < height_; ++stored) reader.readRow(storedRow(stored));
  return true;
}

}  // namespace kestrio
