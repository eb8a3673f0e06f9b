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

#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/pictures/PictureNames.h"
#include "cli/pictures/PictureOutput.h"
#include "pictures/JpegHeader.h"
#include "pictures/PictureSearch.h"
#include "platform/FileHandles.h"

namespace kestrio::pictures {
namespace {

void fail(const std::string& line) { std::fprintf(stderr, "extractppt: %s\n", line.c_str()); }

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
  if (!picture.stream.empty()) where.append("'").append(withControlBytesEscaped(picture.stream)).append("' at ");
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
    if (!repeat) {
      if (const auto failure = writePicture(name, picture.bytes, replace)) {
        fail(*failure + " (" + countText(written, "picture", "pictures") + " written before)");
        return 1;
      }
      ++written;
    }
    const HeaderCheck header = checkJpegHeader(picture.bytes);
    if (header.checked && !header.readable) {
      fail("warning: " + name + ": the decoder cannot read its header: " + header.problem);
    }
    std::printf("%s\n", pictureLine(name, repeat, picture, header).c_str());
  }
  const std::size_t repeats = found.pictures.size() - written;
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

}  // namespace kestrio::pictures
