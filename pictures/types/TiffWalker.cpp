#include "pictures/types/TiffWalker.h"

#include <cstring>
#include <set>

#include "pictures/types/ByteOrder.h"
#include "pictures/types/LibTiffCheck.h"

namespace kestrio::pictures {
namespace {

constexpr std::size_t kEntryBytes = 12;
// Deeper chains than any scanner's pages are a loop in disguise.
constexpr std::size_t kMostDirectories = 4096;

enum Tag : std::uint16_t {
  imageWidth = 256,
  imageLength = 257,
  stripOffsets = 273,
  stripByteCounts = 279,
  tileOffsets = 324,
  tileByteCounts = 325,
};

// Bytes of one value of each field type, 0 for a type this walk does not know.
std::uint64_t typeBytes(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11:
    case 13: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
  }
}

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
  std::uint16_t u16(std::uint64_t at) const {
    return bigEndian_ ? bigEndian16At(bytes_.data() + at) : littleEndian16(bytes_.data() + at);
  }
  std::uint32_t u32(std::uint64_t at) const {
    return bigEndian_ ? bigEndian32(bytes_.data() + at) : littleEndian32(bytes_.data() + at);
  }
  bool holds(std::uint64_t at, std::uint64_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

// The value `index` of an entry of SHORT or LONG values, or nothing.
std::optional<std::uint32_t> value(const Reader& reader, std::uint64_t entry, std::uint32_t index) {
  const std::uint16_t type = reader.u16(entry + 2);
  const std::uint32_t count = reader.u32(entry + 4);
  if ((type != 3 && type != 4) || index >= count) return std::nullopt;
  const std::uint64_t size = typeBytes(type);
  const std::uint64_t data = size * count <= 4 ? entry + 8 : reader.u32(entry + 8);
  if (!reader.holds(data + size * index, size)) return std::nullopt;
  return type == 3 ? reader.u16(data + size * index) : reader.u32(data + size * index);
}

// Each strip or tile that `offsets` names lies inside the bytes, `counts` long.
bool piecesInside(const Reader& reader, std::uint64_t offsets, std::uint64_t counts) {
  const std::uint32_t pieces = reader.u32(offsets + 4);
  if (reader.u32(counts + 4) != pieces) return false;
  for (std::uint32_t index = 0; index < pieces; ++index) {
    const auto offset = value(reader, offsets, index);
    const auto count = value(reader, counts, index);
    if (!offset || !count || !reader.holds(*offset, *count)) return false;
  }
  return true;
}

}  // namespace

std::optional<FoundPicture> walkTiff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const bool little = std::memcmp(bytes.data(), "II*\0", 4) == 0;
  const bool big = std::memcmp(bytes.data(), "MM\0*", 4) == 0;
  if (!little && !big) return std::nullopt;
  const Reader reader(bytes, big);
  FoundPicture found{PictureType::tiff, 0, bytes.size(), false, 0, 0, {}, {}};
  std::set<std::uint32_t> seen;
  std::uint32_t directory = reader.u32(4);
  while (directory != 0) {
    if (!seen.insert(directory).second || seen.size() > kMostDirectories || !reader.holds(directory, 2)) {
      return found;
    }
    const std::uint16_t entries = reader.u16(directory);
    if (entries == 0 || !reader.holds(directory + 2, std::uint64_t{entries} * kEntryBytes + 4)) return found;
    std::uint64_t offsets[2] = {0, 0};  // strips, tiles
    std::uint64_t counts[2] = {0, 0};
    for (std::uint16_t index = 0; index < entries; ++index) {
      const std::uint64_t entry = directory + 2 + std::uint64_t{index} * kEntryBytes;
      const std::uint16_t tag = reader.u16(entry);
      const std::uint64_t size = typeBytes(reader.u16(entry + 2)) * reader.u32(entry + 4);
      if (size > 4 && !reader.holds(reader.u32(entry + 8), size)) return found;
      const bool first = seen.size() == 1;
      if (tag == imageWidth && first) found.width = value(reader, entry, 0).value_or(0);
      if (tag == imageLength && first) found.height = value(reader, entry, 0).value_or(0);
      if (tag == stripOffsets) offsets[0] = entry;
      if (tag == stripByteCounts) counts[0] = entry;
      if (tag == tileOffsets) offsets[1] = entry;
      if (tag == tileByteCounts) counts[1] = entry;
    }
    for (int kind = 0; kind < 2; ++kind) {
      if ((offsets[kind] != 0) != (counts[kind] != 0)) return found;
      if (offsets[kind] != 0 && !piecesInside(reader, offsets[kind], counts[kind])) return found;
    }
    if (offsets[0] == 0 && offsets[1] == 0) return found;
    directory = reader.u32(directory + 2 + std::uint64_t{entries} * kEntryBytes);
  }
  found.complete = true;
  return found;
}

std::optional<FoundPicture> checkTiff(std::span<const std::uint8_t> bytes) {
  auto tiff = walkTiff(bytes);
  if (tiff && tiff->complete && !libtiffReadsWhole(bytes).value_or(true)) {
    tiff->complete = false;
    tiff->problem = "libtiff cannot read it through";
  }
  return tiff;
}

}  // namespace kestrio::pictures
