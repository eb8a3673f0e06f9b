#include "cli/pictures/PicturesMode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "cli/EscapedText.h"
#include "cli/StopSignals.h"
#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/pictures/PictureNames.h"
#include "cli/pictures/PictureOutput.h"
#include "pictures/JpegHeader.h"
#include "pictures/PictureSearch.h"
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

std::string sizeText(const Picture& picture, const HeaderCheck& header) {
  if (!header.checked) return std::to_string(picture.place.width) + " x " + std::to_string(picture.place.height);
  if (!header.readable) return "? x ?";
  return std::to_string(header.width) + " x " + std::to_string(header.height);
}

std::string whereText(const Picture& picture) {
  std::string where;
  if (!picture.stream.empty()) where.append("'").append(picture.stream).append("' at ");
  return where.append("offset ").append(std::to_string(picture.place.offset));
}

std::string pictureLine(const std::string& name, bool repeat, const Picture& picture, const HeaderCheck& header) {
  return name + (repeat ? " (repeat)" : "") + ": " + sizeText(picture, header) + ", " +
         std::to_string(picture.bytes.size()) + " bytes, from " + whereText(picture) +
         (picture.place.complete ? "" : ", incomplete: cut short");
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

}  // namespace

int writeThePictures(const std::string& input, const std::string& prefix, bool replace) {
  const std::optional<std::vector<std::uint8_t>> bytes = readInput(input);
  if (!bytes) return 1;
  const SearchResult found = searchPictures(*bytes);
  for (const std::string& warning : found.warnings) fail("warning: " + warning);

  // The same bytes twice are one picture: the first place names it.
  std::vector<std::size_t> firstOf(found.pictures.size());
  std::vector<std::size_t> numberOf(found.pictures.size(), 0);
  std::unordered_map<std::string_view, std::size_t> seen;
  std::size_t distinct = 0;
  for (std::size_t index = 0; index < found.pictures.size(); ++index) {
    const std::vector<std::uint8_t>& picture = found.pictures[index].bytes;
    const std::string_view key(reinterpret_cast<const char*>(picture.data()), picture.size());
    const auto [entry, added] = seen.emplace(key, index);
    firstOf[index] = entry->second;
    if (added) numberOf[index] = ++distinct;
  }
  const auto nameOf = [&](std::size_t index) { return pictureName(prefix, numberOf[firstOf[index]], distinct); };

  // Every name is checked before the first is written, so a refusal leaves
  // nothing half done.
  for (std::size_t index = 0; index < found.pictures.size(); ++index) {
    if (firstOf[index] != index) continue;
    const std::string name = nameOf(index);
    if (const auto refusal = outputRefusal(name, input, replace)) {
      fail("'" + name + "' " + *refusal + " (nothing written)");
      return 1;
    }
  }

  std::size_t written = 0;
  for (std::size_t index = 0; index < found.pictures.size(); ++index) {
    const Picture& picture = found.pictures[index];
    const bool repeat = firstOf[index] != index;
    const std::string name = nameOf(index);
    if (platform::stopRequested()) return listFailed(EINTR, written);
    const std::string before = " (" + countText(written, "picture", "pictures") + " written before)";
    if (!repeat) {
      if (const auto failure = writePicture(name, picture.bytes, replace)) {
        // What was written of it is gone: a rerun without -y finds no half picture in its way.
        if (const int signal = platform::stopSignal()) {
          fail(cli::stoppedText(signal) + ": '" + name + "', half-written, is removed" + before);
          return cli::stoppedStatus(signal);
        }
        fail(*failure + before);
        return 1;
      }
      ++written;
    }
    const HeaderCheck header = checkJpegHeader(picture.bytes);
    if (header.checked && !header.readable) {
      fail("warning: " + name + ": the decoder cannot read its header: " + header.problem);
    }
    if (const auto stop = listed(pictureLine(name, repeat, picture, header), written)) return *stop;
  }
  const std::size_t repeats = found.pictures.size() - written;
  if (const auto stop =
          listed(countText(written, "picture", "pictures") + " written" +
                     (repeats == 0 ? "" : ", " + countText(repeats, "repeat", "repeats") + " not written again"),
                 written)) {
    return *stop;
  }
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return listFailed(errno, written);
  return 0;
}

}  // namespace kestrio::pictures
