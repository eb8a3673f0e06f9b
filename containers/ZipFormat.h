#pragma once

// The records of a ZIP archive as PKWARE's APPNOTE lays them out, and the
// little-endian reading of their fields. An archive is read from its end:
// the end record names the central directory, which names every member's
// local header, after which the member's data follows.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrio::containers::zip {

inline constexpr std::uint32_t localHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t endRecordSignature = 0x06054b50;
inline constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t dataDescriptorSignature = 0x08074b50;  // optional, before a data descriptor

inline constexpr std::size_t localHeaderSize = 30;    // before the name and the extra field
inline constexpr std::size_t centralHeaderSize = 46;  // before the name, the extra field and the comment
inline constexpr std::size_t endRecordSize = 22;      // before the archive's comment
inline constexpr std::size_t zip64LocatorSize = 20;
inline constexpr std::size_t zip64EndRecordSize = 56;  // before its extensible data
inline constexpr std::size_t maxCommentSize = 0xFFFF;

inline constexpr std::uint16_t zip64ExtraId = 0x0001;
inline constexpr std::uint16_t flagEncrypted = 0x0001;
inline constexpr std::uint16_t flagDataDescriptor = 0x0008;  // CRC and sizes follow the data
inline constexpr std::uint16_t methodStored = 0;
inline constexpr std::uint16_t methodDeflated = 8;

// A 16- or 32-bit field that holds this value stands for a ZIP64 field.
inline constexpr std::uint16_t zip64Marker16 = 0xFFFF;
inline constexpr std::uint32_t zip64Marker32 = 0xFFFFFFFF;

// Reads the fields of a record in order; the caller has checked that the
// record's fixed part is all there.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  void skip(std::size_t count) { at_ += count; }
  std::size_t left() const { return at_ < bytes_.size() ? bytes_.size() - at_ : 0; }

 private:
  std::uint64_t take(std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && at_ + i < bytes_.size(); ++i) {
      value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    }
    at_ += width;
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The fixed part of a local header.
struct LocalHeader {
  std::uint32_t signature = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
};

inline LocalHeader localHeaderFields(std::span<const std::uint8_t, localHeaderSize> bytes) {
  FieldReader fields(bytes);
  LocalHeader header;
  header.signature = fields.u32();
  fields.skip(2);  // version
  header.flags = fields.u16();
  header.method = fields.u16();
  fields.skip(2 + 2);  // time, date
  header.crc = fields.u32();
  header.compressedSize = fields.u32();
  header.uncompressedSize = fields.u32();
  header.nameLength = fields.u16();
  header.extraLength = fields.u16();
  return header;
}

}  // namespace kestrio::containers::zip
