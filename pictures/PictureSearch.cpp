#include "pictures/PictureSearch.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "containers/CompoundFile.h"
#include "containers/NestedSource.h"
#include "containers/ZipArchive.h"
#include "containers/ZipMemberReader.h"
#include "pictures/Containers.h"
#include "pictures/office/BiffDrawingGroup.h"
#include "pictures/office/PictureUse.h"
#include "pictures/office/SlideDrawings.h"
#include "pictures/pdf/PdfPictures.h"
#include "pictures/types/PictureScan.h"

namespace kestrio::pictures {
namespace {

using containers::CompoundFault;
using containers::MemberFault;
using containers::RandomAccessSource;

// Deeper than any real document nests; keeps a crafted archive from
// recursing without end.
constexpr int kDeepestContainer = 16;
// Larger than the relationships, content or slides of any real document.
constexpr std::uint64_t kLargestUseText = std::uint64_t{64} << 20;
// The most a stream is held whole for a search that needs all of it at once;
// a larger one is searched in pieces for JPEGs alone.
constexpr std::uint64_t kLargestWhole = std::uint64_t{512} << 20;

// A .ppt's slides, and the pictures they show.
constexpr std::string_view kPresentationStream = "PowerPoint Document";
constexpr std::string_view kPicturesStream = "Pictures";

const std::vector<std::string> kUsedNowhere;

std::string described(const std::string& stream) { return stream.empty() ? "the input" : "'" + stream + "'"; }
std::string joinedPath(const std::string& outer, const std::string& inner) {
  return outer.empty() ? inner : outer + "/" + inner;
}

std::string_view lastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The previews that Office (docProps/thumbnail.jpeg, .wmf, ...) and ODF
// (Thumbnails/thumbnail.png) files keep, named from the container's root.
bool isThumbnail(std::string_view member) {
  return member.starts_with("docProps/thumbnail.") || member == "Thumbnails/thumbnail.png";
}

// A JPEG of the raw search as a picture of any type is told.
FoundPicture asPicture(const FoundJpeg& jpeg) {
  return {PictureType::jpeg, 0, jpeg.length, jpeg.complete, jpeg.width, jpeg.height, {}, {}};
}

using Head = std::array<std::uint8_t, kContainerHead>;

// The kind the search reads bytes as: a PDF is raw bytes to a build without qpdf.
ContainerKind searchedKind(std::span<const std::uint8_t> head) {
  const ContainerKind kind = containerKind(head);
  return kind == ContainerKind::pdf && !pdfBuilt() ? ContainerKind::none : kind;
}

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
  Head head{};
  const std::size_t got = source.readAt(0, head);
  return searchedKind(std::span(head).first(got));
}

ReadNext readerOf(RandomAccessSource& source) {
  return [&source, offset = std::uint64_t{0}](std::span<std::uint8_t> destination) mutable {
    const std::size_t got = source.readAt(offset, destination);
    offset += got;
    return got;
  };
}

// Every byte `read` gives, up to `declared`, which the caller has bounded;
// as bytes, or as the text a use text is read into, never copied.
template <typename Bytes = std::vector<std::uint8_t>>
Bytes wholeOf(const ReadNext& read, std::uint64_t declared) {
  Bytes bytes(static_cast<std::size_t>(declared), 0);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t count = read(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()).subspan(got));
    if (count == 0) break;
    got += count;
  }
  bytes.resize(got);
  return bytes;
}

// Where the pictures of one container's streams are used, as it says.
struct Uses {
  std::map<std::string, std::vector<std::string>> byMember;  // a ZIP document's
  std::vector<BlipUse> blips;                                // a .ppt's Pictures stream's
};

// One stream that holds no container: its path inside the input and inside
// its own container, and what that container says of its pictures' use.
struct Leaf {
  const std::string& name;
  std::string_view member;
  const Uses* uses = nullptr;
};

class Search {
 public:
  Search(const SearchOptions& options, const SearchHooks& hooks, containers::InflateBudget& budget)
      : options_(options), hooks_(hooks), budget_(budget) {}

  void search(RandomAccessSource& source, const std::string& name, const Leaf& leaf, int depth) {
    const ContainerKind kind = kindOf(source);
    if (kind != ContainerKind::none && depth >= kDeepestContainer) {
      once(tooDeepSaid_, "containers nest deeper than " + std::to_string(kDeepestContainer) + " levels in " +
                             described(name) + "; the deeper ones are searched as raw bytes");
    } else if (kind == ContainerKind::zip) {
      if (zip(source, name, depth)) return;
    } else if (kind == ContainerKind::compoundFile) {
      if (compoundFile(source, name, depth)) return;
    } else if (kind == ContainerKind::pdf) {
      const auto problem = searchPdf(source, name, options_, hooks_, budget_);
      if (!problem) return;
      fallBack(name, *problem);
    }
    raw(leaf, source.size(), readerOf(source));
  }

  // The pictures of a stream that holds no container, read by `read`.
  void raw(const Leaf& leaf, std::uint64_t size, const ReadNext& read) {
    if (needsWhole(leaf)) {
      if (size <= kLargestWhole) return whole(leaf, wholeOf(read, size));
      once(tooLargeSaid_, described(leaf.name) + " is larger than " + std::to_string(kLargestWhole) +
                              " bytes; it and any such stream are searched for JPEG pictures alone");
    }
    searchRawBytes({}, read, [&](const FoundJpeg& jpeg, std::span<const std::uint8_t> bytes) {
      tell(leaf, asPicture(jpeg), jpeg.offset, bytes);
    });
  }

  void warn(const std::string& line) { hooks_.onWarning(line); }

 private:
  // A workbook's drawing group, and with --all a member that is one picture
  // file or a stream of BLIP records, is only seen whole.
  bool needsWhole(const Leaf& leaf) const { return options_.allTypes || lastName(leaf.member) == "Workbook"; }

  void whole(const Leaf& leaf, const std::vector<std::uint8_t>& bytes) {
    // A workbook cuts its pictures into records: they are searched joined.
    if (lastName(leaf.member) == "Workbook") {
      if (const auto group = joinedDrawingGroup(bytes)) {
        const std::string name = leaf.name + " (drawing group)";
        for (FoundPicture& found : findPictures(*group, options_.allTypes)) {
          tell(Leaf{name, leaf.member, leaf.uses}, found, found.offset, fileBytes(found, *group));
        }
        return;
      }
    }
    if (options_.allTypes && !leaf.name.empty()) {
      if (const auto found = wholePicture(bytes, leaf.name)) return tell(leaf, *found, 0, fileBytes(*found, bytes));
    }
    for (FoundPicture& found : findPictures(bytes, options_.allTypes)) {
      tell(leaf, found, found.offset, fileBytes(found, bytes));
    }
  }

  void tell(const Leaf& leaf, const FoundPicture& place, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    hooks_.onPicture(Picture{leaf.name, place, offset, bytes, isThumbnail(leaf.member), usedIn(leaf, offset)});
  }

  static const std::vector<std::string>& usedIn(const Leaf& leaf, std::uint64_t offset) {
    if (leaf.uses == nullptr) return kUsedNowhere;
    if (const auto found = leaf.uses->byMember.find(std::string(leaf.member)); found != leaf.uses->byMember.end()) {
      return found->second;
    }
    if (leaf.member != kPicturesStream) return kUsedNowhere;
    for (const BlipUse& use : leaf.uses->blips) {
      if (offset >= use.offset && offset - use.offset < use.size) return use.slides;
    }
    return kUsedNowhere;
  }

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
    const containers::ZipArchive archive(source, budget_, containers::WhenDamaged::walkLocalHeaders);
    if (archive.walked()) {
      warn(walkedLine(name, archive));
    } else if (archive.fault() != containers::ArchiveFault::none) {
      return fallBack(name, std::string("damaged ZIP file (") + describe(archive.fault()) + ")");
    }
    for (const containers::ZipMember& member : archive.members()) {
      if (member.fault != MemberFault::none && !archive.walked()) {
        return fallBack(name, "damaged ZIP file (member '" + member.name + "': " + describe(member.fault) + ")");
      }
    }
    UseTexts texts = useTexts(archive);
    const Uses uses{texts.empty() ? std::map<std::string, std::vector<std::string>>() : pictureUse(texts), {}};
    for (std::size_t index = 0; index < archive.members().size(); ++index) {
      const containers::ZipMember& member = archive.members()[index];
      const std::string path = joinedPath(name, member.name);
      if (member.fault != MemberFault::none) {  // one its local headers led to
        memberFailed(path, member.fault);
        continue;
      }
      if (member.uncompressedSize == 0) continue;  // a folder, or nothing
      if (auto held = texts.extract(member.name)) {
        searchHeld(held.mapped(), Leaf{path, member.name, &uses}, depth);
        continue;
      }
      if (memberKind(archive, index) != ContainerKind::none) {
        const containers::MemberSource inner = containers::openMemberSource(archive, index);
        if (inner.source) {
          search(*inner.source, path, Leaf{path, member.name, &uses}, depth + 1);
          if (member.cut) memberFailed(path, MemberFault::cutOff);  // a stored one, searched as far as it goes
        } else {
          memberFailed(path, inner.fault);
        }
        continue;
      }
      containers::ZipMemberReader reader(archive, index);
      // Refused before a byte is read (its declared size past the budget,
      // say): a search that holds members whole would take that size first.
      if (reader.outcome() != MemberFault::none) {
        memberFailed(path, reader.outcome());
        continue;
      }
      raw(Leaf{path, member.name, &uses}, member.uncompressedSize,
          [&](std::span<std::uint8_t> destination) { return reader.read(destination); });
      // A search that needs the member whole stops at its last byte, before the reader sees the cut.
      const MemberFault outcome =
          reader.outcome() == MemberFault::none && member.cut ? MemberFault::cutOff : reader.outcome();
      if (outcome != MemberFault::none) memberFailed(path, outcome);
    }
    return true;
  }

  // Says that an archive's members were found without its directory, and
  // where that walk stopped short of the archive's end.
  static std::string walkedLine(const std::string& name, const containers::ZipArchive& archive) {
    const bool noEnd = archive.fault() == containers::ArchiveFault::notAnArchive;
    std::string line = described(name) + " is a damaged ZIP file (" +
                       (noEnd ? "no end of central directory" : describe(archive.fault())) +
                       "); its members were found through their local headers";
    const containers::WalkStop& stop = archive.walkStop();
    switch (stop.end) {
      case containers::WalkEnd::endOfInput:
      case containers::WalkEnd::centralDirectory: break;
      case containers::WalkEnd::otherBytes:
        line += " up to byte " + std::to_string(stop.offset) + ", where other bytes follow";
        break;
      case containers::WalkEnd::unknownEnd:
        line += " up to member '" + stop.member + "', whose end only the data descriptor after it tells";
        break;
      case containers::WalkEnd::unreadableMember:
        line += " up to member '" + stop.member + "', which cannot be inflated to its end";
        break;
      case containers::WalkEnd::tooManyMembers:
        line += ", the first " + std::to_string(archive.members().size()) + " of them";
        break;
    }
    return line;
  }

  // The members that say where the pictures are used, read first, so that
  // each picture is told with its slides, and kept to be searched in their
  // turn rather than inflated again.
  static UseTexts useTexts(const containers::ZipArchive& archive) {
    UseTexts texts;
    for (std::size_t index = 0; index < archive.members().size(); ++index) {
      const containers::ZipMember& member = archive.members()[index];
      if (!saysWherePicturesAreUsed(member.name) || member.uncompressedSize > kLargestUseText) continue;
      if (texts.contains(member.name)) continue;  // a later entry of the same name is read in its turn
      containers::ZipMemberReader reader(archive, index);
      if (reader.outcome() != MemberFault::none) continue;  // said in its turn, before its size is taken
      std::string text = wholeOf<std::string>(
          [&](std::span<std::uint8_t> destination) { return reader.read(destination); }, member.uncompressedSize);
      if (reader.outcome() == MemberFault::none) texts.emplace(member.name, std::move(text));
    }
    return texts;
  }

  // A member read whole already, searched as one read in its turn would be.
  void searchHeld(const std::string& text, const Leaf& leaf, int depth) {
    containers::MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    search(source, leaf.name, leaf, depth + 1);
  }

  ContainerKind memberKind(const containers::ZipArchive& archive, std::size_t index) {
    containers::ZipMemberReader reader(archive, index);
    Head head{};
    return searchedKind(headOf([&](std::span<std::uint8_t> destination) { return reader.read(destination); }, head));
  }

  void memberFailed(const std::string& path, MemberFault fault) {
    if (fault == MemberFault::budgetSpent) {
      once(budgetSaid_, "members that would inflate the input past " + std::to_string(budget_.limit()) +
                            " bytes are left out, the first '" + path + "' (--max-inflate raises the bound)");
      return;
    }
    if (fault == MemberFault::inflateNotBuilt) {
      warn("'" + path + "' is " + describe(fault) + "; its pictures are left out");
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
    std::optional<std::size_t> presentation = presentationStream(file);
    std::vector<std::uint8_t> slides;
    if (presentation) slides = wholeOf(readerOf(*file.openStream(*presentation)), file.streams()[*presentation].size);
    const Uses uses{{}, presentation ? slideDrawings(slides) : std::vector<BlipUse>()};
    for (std::size_t index = 0; index < file.streams().size(); ++index) {
      const std::string& member = file.streams()[index].path;
      const std::string path = joinedPath(name, member);
      if (index == presentation) {
        containers::MemorySource held(slides);  // read once, for the slides and for the search
        search(held, path, Leaf{path, member, &uses}, depth + 1);
        std::vector<std::uint8_t>().swap(slides);  // the slides' uses are had; its bytes go
        continue;
      }
      const std::unique_ptr<RandomAccessSource> stream = file.openStream(index);
      search(*stream, path, Leaf{path, member, &uses}, depth + 1);
    }
    return true;
  }

  // A .ppt's PowerPoint Document stream, which says which slides show the
  // pictures of its Pictures stream: read before the pictures are told.
  static std::optional<std::size_t> presentationStream(const containers::CompoundFile& file) {
    for (std::size_t index = 0; index < file.streams().size(); ++index) {
      const containers::CompoundStream& stream = file.streams()[index];
      if (stream.path == kPresentationStream && stream.size <= kLargestUseText) return index;
    }
    return std::nullopt;
  }

  const SearchOptions& options_;
  const SearchHooks& hooks_;
  containers::InflateBudget& budget_;
  bool tooDeepSaid_ = false;
  bool budgetSaid_ = false;
  bool tooLargeSaid_ = false;
};

}  // namespace

void searchPictures(RandomAccessSource& input, const SearchOptions& options, const SearchHooks& hooks) {
  containers::InflateBudget budget(input.size(), options.limits);
  Search search(options, hooks, budget);
  const std::string name;  // the input itself: no member or stream
  search.search(input, name, Leaf{name, {}, nullptr}, 0);
}

bool searchPictures(const ReadNext& next, const SearchOptions& options, const SearchHooks& hooks,
                    platform::FileHandle spool) {
  Head head{};
  const std::span<const std::uint8_t> first = headOf(next, head);
  if (searchedKind(first) == ContainerKind::none && !options.allTypes) {
    const std::string input;  // the input itself: no member or stream
    searchRawBytes(first, next, [&](const FoundJpeg& jpeg, std::span<const std::uint8_t> bytes) {
      hooks.onPicture(Picture{input, asPicture(jpeg), jpeg.offset, bytes, false, kUsedNowhere});
    });
    return true;
  }
  // A container, and --all's search, read at any position: the pipe becomes a file first.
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
  searchPictures(source, options, hooks);
  return true;
}

}  // namespace kestrio::pictures
