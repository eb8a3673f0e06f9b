#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

// A member as the tests lay it out, faults included: every optional field
// left empty holds the true value.
struct BuiltMember {
  std::string name;
  Bytes bytes;
  bool deflated = false;
  bool dataDescriptor = false;                       // CRC and sizes after the data, zero in the local header
  bool zip64 = false;                                // sizes and offset in ZIP64 extra fields only
  std::optional<std::uint32_t> crc;                  // in both headers
  std::optional<std::uint64_t> statedSize;           // the uncompressed size in both headers
  std::optional<std::uint64_t> compressedSize;       // in both headers
  std::optional<std::uint32_t> localCompressedSize;  // in the local header alone
  std::uint16_t extraFlags = 0;                      // in both headers
  std::optional<std::uint16_t> method;               // in both headers
  // Where the central entry says the local header is; the builder then
  // writes no local record of its own (the bytes are already there).
  std::optional<std::uint64_t> headerOffset;
};

struct ArchiveLayout {
  bool zip64Records = false;  // the ZIP64 end record and its locator, the end record's fields marked
  std::string comment;
};

BuiltMember storedMember(std::string name, Bytes bytes);
BuiltMember deflatedMember(std::string name, Bytes bytes);
// A member with one of its fields changed: with(deflatedMember(...), [](auto& m) { m.zip64 = true; }).
template <typename Change>
BuiltMember with(BuiltMember member, Change change) {
  change(member);
  return member;
}

Bytes rawDeflate(std::span<const std::uint8_t> bytes);
std::uint32_t crcOf(std::span<const std::uint8_t> bytes);
// The CRC-32 of `count` zero bytes, without holding them.
std::uint32_t crcOfZeros(std::uint64_t count);

// The member's local header and data (and descriptor), as written at `offset`
// of an archive.
Bytes localRecord(const BuiltMember& member);

Bytes buildZip(const std::vector<BuiltMember>& members, const ArchiveLayout& layout = {});

// The central directory and end records of members whose local records
// already stand in a file of `dataEnd` bytes (a sparse one, say).
Bytes directoryRecords(const std::vector<BuiltMember>& members, const std::vector<std::uint64_t>& headerOffsets,
                       std::uint64_t dataEnd, const ArchiveLayout& layout);

}  // namespace kestrio::testing
