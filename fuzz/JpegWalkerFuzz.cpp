// Bytes are searched for JPEG pictures. What is found must be a sequence of
// pictures in order that do not overlap, each starting at a start-of-image
// marker, a whole one ending with an end-of-image marker and one cut short
// running to the end; walking a found picture again gives it again; and the
// search finds what a plain walk from every start in turn finds.
#include <algorithm>

#include "extract/JpegMarkers.h"
#include "fuzz/FuzzSupport.h"
#include "pictures/JpegWalker.h"
#include "pictures/RawSearch.h"

using kestrio::fuzzing::require;
namespace jpeg = kestrio::jpeg;

namespace {

// Every start walked afresh, with nothing remembered between walks.
std::vector<std::size_t> plainSearch(std::span<const std::uint8_t> bytes) {
  std::vector<std::size_t> offsets;
  for (std::size_t position = 0; position < bytes.size();) {
    const auto picture = kestrio::pictures::walkJpeg(bytes, position);
    if (!picture) {
      ++position;
      continue;
    }
    offsets.push_back(position);
    position += picture->length;
  }
  return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::vector<kestrio::pictures::FoundJpeg> found = kestrio::pictures::findJpegs(bytes);
  std::size_t searchedTo = 0;
  for (std::size_t index = 0; index < found.size(); ++index) {
    const kestrio::pictures::FoundJpeg& picture = found[index];
    require(picture.offset >= searchedTo, "pictures stand in order and do not overlap");
    require(picture.length >= 4 && picture.length <= size - picture.offset, "a picture lies within the bytes");
    require(data[picture.offset] == jpeg::kMarkerPrefix && data[picture.offset + 1] == jpeg::startOfImage,
            "a picture opens with its start");
    const std::size_t end = picture.offset + picture.length;
    if (picture.complete) {
      require(data[end - 2] == jpeg::kMarkerPrefix && data[end - 1] == jpeg::endOfImage,
              "a whole picture closes with its end");
    } else {
      require(end == size && index + 1 == found.size(), "a picture cut short runs to the end, the last");
    }
    const auto again = kestrio::pictures::walkJpeg(bytes, picture.offset);
    require(again && again->length == picture.length && again->complete == picture.complete,
            "walking a found picture again gives it again");
    searchedTo = end;
  }
  const std::vector<std::size_t> plain = plainSearch(bytes);
  require(plain.size() == found.size() &&
              std::equal(plain.begin(), plain.end(), found.begin(),
                         [](std::size_t offset, const auto& picture) { return offset == picture.offset; }),
          "the search finds what plain walks from every start find");

  // Read in pieces, the input gives the same pictures.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
  std::size_t next = 0;
  std::size_t index = 0;
  kestrio::pictures::searchRawBytes(
      {},
      [&](std::span<std::uint8_t> destination) {
        const std::size_t count = std::min({destination.size(), piece, size - next});
        std::copy_n(data + next, count, destination.begin());
        next += count;
        return count;
      },
      [&](const kestrio::pictures::FoundJpeg& place, std::span<const std::uint8_t> picture) {
        require(index < found.size() && place.offset == found[index].offset && place.length == found[index].length &&
                    place.complete == found[index].complete,
                "the search in pieces finds what the search of the whole finds");
        require(std::equal(picture.begin(), picture.end(), data + place.offset), "a picture's bytes are the input's");
        ++index;
      },
      piece);
  require(index == found.size(), "the search in pieces finds every picture");
  return 0;
}
