#include "tests/pictures/ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace kestrio::testing {
namespace {

void appendLittle(Bytes& to, std::uint64_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) to.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

Bytes rawDeflated(const Bytes& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  Bytes deflated(deflateBound(&stream, bytes.size()));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = deflated.data();
  stream.avail_out = static_cast<uInt>(deflated.size());
  const int result = deflate(&stream, Z_FINISH);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return deflated;
}

}  // namespace

Bytes zipArchive(const std::vector<ZipMember>& members) {
  Bytes archive;
  Bytes directory;
  for (const ZipMember& member : members) {
    const Bytes data = member.deflated ? rawDeflated(member.bytes) : member.bytes;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, member.bytes.data(), static_cast<uInt>(member.bytes.size())));
    const auto header = [&](Bytes& to, bool central) {
      appendLittle(to, central ? 0x02014B50 : 0x04034B50, 4);
      if (central) appendLittle(to, 20, 2);  // made by
      appendLittle(to, 20, 2);               // needed to extract
      appendLittle(to, 0, 2);                // flags
      appendLittle(to, member.deflated ? 8 : 0, 2);
      appendLittle(to, 0, 2);     // time
      appendLittle(to, 0x21, 2);  // date: 1980-01-01
      appendLittle(to, crc, 4);
      appendLittle(to, data.size(), 4);
      appendLittle(to, central && member.statedSize != 0 ? member.statedSize : member.bytes.size(), 4);
      appendLittle(to, member.name.size(), 2);
      appendLittle(to, 0, 2);  // extra field
      if (central) {
        appendLittle(to, 0, 2);  // comment
        appendLittle(to, 0, 2);  // disk
        appendLittle(to, 0, 2);  // internal attributes
        appendLittle(to, 0, 4);  // external attributes
        appendLittle(to, archive.size(), 4);
      }
      to.insert(to.end(), member.name.begin(), member.name.end());
    };
    header(directory, true);
    header(archive, false);
    append(archive, data);
  }
  const std::size_t directoryOffset = archive.size();
  append(archive, directory);
  appendLittle(archive, 0x06054B50, 4);
  appendLittle(archive, 0, 2);  // this disk
  appendLittle(archive, 0, 2);  // the directory's disk
  appendLittle(archive, members.size(), 2);
  appendLittle(archive, members.size(), 2);
  appendLittle(archive, directory.size(), 4);
  appendLittle(archive, directoryOffset, 4);
  appendLittle(archive, 0, 2);  // comment
  return archive;
}

}  // namespace kestrio::testing
