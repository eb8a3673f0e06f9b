#include "pictures/types/PngWalker.h"

#include <cstring>

#include "containers/Crc32.h"
#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Length, type and CRC around each chunk's data.
constexpr std::size_t kChunkFrame = 12;
constexpr std::size_t kHeaderLength = 13;
// No chunk may be longer, says the format.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;

bool crcHolds(const std::uint8_t* typeAndData, std::uint32_t dataLength) {
  const std::uint32_t crc = containers::crc32Of(0, std::span(typeAndData, std::size_t{dataLength} + 4));
  return crc == bigEndian32(typeAndData + 4 + dataLength);
}

}  // namespace

std::optional<FoundPicture> walkPng(std::span<const std::uint8_t> span, std::size_t start) {
  const std::uint8_t* bytes = span.data();
  const std::size_t end = span.size();
  if (start > end || end - start < sizeof kSignature + kChunkFrame + kHeaderLength ||
      std::memcmp(bytes + start, kSignature, sizeof kSignature) != 0) {
    return std::nullopt;
  }
  const std::uint8_t* header = bytes + start + sizeof kSignature;
  if (bigEndian32(header) != kHeaderLength || std::memcmp(header + 4, "IHDR", 4) != 0 ||
      !crcHolds(header + 4, kHeaderLength)) {
    return std::nullopt;
  }
  FoundPicture found{PictureType::png, start, 0, false, bigEndian32(header + 8), bigEndian32(header + 12), {}, {}};
  std::size_t position = start + sizeof kSignature;
  while (end - position >= kChunkFrame) {
    const std::uint32_t dataLength = bigEndian32(bytes + position);
    if (dataLength > kLongestChunk || end - position - kChunkFrame < dataLength) break;
    if (!crcHolds(bytes + position + 4, dataLength)) break;
    const bool last = std::memcmp(bytes + position + 4, "IEND", 4) == 0;
    position += kChunkFrame + dataLength;
    if (last) {
      found.complete = true;
      break;
    }
  }
  found.length = position - start;
  return found;
}

}  // namespace kestrio::pictures
