/*
 * Walks the two Windows metafile formats record by record and builds the placeable header for a
 * WMF. Each walker checks the opening header, takes the size from the bounds where they are given,
 * then hops from record to record by their stated sizes. Reaching the end record makes the picture
 * complete; a size that cannot be right stops the walk and leaves it incomplete. Bytes after the
 * end record are not looked at, though the length covers them.
 */
#include "pictures/types/MetafileWalker.h"

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::uint32_t kEmfHeader = 1;
constexpr std::uint32_t kEmfEnd = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfSmallestHeader = 88;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::uint16_t kWmfEnd = 0x0000;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::optional<FoundPicture> walkEmf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEmfSmallestHeader || littleEndian32(bytes.data()) != kEmfHeader ||
      littleEndian32(bytes.data() + 40) != kEmfSignature) {
    return std::nullopt;
  }
  // rclBounds, inclusive, in device units.
  const auto left = static_cast<std::int32_t>(littleEndian32(bytes.data() + 8));
  const auto top = static_cast<std::int32_t>(littleEndian32(bytes.data() + 12));
  const auto right = static_cast<std::int32_t>(littleEndian32(bytes.data() + 16));
  const auto bottom = static_cast<std::int32_t>(littleEndian32(bytes.data() + 20));
  FoundPicture found{PictureType::emf, 0, bytes.size(), false, 0, 0, {}, {}};
  // Both edges belong to the picture, so 0 to 99 is 100 units. Bounds that run backwards leave the
  // size at 0.
  if (right >= left && bottom >= top) {
    found.width = static_cast<std::uint32_t>(std::int64_t{right} - left + 1);
    found.height = static_cast<std::uint32_t>(std::int64_t{bottom} - top + 1);
  }
  // The header is itself a record, so the walk starts with it.
  std::size_t position = 0;
  while (bytes.size() - position >= 8) {
    const std::uint32_t type = littleEndian32(bytes.data() + position);
    const std::uint32_t size = littleEndian32(bytes.data() + position + 4);
    // Eight bytes hold the type and size, so a smaller size is impossible, and zero would keep the
    // loop in place forever.
    if (size < 8 || size % 4 != 0 || size > bytes.size() - position) break;
    position += size;
    if (type == kEmfEnd) {
      found.complete = true;
      break;
    }
  }
  return found;
}

std::optional<FoundPicture> walkWmf(std::span<const std::uint8_t> bytes) {
  std::size_t position = 0;
  FoundPicture found{PictureType::wmf, 0, bytes.size(), false, 0, 0, {}, {}};
  if (bytes.size() >= kPlaceableBytes && littleEndian32(bytes.data()) == kPlaceableKey) {
    // Coordinates are signed 16-bit: a left of -10 and a right of 90 give 100, and a reversed pair
    // gives 0. Without a placeable header the size stays 0.
    const auto extent = [&](std::size_t low, std::size_t high) {
      const int size = static_cast<std::int16_t>(littleEndian16(bytes.data() + high)) -
                       static_cast<std::int16_t>(littleEndian16(bytes.data() + low));
      return static_cast<std::uint32_t>(size > 0 ? size : 0);
    };
    found.width = extent(6, 10);
    found.height = extent(8, 12);
    position = kPlaceableBytes;
  }
  if (bytes.size() - position < kWmfHeaderBytes) return std::nullopt;
  const std::uint8_t* header = bytes.data() + position;
  const std::uint16_t type = littleEndian16(header);
  // The header states its own length in 16-bit words, 9 for its 18 bytes.
  if ((type != 1 && type != 2) || littleEndian16(header + 2) != kWmfHeaderBytes / 2) return std::nullopt;
  position += kWmfHeaderBytes;
  while (bytes.size() - position >= 6) {
    // Record sizes count words too, so they are doubled, in 64 bits lest a large one wrap. The
    // smallest record is 3 words: a size of two and a function of one.
    const std::uint64_t size = std::uint64_t{littleEndian32(bytes.data() + position)} * 2;
    const std::uint16_t function = littleEndian16(bytes.data() + position + 4);
    if (size < 6 || size > bytes.size() - position) break;
    position += size;
    if (function == kWmfEnd) {
      found.complete = true;
      break;
    }
  }
  return found;
}

std::vector<std::uint8_t> placeableHeader(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                                          std::uint16_t unitsPerInch) {
  std::vector<std::uint8_t> header;
  // The low word goes first, so the key reads back whole through littleEndian32, as walkWmf reads
  // it.
  put16(header, static_cast<std::uint16_t>(kPlaceableKey));
  put16(header, static_cast<std::uint16_t>(kPlaceableKey >> 16));
  put16(header, 0);  // HWmf
  put16(header, static_cast<std::uint16_t>(left));
  put16(header, static_cast<std::uint16_t>(top));
  put16(header, static_cast<std::uint16_t>(right));
  put16(header, static_cast<std::uint16_t>(bottom));
  put16(header, unitsPerInch);
  put16(header, 0);  // Reserved, two words
  put16(header, 0);
  std::uint16_t checksum = 0;  // the XOR of the ten words before it
  // Runs before the checksum is appended, while the header holds exactly its first 20 bytes; the
  // checksum then brings it to 22.
  for (std::size_t index = 0; index < header.size(); index += 2) checksum ^= littleEndian16(header.data() + index);
  put16(header, checksum);
  return header;
}

}  // namespace kestrio::pictures
