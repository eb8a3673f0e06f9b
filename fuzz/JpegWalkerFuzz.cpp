// Bytes are searched for JPEG pictures. What is found must be a sequence of
// pictures in order that do not overlap, each starting at a start-of-image
// marker, a whole one ending with an end-of-image marker and one cut short
// running to the end; walking a found picture again gives it again.
#include "cli/pictures/JpegWalker.h"
#include "fuzz/FuzzSupport.h"

using kestrio::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::vector<kestrio::pictures::FoundJpeg> found = kestrio::pictures::findJpegs(bytes);
  std::size_t searchedTo = 0;
  for (std::size_t index = 0; index < found.size(); ++index) {
    const kestrio::pictures::FoundJpeg& picture = found[index];
    require(picture.offset >= searchedTo, "pictures stand in order and do not overlap");
    require(picture.length >= 4 && picture.length <= size - picture.offset, "a picture lies within the bytes");
    require(data[picture.offset] == 0xFF && data[picture.offset + 1] == 0xD8, "a picture opens with its start");
    const std::size_t end = picture.offset + picture.length;
    if (picture.complete) {
      require(data[end - 2] == 0xFF && data[end - 1] == 0xD9, "a whole picture closes with its end");
    } else {
      require(end == size && index + 1 == found.size(), "a picture cut short runs to the end, the last");
    }
    const auto again = kestrio::pictures::walkJpeg(bytes, picture.offset);
    require(again && again->length == picture.length && again->complete == picture.complete,
            "walking a found picture again gives it again");
    searchedTo = end;
  }
  return 0;
}
