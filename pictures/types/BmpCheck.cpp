/*
 * Recognises BMP files and builds them from bare DIBs. Both entry points hand the DIB to dibShape,
 * which reads the header in its old 12-byte or newer longer form and works out the picture's size,
 * where its pixels start and how many bytes its rows take. checkBmp then holds the file header's
 * own figures against that shape, while bmpOfDib writes a file header from it. Offsets in the
 * shape count from the DIB, so both add the 14 bytes of the file header.
 */
#include "pictures/types/BmpCheck.h"

#include <cstdlib>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kBitFields = 3;

constexpr std::uint32_t kUncompressed = 0;
// Wider or taller than any picture a document holds, and small enough that
// the row arithmetic below cannot overflow.
constexpr std::uint32_t kLargestSide = 1u << 20;

struct DibShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t pixelsAt = 0;    // from the DIB's first byte
  std::uint64_t pixelBytes = 0;  // of uncompressed rows; 0 where compressed
};

bool bitsOk(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The rows' bytes, each raised to a multiple of 4.
std::uint64_t rowsBytes(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
  // A row 3 pixels wide at 24 bits is 72 bits: (72 + 31) / 32 * 4 gives 12 bytes, 9 of pixels and
  // 3 of padding.
  return (std::uint64_t{width} * bits + 31) / 32 * 4 * height;
}

std::optional<DibShape> dibShape(std::span<const std::uint8_t> dib) {
  if (dib.size() < 4) return std::nullopt;
  const std::uint32_t headerSize = littleEndian32(dib.data());
  if (headerSize == kCoreHeader && dib.size() >= kCoreHeader) {
    const std::uint16_t width = littleEndian16(dib.data() + 4);
    const std::uint16_t height = littleEndian16(dib.data() + 6);
    const std::uint16_t bits = littleEndian16(dib.data() + 10);
    if (littleEndian16(dib.data() + 8) != 1 || !bitsOk(bits) || width == 0 || height == 0) return std::nullopt;
    // Up to 8 bits a pixel indexes a colour table, here of 3-byte entries: at 8 bits the pixels
    // start at 12 + 3 * 256 = 780.
    const std::uint64_t colours = bits <= 8 ? std::uint64_t{1} << bits : 0;
    return DibShape{width, height, kCoreHeader + 3 * colours, rowsBytes(width, height, bits)};
  }
  // A header cut short, or of a size between the two forms, ends here, so the fixed offsets read
  // below lie inside the DIB.
  if (headerSize < kInfoHeader || headerSize > dib.size()) return std::nullopt;
  const std::uint32_t width = littleEndian32(dib.data() + 4);
  const auto signedHeight = static_cast<std::int32_t>(littleEndian32(dib.data() + 8));
  // A negative height marks rows stored top down. Widening first keeps the absolute value of the
  // lowest 32-bit integer defined; the side limit then refuses it.
  const auto height = static_cast<std::uint32_t>(std::abs(std::int64_t{signedHeight}));
  const std::uint16_t bits = littleEndian16(dib.data() + 14);
  const std::uint32_t compression = littleEndian32(dib.data() + 16);
  const std::uint32_t used = littleEndian32(dib.data() + 32);
  const bool sizeOk = width != 0 && width <= kLargestSide && height != 0 && height <= kLargestSide;
  const bool bitsAndPlanesOk = littleEndian16(dib.data() + 12) == 1 && (bitsOk(bits) || bits == 0);
  const bool coloursOk = used <= (std::uint32_t{1} << 16);
  if (!sizeOk || !bitsAndPlanesOk || !coloursOk) return std::nullopt;
  // A stated colour count wins; zero means the full table for the depth, so an 8-bit picture under
  // a 40-byte header has its pixels at 40 + 4 * 256 = 1064.
  const std::uint64_t colours = used != 0 ? used : (bits <= 8 && bits != 0 ? std::uint64_t{1} << bits : 0);
  // An info header keeps its bit-field masks after it; later headers within.
  const std::uint64_t masks = headerSize == kInfoHeader && compression == kBitFields ? 12 : 0;
  const bool rows = compression == kUncompressed || compression == kBitFields;
  return DibShape{width, height, headerSize + masks + 4 * colours, rows ? rowsBytes(width, height, bits) : 0};
}

}  // namespace

std::optional<FoundPicture> checkBmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeader + kCoreHeader || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const auto shape = dibShape(bytes.subspan(kFileHeader));
  if (!shape) return std::nullopt;
  const std::uint32_t fileSize = littleEndian32(bytes.data() + 2);
  const std::uint32_t pixelsAt = littleEndian32(bytes.data() + 10);
  // The order matters: pixelsAt < fileSize is settled before the subtraction, which would
  // otherwise wrap. A 2 by 2 picture at 24 bits with a 40-byte header has pixels at 54, 16 bytes
  // of rows and a file size of at least 70.
  const bool complete = fileSize <= bytes.size() && pixelsAt >= kFileHeader + shape->pixelsAt && pixelsAt < fileSize &&
                        shape->pixelBytes <= fileSize - pixelsAt;
  return FoundPicture{PictureType::bmp, 0, bytes.size(), complete, shape->width, shape->height, {}, {}};
}

std::optional<std::vector<std::uint8_t>> bmpOfDib(std::span<const std::uint8_t> dib) {
  const auto shape = dibShape(dib);
  // At least one byte must follow the header and tables, and the sum with the file header must fit
  // its 32-bit size field.
  if (!shape || shape->pixelsAt >= dib.size() || dib.size() > 0xFFFFFFFF - kFileHeader) return std::nullopt;
  const auto fileSize = static_cast<std::uint32_t>(kFileHeader + dib.size());
  const auto pixelsAt = static_cast<std::uint32_t>(kFileHeader + shape->pixelsAt);
  std::vector<std::uint8_t> file = {'B', 'M'};
  for (const std::uint32_t field : {fileSize, std::uint32_t{0} /* reserved */, pixelsAt}) {
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(field >> shift));
  }
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace kestrio::pictures
