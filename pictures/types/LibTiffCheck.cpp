// A TIFF read through by libtiff from memory, its complaints kept to
// ourselves: the tool says itself what it makes of a damaged picture.
#include "pictures/types/LibTiffCheck.h"

#include <vector>

#include "libtiff/MemoryTiff.h"

namespace kestrio::pictures {
namespace {

// Larger than a strip of any picture a document holds; libtiff is held to
// it too, so a crafted size costs no memory.
constexpr tmsize_t kLargestPiece = tmsize_t{256} << 20;

// Every strip or tile of the current directory decoded.
bool piecesDecode(TIFF* tiff) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  if (size <= 0 || size > kLargestPiece) return false;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(size));
  for (std::uint32_t index = 0; index < pieces; ++index) {
    const tmsize_t read = tiled ? TIFFReadEncodedTile(tiff, index, piece.data(), size)
                                : TIFFReadEncodedStrip(tiff, index, piece.data(), size);
    if (read < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<bool> libtiffReadsWhole(std::span<const std::uint8_t> bytes) {
  const libtiff::MemoryTiff file(bytes, "picture", kLargestPiece);
  TIFF* const tiff = file.tiff();
  if (tiff == nullptr) return false;
  do {
    if (!piecesDecode(tiff)) return false;
  } while (TIFFReadDirectory(tiff) != 0);
  return !file.failed();
}

}  // namespace kestrio::pictures
