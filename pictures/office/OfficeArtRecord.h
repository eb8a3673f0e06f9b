#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {

// The header that opens every OfficeArt record, and every record of a
// PowerPoint stream: 4 bits of version, 12 of instance, the record's type
// and the length of the data after the header, as stated.
struct RecordHeader {
  std::uint16_t version = 0;
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::uint32_t length = 0;
};
inline constexpr std::size_t kRecordHeaderBytes = 8;

// The header at `offset`; nothing where fewer than its bytes are left.
inline std::optional<RecordHeader> recordHeaderAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < kRecordHeaderBytes) return std::nullopt;
  const std::uint8_t* at = bytes.data() + offset;
  const std::uint16_t versionAndInstance = littleEndian16(at);
  return RecordHeader{static_cast<std::uint16_t>(versionAndInstance & 0x0F),
                      static_cast<std::uint16_t>(versionAndInstance >> 4), littleEndian16(at + 2),
                      littleEndian32(at + 4)};
}

}  // namespace kestrio::pictures
