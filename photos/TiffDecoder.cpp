// TIFF through libtiff: the first page, in every photometric libtiff's RGBA
// interface reads.
#include <bit>

#include "libtiff/MemoryTiff.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

static_assert(std::endian::native == std::endian::little, "libtiff's RGBA words are read as bytes R, G, B, A");

[[noreturn]] void refuseWith(const libtiff::MemoryTiff& file, const char* otherwise) {
  refuse(file.firstError()[0] != '\0' ? file.firstError() : otherwise);
}

}  // namespace

DecodedPixels decodeTiff(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  const libtiff::MemoryTiff file(bytes, "photo");
  TIFF* const tiff = file.tiff();
  if (tiff == nullptr) refuseWith(file, "its header cannot be read");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
    refuseWith(file, "it declares no size");
  }
  checkDeclaredSize(width, height, request);
  char problem[1024] = "";
  if (!TIFFRGBAImageOK(tiff, problem)) refuse(problem);

  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  DecodedPixels pixels = allocatePixels(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 4);
  pixels.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  // Asked for in the file's own orientation, libtiff leaves the rows as
  // stored; they are turned upright with every other format's.
  if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<std::uint32_t*>(pixels.rows), pixels.orientation,
                                 1)) {
    refuseWith(file, "its image data cannot be read");
  }
  // libtiff's RGBA is always premultiplied, whatever the file's alpha.
  pixels.premultiplied = true;
  std::uint32_t profileSize = 0;
  const void* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr) {
    const auto* data = static_cast<const std::uint8_t*>(profile);
    pixels.iccProfile.assign(data, data + profileSize);
  }
  return pixels;
}

}  // namespace kestrio::photos
