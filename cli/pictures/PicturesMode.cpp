#include "cli/pictures/PicturesMode.h"

#include <unistd.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/EscapedText.h"
#include "cli/StopSignals.h"
#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/pictures/ExistingPictures.h"
#include "cli/pictures/PictureEntries.h"
#include "cli/pictures/PictureManifest.h"
#include "cli/pictures/PictureNames.h"
#include "cli/pictures/PictureOutput.h"
#include "cli/pictures/SearchProgress.h"
#include "containers/RandomAccessSource.h"
#include "pictures/JpegHeader.h"
#include "pictures/PictureSearch.h"
#include "pictures/Sha256.h"
#include "pictures/types/PictureScan.h"
#include "platform/FileHandles.h"
#include "platform/PipeSize.h"
#include "platform/StopRequest.h"
#include "platform/StreamIo.h"

namespace kestrio::pictures {
namespace {

// Every line is escaped whole: names come from the input's members and
// streams, and from file names no person typed.
void fail(const std::string& line) {
  std::fprintf(stderr, "extractppt: %s\n", cli::withControlBytesEscaped(line).c_str());
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A picture as the list tells it, once it is written.
struct Found {
  ManifestEntry entry;
  std::string extension;   // of its type, or of the picture it repeats
  std::string problem;     // why it is incomplete
  std::size_t first = 0;   // the index of the first picture of the same bytes
  std::size_t number = 0;  // among the distinct ones, from 1; 0 for a repeat
  HeaderCheck header;
};

// Ends the search from inside its hook, with the status to give after the
// line, which the hook has not said yet.
struct SearchEnded {
  std::string line;
  int status = 1;
};

// Why a picture is not whole, in the words of its check where it has some.
std::string incompleteText(const Found& picture) {
  if (!picture.problem.empty()) return picture.problem;
  if (picture.entry.type == nameOf(PictureType::jpeg)) return "cut short";
  return "its structure does not check out to its end";
}

std::string whereText(const ManifestEntry& entry) {
  std::string where;
  if (entry.source) where.append("'").append(*entry.source).append("' at ");
  return where.append("offset ").append(std::to_string(entry.offset));
}

std::string usedText(const ManifestEntry& entry) {
  if (entry.slides.empty()) return "";
  if (entry.slides.front() == "document") return ", in the document";
  const char* const one = entry.pages ? ", page " : ", slide ";
  std::string text = entry.slides.size() == 1 ? one : entry.pages ? ", pages " : ", slides ";
  for (std::size_t index = 0; index < entry.slides.size(); ++index) {
    text += (index == 0 ? "" : ", ") + entry.slides[index];
  }
  return text;
}

std::string pictureLine(const Found& picture) {
  const ManifestEntry& entry = picture.entry;
  const bool sized = entry.width != 0 || entry.height != 0;
  return entry.file + (picture.number == 0 ? " (repeat)" : "") + (entry.thumbnail ? " (thumbnail)" : "") + ": " +
         (entry.type == nameOf(PictureType::jpeg) ? "" : entry.type + ", ") +
         (sized ? std::to_string(entry.width) + " x " + std::to_string(entry.height) : "? x ?") + ", " +
         std::to_string(entry.bytes) + " bytes, from " + whereText(entry) + usedText(entry) +
         (entry.complete ? "" : ", incomplete: " + incompleteText(picture));
}

// A JPEG's header as a decoder reads it, where this build has one: its size
// is the decoder's, or unknown when the decoder cannot read it.
void checkHeader(const Picture& picture, Found& found) {
  if (picture.place.type != PictureType::jpeg) return;
  found.header = checkJpegHeader(picture.bytes);
  if (!found.header.checked) return;
  found.entry.width = found.header.readable ? static_cast<std::uint32_t>(found.header.width) : 0;
  found.entry.height = found.header.readable ? static_cast<std::uint32_t>(found.header.height) : 0;
}

// The list is what a person reads of the run: losing it fails the job, at
// once, whether its reader went away, the disk is full or a stop came.
int listFailed(int error, std::size_t written) {
  const std::string before = " (" + countText(written, "picture", "pictures") + " written)";
  if (const int signal = platform::stopSignal()) {
    fail(cli::stoppedText(signal) + before);
    return cli::stoppedStatus(signal);
  }
  fail("writing the list of pictures to standard output failed: " + cli::writeFailureText(error) + before);
  return 1;
}

// A line of the list on standard output, or the status that ends the job.
std::optional<int> listed(const std::string& line, std::size_t written) {
  errno = 0;
  std::printf("%s\n", cli::withControlBytesEscaped(line).c_str());
  if (std::ferror(stdout)) return listFailed(errno, written);
  return std::nullopt;
}

// A failed write of a picture, or the stop that cut it short: what was
// written of it is gone, so a rerun without -y finds no half picture.
SearchEnded writeFailed(const std::string& failure, const std::string& name, std::size_t before) {
  const std::string count = " (" + countText(before, "picture", "pictures") + " written before)";
  if (const int signal = platform::stopSignal()) {
    return {cli::stoppedText(signal) + ": '" + name + "', half-written, is removed" + count,
            cli::stoppedStatus(signal)};
  }
  return {failure + count, 1};
}

// A stop during the search: the pictures written so far have no names of
// their own yet, and go with the run.
SearchEnded stoppedWhileSearching(int signal, std::size_t written) {
  return {cli::stoppedText(signal) + " while searching; the " + countText(written, "picture", "pictures") +
              " written so far " + (written == 1 ? "is" : "are") + " removed",
          cli::stoppedStatus(signal)};
}

// The pictures as they are found: each distinct one written at once under
// a name of its own, the same bytes again only listed. Until they are
// named, the written ones are removed whenever the run ends.
class Collector {
 public:
  Collector(const std::string& prefix, const PicturesOptions& options) : prefix_(prefix), options_(options) {}
  ~Collector() {
    for (const std::string& name : partNames_) removePicture(name);
  }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void take(const Picture& picture) {
    if (picture.thumbnail && !options_.thumbnails) {
      ++thumbnailsLeftOut_;
      return;
    }
    const Sha256Digest digest = sha256(picture.bytes);
    const auto [entry, added] =
        firstOf_.emplace(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()), pictures_.size());
    Found found{describedPicture(picture, hexText(digest)), "", picture.place.problem, entry->second, 0, {}};
    found.extension = added ? std::string(extensionOf(picture.place.type)) : pictures_[found.first].extension;
    if (added) {
      found.number = ++distinct_;
      if (!options_.list) write(found.number, found.extension, picture.bytes);
    }
    checkHeader(picture, found);
    pictures_.push_back(std::move(found));
  }

  // Gives every picture its final name and every written one its file; the
  // first failure, or a stop, ends the run.
  std::optional<SearchEnded> name(const std::string& input) {
    for (Found& picture : pictures_) {
      picture.entry.file = nameOf(pictures_[picture.first]);
      if (picture.number != 0) continue;
      picture.entry.repeatOf = picture.entry.file;
    }
    if (options_.list) return std::nullopt;
    // Every name is checked before the first is given, so a refusal leaves
    // nothing half done.
    for (const Found& picture : pictures_) {
      if (picture.number == 0) continue;
      if (const auto refusal = outputRefusal(picture.entry.file, input, options_.replace)) {
        return SearchEnded{"'" + picture.entry.file + "' " + *refusal + " (nothing written)", 1};
      }
    }
    std::size_t named = 0;
    for (const Found& picture : pictures_) {
      if (picture.number == 0) continue;
      if (const auto failure = movePicture(partNames_[named], picture.entry.file)) {
        return writeFailed(*failure, picture.entry.file, named);
      }
      ++named;
    }
    partNames_.clear();
    return std::nullopt;
  }

  std::vector<Found>& pictures() { return pictures_; }
  std::size_t distinct() const { return distinct_; }
  std::size_t thumbnailsLeftOut() const { return thumbnailsLeftOut_; }

 private:
  void write(std::size_t number, const std::string& extension, std::span<const std::uint8_t> bytes) {
    const std::string part = prefix_ + std::to_string(number) + ".extractppt-part";
    // A failure names the file as it would have been called so far.
    const std::string shown = pictureName(prefix_, number, number, extension);
    if (const auto failure = writePicture(part, bytes, true, shown)) {
      if (const int signal = platform::stopSignal()) throw stoppedWhileSearching(signal, number - 1);
      throw SearchEnded{*failure + " (nothing written)", 1};
    }
    partNames_.push_back(part);
  }

  std::string nameOf(const Found& first) const {
    return pictureName(prefix_, first.number, distinct_, first.extension);
  }

  const std::string& prefix_;
  const PicturesOptions& options_;
  std::vector<Found> pictures_;
  std::vector<std::string> partNames_;
  std::unordered_map<std::string, std::size_t> firstOf_;
  std::size_t distinct_ = 0;
  std::size_t thumbnailsLeftOut_ = 0;
};

// The input as the search reads it, telling how far it has come.
class CountedSource final : public containers::RandomAccessSource {
 public:
  using OnRead = std::function<void(std::uint64_t furthest)>;
  CountedSource(containers::RandomAccessSource& inner, const OnRead& onRead) : inner_(inner), onRead_(onRead) {}
  std::uint64_t size() const override { return inner_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override {
    const std::size_t got = inner_.readAt(offset, destination);
    if (offset + got > furthest_) furthest_ = offset + got;
    onRead_(furthest_);
    return got;
  }

 private:
  containers::RandomAccessSource& inner_;
  const OnRead& onRead_;
  std::uint64_t furthest_ = 0;
};

std::string summaryText(std::size_t written, std::size_t repeats, std::size_t thumbnails,
                        const PicturesOptions& options) {
  return countText(written, "picture", "pictures") + " " + (options.list ? "found (none written: --list)" : "written") +
         (repeats == 0 ? "" : ", " + countText(repeats, "repeat", "repeats") + " not written again") +
         (thumbnails == 0
              ? ""
              : ", " + countText(thumbnails, "thumbnail", "thumbnails") + " left out (--thumbnails writes them)");
}

// The list, or the manifest, of the named pictures, with a warning for each
// that a decoder cannot read or that is not whole; gives the exit status.
int listThePictures(Collector& collector, const PicturesOptions& options) {
  const std::size_t written = options.list ? 0 : collector.distinct();
  std::size_t incomplete = 0;
  std::vector<ManifestEntry> manifest;
  for (const Found& picture : collector.pictures()) {
    if (platform::stopRequested()) return listFailed(EINTR, written);
    if (picture.header.checked && !picture.header.readable) {
      fail("warning: " + picture.entry.file + ": the decoder cannot read its header: " + picture.header.problem);
    }
    if (!picture.entry.complete && picture.number != 0) {
      ++incomplete;
      fail("warning: " + picture.entry.file + " is incomplete: " + incompleteText(picture));
    }
    if (options.json) {
      manifest.push_back(picture.entry);
    } else if (const auto stop = listed(pictureLine(picture), written)) {
      return *stop;
    }
  }
  const std::size_t repeats = collector.pictures().size() - collector.distinct();
  if (options.json) {
    errno = 0;
    std::fputs(manifestText(manifest).c_str(), stdout);
    if (std::ferror(stdout)) return listFailed(errno, written);
  } else if (const auto stop =
                 listed(summaryText(collector.distinct(), repeats, collector.thumbnailsLeftOut(), options), written)) {
    return *stop;
  }
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return listFailed(errno, written);
  return incomplete == 0 ? 0 : kSomeIncomplete;
}

// Searches standard input, a pipe read front to back; a failure of its own
// ends the run.
void searchStandardInput(const std::string& input, const SearchOptions& search, const SearchHooks& hooks,
                         const CountedSource::OnRead& onRead) {
#if defined(_WIN32)
  // Text mode would end the input at its first Ctrl-Z and drop carriage returns.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  platform::widenPipe(stdin);
  std::uint64_t searched = 0;
  int readError = 0;
  // Nothing has read standard input through stdio: its reads go straight
  // into the search's buffer, as large as the pipe gives them.
  const ReadNext read = [&](std::span<std::uint8_t> destination) {
    const std::size_t got = platform::readDirect(stdin, destination.data(), destination.size(), readError);
    onRead(searched += got);
    return got;
  };
  errno = 0;
  const bool copied = searchPictures(read, search, hooks, platform::FileHandle(std::tmpfile()));
  const int spoolError = errno;
  if (readError != 0) throw SearchEnded{"reading '" + input + "' failed: " + cli::systemText(readError)};
  if (!copied) {
    throw SearchEnded{"cannot copy the container on '" + input +
                      "' to a temporary file: " + cli::systemText(spoolError)};
  }
}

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
  containers::FileSource source(std::move(file));
  const bool seekable = !fromStandardInput && source.seekable();
  std::FILE* const terminal = !options.quiet && isatty(fileno(stderr)) ? stderr : nullptr;
  SearchProgress progress(terminal, seekable ? source.size() : 0);

  Collector collector(prefix, options);
  // Every read sees a stop, so that one comes through between pictures of
  // a disk image too.
  const CountedSource::OnRead onRead = [&](std::uint64_t searched) {
    if (const int signal = platform::stopSignal()) throw stoppedWhileSearching(signal, collector.distinct());
    progress.update(searched, collector.pictures().size());
  };
  SearchHooks hooks;
  hooks.onPicture = [&](const Picture& picture) { collector.take(picture); };
  hooks.onWarning = [&](const std::string& line) {
    progress.clear();
    fail("warning: " + line);
  };
  const SearchOptions search{options.allTypes, options.inflate};
  try {
    if (seekable) {
      CountedSource counted(source, onRead);
      searchPictures(counted, search, hooks);
    } else {
      searchStandardInput(input, search, hooks, onRead);
    }
    progress.clear();
    if (auto ended = collector.name(input)) throw std::move(*ended);
  } catch (const SearchEnded& ended) {
    progress.clear();
    fail(ended.line);
    return ended.status;
  }
  return listThePictures(collector, options);
}

std::optional<std::string> refusalOfOptions(const PicturesOptions& options) {
  if (options.json && !manifestBuilt()) return "--json is not in this build (it needs nlohmann-json3-dev)";
  return std::nullopt;
}

// A name the run could give that stands already, refused before the search,
// not after hours of reading a disk image. The check at the end stays, for
// a file that appears meanwhile and for -y's refusal to replace the input.
std::optional<std::string> refusalOfExistingNames(const std::string& input, const std::string& prefix,
                                                  const PicturesOptions& options) {
  if (options.list || options.replace) return std::nullopt;
  const std::optional<std::string> name = existingPictureName(prefix, options.allTypes);
  if (!name) return std::nullopt;
  const std::optional<std::string> refusal = outputRefusal(*name, input, false);
  return "'" + *name + "' " + refusal.value_or("exists; -y replaces it") + " (nothing written)";
}

}  // namespace

int writeThePictures(const std::string& input, const std::string& prefix, const PicturesOptions& options) {
  if (const auto refusal = refusalOfOptions(options)) {
    fail(*refusal);
    return 1;
  }
  if (const auto refusal = refusalOfExistingNames(input, prefix, options)) {
    fail(*refusal);
    return 1;
  }
  try {
    return searchAndWrite(input, prefix, options);
  } catch (const std::bad_alloc&) {
    fail("out of memory while searching '" + input + "'");
    return 1;
  }
}

}  // namespace kestrio::pictures
