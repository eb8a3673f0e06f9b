#include "cli/pictures/PicturesMode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/EscapedText.h"
#include "cli/StopSignals.h"
#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/pictures/PictureEntries.h"
#include "cli/pictures/PictureManifest.h"
#include "cli/pictures/PictureNames.h"
#include "cli/pictures/PictureOutput.h"
#include "pictures/JpegHeader.h"
#include "pictures/PictureSearch.h"
#include "pictures/types/PictureScan.h"
#include "platform/FileHandles.h"
#include "platform/StopRequest.h"

namespace kestrio::pictures {
namespace {

// Every line is escaped whole: names come from the input's members and
// streams, and from file names no person typed.
void fail(const std::string& line) {
  std::fprintf(stderr, "extractppt: %s\n", cli::withControlBytesEscaped(line).c_str());
}

// The whole input, which may be a pipe: its size is what arrives.
std::optional<std::vector<std::uint8_t>> readInput(const std::string& input) {
  const platform::FileHandle file = cli::openArgumentPath(input, "rb");
  if (!file) {
    fail("cannot open input '" + input + "': " + cli::systemText(errno));
    return std::nullopt;
  }
  // A file's size is known: it is read in one piece, without the copies that
  // growing piece by piece makes. What arrives beyond it still counts.
  std::error_code sizeError;
  const std::uintmax_t size =
      std::filesystem::file_size(std::filesystem::path(cli::fileNameFromArgument(input)), sizeError);
  std::vector<std::uint8_t> bytes;
  try {
    if (!sizeError && size < bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    fail("'" + input + "' is too large to be read into memory (" + std::to_string(size) + " bytes)");
    return std::nullopt;
  }
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t before = bytes.size();
    const std::size_t piece = std::max(kPiece, bytes.capacity() - before);
    bytes.resize(before + piece);
    errno = 0;
    const std::size_t got = std::fread(bytes.data() + before, 1, piece, file.get());
    bytes.resize(before + got);
    if (got < piece) break;
  }
  if (std::ferror(file.get())) {
    fail("reading '" + input + "' failed: " + cli::systemText(errno));
    return std::nullopt;
  }
  return bytes;
}

std::string whereText(const ManifestEntry& entry) {
  std::string where;
  if (entry.source) where.append("'").append(*entry.source).append("' at ");
  return where.append("offset ").append(std::to_string(entry.offset));
}

std::string usedText(const ManifestEntry& entry) {
  if (entry.slides.empty()) return "";
  if (entry.slides.front() == "document") return ", in the document";
  std::string text = entry.slides.size() == 1 ? ", slide " : ", slides ";
  for (std::size_t index = 0; index < entry.slides.size(); ++index) {
    text += (index == 0 ? "" : ", ") + entry.slides[index];
  }
  return text;
}

// Why a picture is not whole, in the words of its check where it has some.
std::string incompleteText(const Picture& picture) {
  if (!picture.place.problem.empty()) return picture.place.problem;
  if (picture.place.type == PictureType::jpeg) return "cut short";
  return "its structure does not check out to its end";
}

std::string pictureLine(const NamedPicture& named) {
  const ManifestEntry& entry = named.entry;
  const bool sized = entry.width != 0 || entry.height != 0;
  return entry.file + (named.repeat ? " (repeat)" : "") + (entry.thumbnail ? " (thumbnail)" : "") + ": " +
         (named.picture->place.type == PictureType::jpeg ? "" : entry.type + ", ") +
         (sized ? std::to_string(entry.width) + " x " + std::to_string(entry.height) : "? x ?") + ", " +
         std::to_string(entry.bytes) + " bytes, from " + whereText(entry) + usedText(entry) +
         (entry.complete ? "" : ", incomplete: " + incompleteText(*named.picture));
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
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

// One picture written unless it repeats one or only the list is asked for;
// what was written of a picture cut short is gone, so a rerun without -y
// finds no half picture in its way.
std::optional<int> writeOne(const NamedPicture& picture, const PicturesOptions& options, std::size_t before) {
  if (picture.repeat || options.list) return std::nullopt;
  const auto failure = writePicture(picture.entry.file, picture.picture->bytes, options.replace);
  if (!failure) return std::nullopt;
  const std::string count = " (" + countText(before, "picture", "pictures") + " written before)";
  if (const int signal = platform::stopSignal()) {
    fail(cli::stoppedText(signal) + ": '" + picture.entry.file + "', half-written, is removed" + count);
    return cli::stoppedStatus(signal);
  }
  fail(*failure + count);
  return 1;
}

std::string summaryText(std::size_t written, std::size_t repeats, std::size_t thumbnails,
                        const PicturesOptions& options) {
  return countText(written, "picture", "pictures") + " " + (options.list ? "found (none written: --list)" : "written") +
         (repeats == 0 ? "" : ", " + countText(repeats, "repeat", "repeats") + " not written again") +
         (thumbnails == 0 || options.thumbnails
              ? ""
              : ", " + countText(thumbnails, "thumbnail", "thumbnails") + " left out (--thumbnails writes them)");
}

// A JPEG's header as a decoder reads it, where this build has one: its size
// is the decoder's, or unknown when the decoder cannot read it.
void checkHeader(NamedPicture& named) {
  if (named.picture->place.type != PictureType::jpeg) return;
  const HeaderCheck header = checkJpegHeader(named.picture->bytes);
  if (!header.checked) return;
  named.entry.width = header.readable ? static_cast<std::uint32_t>(header.width) : 0;
  named.entry.height = header.readable ? static_cast<std::uint32_t>(header.height) : 0;
  if (!header.readable) {
    fail("warning: " + named.entry.file + ": the decoder cannot read its header: " + header.problem);
  }
}

std::optional<std::string> refusalOfOptions(const PicturesOptions& options) {
  if (options.allTypes && !allTypesBuilt()) return "--all is not in this build (it needs zlib: zlib1g-dev)";
  if (options.json && !manifestBuilt()) return "--json is not in this build (it needs nlohmann-json3-dev)";
  return std::nullopt;
}

}  // namespace

int writeThePictures(const std::string& input, const std::string& prefix, const PicturesOptions& options) {
  if (const auto refusal = refusalOfOptions(options)) {
    fail(*refusal);
    return 1;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = readInput(input);
  if (!bytes) return 1;
  const SearchResult found = searchPictures(*bytes, SearchOptions{options.allTypes});
  for (const std::string& warning : found.warnings) fail("warning: " + warning);
  std::vector<NamedPicture> named = namedPictures(found.pictures, prefix, options.thumbnails);

  // Every name is checked before the first is written, so a refusal leaves
  // nothing half done.
  for (const NamedPicture& picture : named) {
    if (picture.repeat || options.list) continue;
    if (const auto refusal = outputRefusal(picture.entry.file, input, options.replace)) {
      fail("'" + picture.entry.file + "' " + *refusal + " (nothing written)");
      return 1;
    }
  }

  std::size_t written = 0;
  std::size_t incomplete = 0;
  std::vector<ManifestEntry> manifest;
  for (NamedPicture& picture : named) {
    if (platform::stopRequested()) return listFailed(EINTR, written);
    if (const auto stop = writeOne(picture, options, written)) return *stop;
    if (!picture.repeat) ++written;
    checkHeader(picture);
    if (!picture.entry.complete && !picture.repeat) {
      ++incomplete;
      fail("warning: " + picture.entry.file + " is incomplete: " + incompleteText(*picture.picture));
    }
    if (options.json) {
      manifest.push_back(picture.entry);
    } else if (const auto stop = listed(pictureLine(picture), written)) {
      return *stop;
    }
  }
  const std::size_t thumbnails = static_cast<std::size_t>(std::count_if(
      found.pictures.begin(), found.pictures.end(), [](const Picture& picture) { return picture.thumbnail; }));
  if (options.json) {
    errno = 0;
    std::fputs(manifestText(manifest).c_str(), stdout);
    if (std::ferror(stdout)) return listFailed(errno, written);
  } else if (const auto stop = listed(summaryText(written, named.size() - written, thumbnails, options), written)) {
    return *stop;
  }
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return listFailed(errno, written);
  return incomplete == 0 ? 0 : kSomeIncomplete;
}

}  // namespace kestrio::pictures
