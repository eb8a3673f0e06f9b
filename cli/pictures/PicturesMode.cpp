#include "cli/pictures/PicturesMode.h"

#include <unistd.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/pictures/PictureNames.h"
#include "cli/pictures/PictureOutput.h"
#include "cli/pictures/SearchProgress.h"
#include "containers/RandomAccessSource.h"
#include "pictures/JpegHeader.h"
#include "pictures/PictureSearch.h"
#include "pictures/Sha256.h"
#include "platform/FileHandles.h"

namespace kestrio::pictures {
namespace {

void fail(const std::string& line) { std::fprintf(stderr, "extractppt: %s\n", line.c_str()); }

// A picture as the list tells it, once it is written.
struct Found {
  std::string stream;
  FoundJpeg place;
  std::size_t bytes = 0;
  std::size_t first = 0;   // the index of the first picture of the same bytes
  std::size_t number = 0;  // among the distinct ones, from 1; 0 for a repeat
  HeaderCheck header;
};

// Stops the search from inside its hook when a picture cannot be written.
struct WriteFailed {
  std::string line;
};

std::string sizeText(const Found& picture) {
  const HeaderCheck& header = picture.header;
  if (!header.checked) return std::to_string(picture.place.width) + " x " + std::to_string(picture.place.height);
  if (!header.readable) return "? x ?";
  return std::to_string(header.width) + " x " + std::to_string(header.height);
}

std::string whereText(const Found& picture) {
  std::string where;
  if (!picture.stream.empty()) where.append("'").append(withControlBytesEscaped(picture.stream)).append("' at ");
  return where.append("offset ").append(std::to_string(picture.place.offset));
}

std::string pictureLine(const std::string& name, const Found& picture) {
  return name + (picture.number == 0 ? " (repeat)" : "") + ": " + sizeText(picture) + ", " +
         std::to_string(picture.bytes) + " bytes, from " + whereText(picture) +
         (picture.place.complete ? "" : ", incomplete: cut short");
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The input as the search reads it, counting how far it has come.
class CountedSource final : public containers::RandomAccessSource {
 public:
  CountedSource(containers::RandomAccessSource& inner, SearchProgress& progress, const std::size_t& pictures)
      : inner_(inner), progress_(progress), pictures_(pictures) {}
  std::uint64_t size() const override { return inner_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override {
    const std::size_t got = inner_.readAt(offset, destination);
    if (offset + got > furthest_) furthest_ = offset + got;
    progress_.update(furthest_, pictures_);
    return got;
  }

 private:
  containers::RandomAccessSource& inner_;
  SearchProgress& progress_;
  const std::size_t& pictures_;
  std::uint64_t furthest_ = 0;
};

// The pictures as they are found: each distinct one written at once under
// a name of its own, the same bytes again only listed.
class Collector {
 public:
  explicit Collector(const std::string& prefix) : prefix_(prefix) {}
  ~Collector() {
    for (const std::string& name : partNames_) removePicture(name);
  }

  void take(const Picture& picture) {
    Found found{picture.stream, picture.place, picture.bytes.size(), 0, 0, {}};
    const Sha256Digest digest = sha256(picture.bytes);
    const auto [entry, added] =
        firstOf_.emplace(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()), pictures_.size());
    found.first = entry->second;
    if (added) {
      found.number = ++distinct_;
      const std::string part = partName(found.number);
      // A failure names the file as it would have been called so far.
      const std::string shown = pictureName(prefix_, found.number, found.number);
      if (const auto failure = writePicture(part, picture.bytes, true, shown)) throw WriteFailed{*failure};
      partNames_.push_back(part);
    }
    found.header = checkJpegHeader(picture.bytes);
    pictures_.push_back(std::move(found));
  }

  const std::vector<Found>& pictures() const { return pictures_; }
  std::size_t distinct() const { return distinct_; }
  std::string nameOf(const Found& picture) const {
    return pictureName(prefix_, pictures_[picture.first].number, distinct());
  }

  // Gives every written picture its final name; the first failure stops.
  std::optional<std::string> name(std::size_t& named) {
    for (named = 0; named < partNames_.size(); ++named) {
      if (auto failure = movePicture(partNames_[named], pictureName(prefix_, named + 1, distinct()))) return failure;
    }
    partNames_.clear();
    return std::nullopt;
  }

 private:
  std::string partName(std::size_t number) const { return prefix_ + std::to_string(number) + ".extractppt-part"; }

  std::string prefix_;
  std::vector<Found> pictures_;
  std::vector<std::string> partNames_;
  std::unordered_map<std::string, std::size_t> firstOf_;
  std::size_t distinct_ = 0;
};

int searchAndWrite(const std::string& input, const std::string& prefix, const PicturesOptions& options) {
  const bool fromStandardInput = input == "-";
  platform::FileHandle file;
  if (!fromStandardInput) {
    file = cli::openArgumentPath(input, "rb");
    if (!file) {
      fail("cannot open input '" + input + "': " + cli::systemText(errno));
      return 1;
    }
  }
#if defined(_WIN32)
  // Text mode would end the input at its first Ctrl-Z and drop carriage returns.
  if (fromStandardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::FILE* const stream = fromStandardInput ? stdin : file.get();
  containers::FileSource source(std::move(file));
  const bool seekable = !fromStandardInput && source.seekable();
  std::FILE* const terminal = !options.quiet && isatty(fileno(stderr)) ? stderr : nullptr;
  SearchProgress progress(terminal, seekable ? source.size() : 0);

  Collector collector(prefix);
  std::size_t pictureCount = 0;
  SearchHooks hooks;
  hooks.onPicture = [&](const Picture& picture) {
    collector.take(picture);
    pictureCount = collector.pictures().size();
  };
  hooks.onWarning = [&](const std::string& line) {
    progress.clear();
    fail("warning: " + withControlBytesEscaped(line));
  };
  try {
    if (seekable) {
      CountedSource counted(source, progress, pictureCount);
      searchPictures(counted, options.inflate, hooks);
    } else {
      std::uint64_t searched = 0;
      const ReadNext read = [&](std::span<std::uint8_t> destination) {
        const std::size_t got = std::fread(destination.data(), 1, destination.size(), stream);
        progress.update(searched += got, pictureCount);
        return got;
      };
      errno = 0;
      const bool copied = searchPictures(read, options.inflate, hooks, platform::FileHandle(std::tmpfile()));
      const int readError = errno;
      if (std::ferror(stream)) {
        progress.clear();
        fail("reading '" + input + "' failed: " + cli::systemText(readError));
        return 1;
      }
      if (!copied) {
        progress.clear();
        fail("cannot copy the container on '" + input + "' to a temporary file: " + cli::systemText(readError));
        return 1;
      }
    }
  } catch (const WriteFailed& failure) {
    progress.clear();
    fail(failure.line + " (nothing written)");
    return 1;
  }
  progress.clear();

  // Every name is checked before the first is given, so a refusal leaves
  // nothing half done.
  for (const Found& picture : collector.pictures()) {
    if (picture.number == 0) continue;
    const std::string name = collector.nameOf(picture);
    if (const auto refusal = outputRefusal(name, input, options.replace)) {
      fail("'" + name + "' " + *refusal + " (nothing written)");
      return 1;
    }
  }
  std::size_t named = 0;
  if (const auto failure = collector.name(named)) {
    fail(*failure + " (" + countText(named, "picture", "pictures") + " written before)");
    return 1;
  }

  for (const Found& picture : collector.pictures()) {
    const std::string name = collector.nameOf(picture);
    if (picture.header.checked && !picture.header.readable) {
      fail("warning: " + name + ": the decoder cannot read its header: " + picture.header.problem);
    }
    std::printf("%s\n", pictureLine(name, picture).c_str());
  }
  const std::size_t written = collector.distinct();
  const std::size_t repeats = collector.pictures().size() - written;
  std::printf("%s written%s\n", countText(written, "picture", "pictures").c_str(),
              repeats == 0 ? "" : (", " + countText(repeats, "repeat", "repeats") + " not written again").c_str());
  // The list is what a person reads of the run: losing it is a failure too.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    fail("writing the list of pictures to standard output failed: " + cli::systemText(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int writeThePictures(const std::string& input, const std::string& prefix, const PicturesOptions& options) {
  try {
    return searchAndWrite(input, prefix, options);
  } catch (const std::bad_alloc&) {
    fail("out of memory while searching '" + input + "'");
    return 1;
  }
}

}  // namespace kestrio::pictures
