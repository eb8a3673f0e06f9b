/*
 * Writes ZIP archives into memory field by field, including ones whose headers disagree with their
 * data. buildZip appends a local record for each member that has no set header offset, notes where
 * each begins, and passes the offsets and the end of the data to directoryRecords, which adds the
 * central directory and end records. Both kinds of record take their values from statedOf, so they
 * agree unless a member overrides the local compressed size. Numbers go through the put functions,
 * lowest byte first.
 */
#include "tests/containers/ZipBuilder.h"

#include <zlib.h>

#include "tests/support/Deflated.h"

namespace kestrio::testing {

namespace {

// In a 32-bit size or offset field this value says that the real one stands in a ZIP64 record.
constexpr std::uint32_t marked32 = 0xFFFFFFFF;

// Keeps the low 16 bits and drops the rest without notice, so a longer name or comment would get a
// wrong length. Through put32, 0x04034b50 becomes the bytes 50 4b 03 04, "PK" first.
void put16(Bytes& out, std::uint64_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& out, std::uint64_t value) {
  put16(out, value & 0xFFFF);
  put16(out, (value >> 16) & 0xFFFF);
}
void put64(Bytes& out, std::uint64_t value) {
  put32(out, value & 0xFFFFFFFF);
  put32(out, value >> 32);
}
void putBytes(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// What the headers of a member say, true or not.
struct Stated {
  // The bytes really written; the fields below only go into headers and may contradict them.
  Bytes data;
  std::uint32_t crc;
  std::uint64_t compressedSize;
  std::uint64_t size;
  std::uint16_t method;
};

// An override changes what the headers claim and never the data: a stored member with method 8
// keeps its plain bytes. The CRC and size describe the uncompressed bytes, the compressed size the
// data as written, so data has to be set first.
Stated statedOf(const BuiltMember& member) {
  Stated stated;
  stated.data = member.deflated ? rawDeflate(member.bytes) : member.bytes;
  stated.crc = member.crc.value_or(crcOf(member.bytes));
  stated.compressedSize = member.compressedSize.value_or(stated.data.size());
  stated.size = member.statedSize.value_or(member.bytes.size());
  stated.method = member.method.value_or(member.deflated ? 8 : 0);
  return stated;
}

// Bit 3 tells a reader that the CRC and sizes follow the data. It is added to the extra flags:
// 0x0001 with a descriptor gives 0x0009.
std::uint16_t flagsOf(const BuiltMember& member) {
  return static_cast<std::uint16_t>(member.extraFlags | (member.dataDescriptor ? 0x0008 : 0));
}

}  // namespace

BuiltMember storedMember(std::string name, Bytes bytes) {
  BuiltMember member;
  member.name = std::move(name);
  member.bytes = std::move(bytes);
  return member;
}

// The bytes are kept uncompressed here; they are deflated each time statedOf runs.
BuiltMember deflatedMember(std::string name, Bytes bytes) {
  BuiltMember member = storedMember(std::move(name), std::move(bytes));
  member.deflated = true;
  return member;
}

// ZIP holds bare deflate data, without zlib's header and checksum.
Bytes rawDeflate(std::span<const std::uint8_t> bytes) {
  return deflated(bytes, DeflateWrapping::raw, Z_BEST_COMPRESSION, 9);  // zlib's largest memory level
}

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t crcOfZeros(std::uint64_t count) {
  const Bytes block(1 << 20, 0);
  const uLong blockCrc = crc32(0, block.data(), static_cast<uInt>(block.size()));
  uLong crc = crc32(0, nullptr, 0);
  // Combining appends a block's CRC without reading its zeros again. For 2.5 MiB this runs twice,
  // and the remaining 512 KiB are computed directly below from part of the block.
  for (; count >= block.size(); count -= block.size())
    crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
  return static_cast<std::uint32_t>(crc32(crc, block.data(), static_cast<uInt>(count)));
}

Bytes localRecord(const BuiltMember& member) {
  const Stated stated = statedOf(member);
  const bool deferred = member.dataDescriptor;
  Bytes out;
  put32(out, 0x04034b50);
  put16(out, member.zip64 ? 45 : 20);  // version needed
  put16(out, flagsOf(member));
  put16(out, stated.method);
  put32(out, 0);  // time, date
  put32(out, deferred ? 0 : stated.crc);
  // Only the local header takes this override; the descriptor and the central directory keep the
  // stated size.
  const std::uint64_t compressed = member.localCompressedSize.value_or(stated.compressedSize);
  put32(out, deferred ? 0 : member.zip64 ? marked32 : compressed);
  put32(out, deferred ? 0 : member.zip64 ? marked32 : stated.size);
  put16(out, member.name.size());
  // The extra field is 4 bytes of tag and length plus two 8-byte sizes. The uncompressed size
  // comes first there, the reverse of the order in the header.
  put16(out, member.zip64 ? 20 : 0);
  putText(out, member.name);
  if (member.zip64) {
    put16(out, 0x0001);
    put16(out, 16);
    put64(out, stated.size);
    put64(out, compressed);
  }
  putBytes(out, stated.data);
  if (deferred) {
    put32(out, 0x08074b50);
    put32(out, stated.crc);
    put32(out, stated.compressedSize);
    put32(out, stated.size);
  }
  return out;
}

// headerOffsets needs one entry for each member, in the same order. dataEnd is where the directory
// will begin, and is written as its offset.
Bytes directoryRecords(const std::vector<BuiltMember>& members, const std::vector<std::uint64_t>& headerOffsets,
                       std::uint64_t dataEnd, const ArchiveLayout& layout) {
  Bytes out;
  for (std::size_t index = 0; index < members.size(); ++index) {
    const BuiltMember& member = members[index];
    const Stated stated = statedOf(member);
    put32(out, 0x02014b50);
    put16(out, 45);  // version made by
    put16(out, member.zip64 ? 45 : 20);
    put16(out, flagsOf(member));
    put16(out, stated.method);
    put32(out, 0);  // time, date
    put32(out, stated.crc);
    put32(out, member.zip64 ? marked32 : stated.compressedSize);
    put32(out, member.zip64 ? marked32 : stated.size);
    put16(out, member.name.size());
    // 4 bytes of tag and length plus 24 of data: here the header's offset joins the two sizes.
    put16(out, member.zip64 ? 28 : 0);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, member.zip64 ? marked32 : headerOffsets[index]);
    putText(out, member.name);
    if (member.zip64) {
      put16(out, 0x0001);
      put16(out, 24);
      put64(out, stated.size);
      put64(out, stated.compressedSize);
      put64(out, headerOffsets[index]);
    }
  }
  // Taken before the end records are appended, as they do not count towards the directory's size.
  const std::uint64_t directorySize = out.size();
  if (layout.zip64Records) {
    // The ZIP64 end record follows the directory directly: with data up to 1000 and a directory of
    // 200 bytes it stands at 1200. The locator after it carries this offset and must come right
    // before the ordinary end record, where readers look for it.
    const std::uint64_t recordOffset = dataEnd + directorySize;
    put32(out, 0x06064b50);
    put64(out, 44);  // the record's size after this field
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);  // this disk
    put32(out, 0);  // the directory's disk
    put64(out, members.size());
    put64(out, members.size());
    put64(out, directorySize);
    put64(out, dataEnd);
    put32(out, 0x07064b50);
    put32(out, 0);  // the record's disk
    put64(out, recordOffset);
    put32(out, 1);  // disks
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, layout.zip64Records ? 0xFFFF : members.size());
  put16(out, layout.zip64Records ? 0xFFFF : members.size());
  put32(out, layout.zip64Records ? marked32 : directorySize);
  put32(out, layout.zip64Records ? marked32 : dataEnd);
  put16(out, layout.comment.size());
  putText(out, layout.comment);
  return out;
}

Bytes buildZip(const std::vector<BuiltMember>& members, const ArchiveLayout& layout) {
  Bytes out;
  std::vector<std::uint64_t> offsets;
  for (const BuiltMember& member : members) {
    // Such a member gets a directory entry but no bytes of its own, so two entries can point at
    // one local record.
    if (member.headerOffset) {
      offsets.push_back(*member.headerOffset);
      continue;
    }
    offsets.push_back(out.size());
    putBytes(out, localRecord(member));
  }
  const Bytes directory = directoryRecords(members, offsets, out.size(), layout);
  putBytes(out, directory);
  return out;
}

}  // namespace kestrio::testing
