#include "pictures/PictureSearch.h"

#include <array>
#include <memory>
#include <vector>

#include "containers/CompoundFile.h"
#include "containers/NestedSource.h"
#include "containers/ZipArchive.h"
#include "containers/ZipMemberReader.h"
#include "pictures/Containers.h"
#include "pictures/RawSearch.h"
#include "platform/FileHandles.h"

namespace kestrio::pictures {
namespace {

using containers::CompoundFault;
using containers::MemberFault;
using containers::RandomAccessSource;

// Deeper than any real document nests; keeps a crafted archive from
// recursing without end.
constexpr int kDeepestContainer = 16;

std::string described(const std::string& stream) { return stream.empty() ? "the input" : "'" + stream + "'"; }
std::string joinedPath(const std::string& outer, const std::string& inner) {
  return outer.empty() ? inner : outer + "/" + inner;
}

using Head = std::array<std::uint8_t, 8>;

// The first bytes that `read` gives, as many as `head` holds where there are.
std::span<const std::uint8_t> headOf(const ReadNext& read, Head& head) {
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t count = read(std::span(head).subspan(got));
    if (count == 0) break;
    got += count;
  }
  return std::span(head).first(got);
}

ContainerKind kindOf(RandomAccessSource& source) {
  std::array<std::uint8_t, 8> head{};
  const std::size_t got = source.readAt(0, head);
  return containerKind(std::span(head).first(got));
}

class Search {
 public:
  Search(const SearchHooks& hooks, containers::InflateBudget& budget) : hooks_(hooks), budget_(budget) {}

  void search(RandomAccessSource& source, const std::string& name, int depth) {
    const ContainerKind kind = kindOf(source);
    if (kind != ContainerKind::none && depth >= kDeepestContainer) {
      once(tooDeepSaid_, "containers nest deeper than " + std::to_string(kDeepestContainer) + " levels in " +
                             described(name) + "; the deeper ones are searched as raw bytes");
    } else if (kind == ContainerKind::zip) {
      if (zip(source, name, depth)) return;
    } else if (kind == ContainerKind::compoundFile) {
      if (compoundFile(source, name, depth)) return;
    }
    raw(source, name);
  }

  void raw(RandomAccessSource& source, const std::string& name) {
    std::uint64_t offset = 0;
    raw(name, [&](std::span<std::uint8_t> destination) {
      const std::size_t got = source.readAt(offset, destination);
      offset += got;
      return got;
    });
  }

  void raw(const std::string& name, const ReadNext& read) {
    searchRawBytes({}, read, [&](const FoundJpeg& place, std::span<const std::uint8_t> bytes) {
      hooks_.onPicture(Picture{name, place, bytes});
    });
  }

  void warn(const std::string& line) { hooks_.onWarning(line); }

 private:
  // Says why a container is searched as raw bytes; false, for the caller to give.
  bool fallBack(const std::string& name, const std::string& what) {
    warn(described(name) + " is a " + what + "; searched as raw bytes");
    return false;
  }

  void once(bool& said, const std::string& line) {
    if (!said) warn(line);
    said = true;
  }

  // False, after a warning, when the archive is to be searched as raw bytes.
  bool zip(RandomAccessSource& source, const std::string& name, int depth) {
    const containers::ZipArchive archive(source, budget_);
    if (archive.fault() != containers::ArchiveFault::none) {
      return fallBack(name, std::string("damaged ZIP file (") + describe(archive.fault()) + ")");
    }
    for (const containers::ZipMember& member : archive.members()) {
      if (member.fault != MemberFault::none) {
        return fallBack(name, "damaged ZIP file (member '" + member.name + "': " + describe(member.fault) + ")");
      }
    }
    for (std::size_t index = 0; index < archive.members().size(); ++index) {
      const containers::ZipMember& member = archive.members()[index];
      if (member.uncompressedSize == 0) continue;  // a folder, or nothing
      const std::string path = joinedPath(name, member.name);
      if (memberKind(archive, index) != ContainerKind::none) {
        const containers::MemberSource inner = containers::openMemberSource(archive, index);
        if (inner.source) {
          search(*inner.source, path, depth + 1);
        } else {
          memberFailed(path, inner.fault);
        }
        continue;
      }
      containers::ZipMemberReader reader(archive, index);
      raw(path, [&](std::span<std::uint8_t> destination) { return reader.read(destination); });
      if (reader.outcome() != MemberFault::none) memberFailed(path, reader.outcome());
    }
    return true;
  }

  ContainerKind memberKind(const containers::ZipArchive& archive, std::size_t index) {
    containers::ZipMemberReader reader(archive, index);
    Head head{};
    return containerKind(headOf([&](std::span<std::uint8_t> destination) { return reader.read(destination); }, head));
  }

  void memberFailed(const std::string& path, MemberFault fault) {
    if (fault == MemberFault::budgetSpent) {
      once(budgetSaid_, "members that would inflate the input past " + std::to_string(budget_.limit()) +
                            " bytes are left out, the first '" + path + "' (--max-inflate raises the bound)");
      return;
    }
    warn("'" + path + "' cannot be read whole (" + describe(fault) + "); its pictures may be incomplete or missing");
  }

  // False, after a warning, when the file is to be searched as raw bytes.
  bool compoundFile(RandomAccessSource& source, const std::string& name, int depth) {
    const containers::CompoundFile file(source);
    if (file.fault() != CompoundFault::none) {
      const bool damaged = file.fault() != CompoundFault::nestedTooDeep && file.fault() != CompoundFault::outOfMemory;
      return fallBack(name, std::string(damaged ? "damaged " : "") + "compound file that " + describe(file.fault()));
    }
    for (const containers::CompoundStream& stream : file.streams()) {
      if (stream.fault != CompoundFault::none) {
        return fallBack(name,
                        "damaged compound file (its stream '" + stream.path + "' " + describe(stream.fault) + ")");
      }
    }
    for (std::size_t index = 0; index < file.streams().size(); ++index) {
      const std::unique_ptr<RandomAccessSource> stream = file.openStream(index);
      search(*stream, joinedPath(name, file.streams()[index].path), depth + 1);
    }
    return true;
  }

  const SearchHooks& hooks_;
  containers::InflateBudget& budget_;
  bool tooDeepSaid_ = false;
  bool budgetSaid_ = false;
};

}  // namespace

void searchPictures(RandomAccessSource& input, const containers::InflateLimits& limits, const SearchHooks& hooks) {
  containers::InflateBudget budget(input.size(), limits);
  Search search(hooks, budget);
  search.search(input, "", 0);
}

bool searchPictures(const ReadNext& next, const containers::InflateLimits& limits, const SearchHooks& hooks,
                    platform::FileHandle spool) {
  Head head{};
  const std::span<const std::uint8_t> first = headOf(next, head);
  if (containerKind(first) == ContainerKind::none) {
    const std::string input;  // the input itself: no member or stream
    searchRawBytes(first, next, [&](const FoundJpeg& place, std::span<const std::uint8_t> bytes) {
      hooks.onPicture(Picture{input, place, bytes});
    });
    return true;
  }
  // A container is read at any position: the pipe becomes a file first.
  std::vector<std::uint8_t> piece(std::size_t{1} << 20);
  if (!spool) return false;
  bool copied = std::fwrite(first.data(), 1, first.size(), spool.get()) == first.size();
  while (copied) {
    const std::size_t count = next(piece);
    if (count == 0) break;
    copied = std::fwrite(piece.data(), 1, count, spool.get()) == count;
  }
  if (!copied || std::fflush(spool.get()) != 0) return false;
  containers::FileSource source(std::move(spool));
  if (!source.seekable()) return false;
  searchPictures(source, limits, hooks);
  return true;
}

}  // namespace kestrio::pictures
