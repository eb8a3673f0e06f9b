// Built without zlib: JPEGs alone, which need no inflating and no CRC.
#include "pictures/JpegWalker.h"
#include "pictures/types/PictureScan.h"

namespace kestrio::pictures {

std::vector<FoundPicture> findPictures(std::span<const std::uint8_t> bytes, bool) {
  std::vector<FoundPicture> found;
  for (const FoundJpeg& jpeg : findJpegs(bytes)) {
    found.push_back({PictureType::jpeg, jpeg.offset, jpeg.length, jpeg.complete, jpeg.width, jpeg.height, {}, {}});
  }
  return found;
}

std::optional<FoundPicture> wholePicture(std::span<const std::uint8_t>, std::string_view) { return std::nullopt; }

bool allTypesBuilt() { return false; }

}  // namespace kestrio::pictures
