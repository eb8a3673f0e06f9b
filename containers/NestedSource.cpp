/*
 * Turns an archive member into a source that can itself be opened as an archive. A stored member
 * becomes a window on the outer source, while a deflated one is written to the spool through
 * ZipMemberReader and then owned by a FileSource. On failure the source is null and the fault says
 * why.
 */
#include "containers/NestedSource.h"

#include <array>
#include <cstdio>

#include "containers/ZipFormat.h"
#include "containers/ZipMemberReader.h"
#include "platform/FilePosition.h"

namespace kestrio::containers {

MemberSource openMemberSource(const ZipArchive& archive, std::size_t index, platform::FileHandle spool) {
  const ZipMember& member = archive.members()[index];
  if (member.fault != MemberFault::none) return {nullptr, member.fault};
  if (member.method == zip::methodStored) {
    return {std::make_unique<WindowSource>(archive.source(), member.dataOffset, member.uncompressedSize),
            MemberFault::none};
  }
  if (!spool) return {nullptr, MemberFault::readFailed};

  ZipMemberReader reader(archive, index);
  std::array<std::uint8_t, 64 * 1024> piece;
  while (const std::size_t count = reader.read(piece)) {
    // A short write, as on a full disk, ends here rather than leave a spool with a gap.
    if (std::fwrite(piece.data(), 1, count, spool.get()) != count) return {nullptr, MemberFault::readFailed};
  }
  // A read count of 0 means the end or a failure; only the outcome tells them apart.
  if (reader.outcome() != MemberFault::none) return {nullptr, reader.outcome()};
  if (std::fflush(spool.get()) != 0 || !platform::seekFromStart(spool.get(), 0)) {
    return {nullptr, MemberFault::readFailed};
  }
  auto source = std::make_unique<FileSource>(std::move(spool));
  if (source->size() != member.uncompressedSize) return {nullptr, MemberFault::readFailed};
  return {std::move(source), MemberFault::none};
}

MemberSource openMemberSource(const ZipArchive& archive, std::size_t index) {
  return openMemberSource(archive, index, platform::FileHandle(std::tmpfile()));
}

}  // namespace kestrio::containers
