// Bytes are searched for pictures as extractppt searches a file: containers
// read as containers, those inside followed. Every picture found must be a
// JPEG from its start, its bytes those its place names, and the heap at its
// peak bounded by the input (the pictures' copies, the containers' reading
// and inflation within its ratio) and a fixed allowance, never by what a
// hostile directory declares.
#include <algorithm>

#include <string>
#include <vector>

#include "containers/RandomAccessSource.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PeakAllocation.h"
#include "pictures/Containers.h"
#include "pictures/PictureSearch.h"

using kestrio::fuzzing::require;

namespace {

constexpr std::size_t kAllowance = std::size_t{64} << 20;  // what any search may take
constexpr std::size_t kPerInputByte = 1000;                // inflation's ratio

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool plain = kestrio::pictures::containerKind({data, size}) == kestrio::pictures::ContainerKind::none;
  std::size_t pictures = 0;
  kestrio::pictures::SearchHooks hooks;
  hooks.onPicture = [&](const kestrio::pictures::Picture& picture) {
    ++pictures;
    require(picture.bytes.size() == picture.place.length, "a picture's bytes are its length");
    require(picture.bytes.size() >= 2 && picture.bytes[0] == 0xFF && picture.bytes[1] == 0xD8,
            "a picture starts with its start-of-image marker");
    // A stream may be named "" too: only a plain input's pictures are surely its own.
    if (plain) {
      require(picture.offset <= size && picture.bytes.size() <= size - picture.offset &&
                  std::equal(picture.bytes.begin(), picture.bytes.end(), data + picture.offset),
              "a picture of the input is the input's bytes at its place");
    }
  };
  hooks.onWarning = [](const std::string& warning) { require(!warning.empty(), "a warning says something"); };
  kestrio::containers::MemorySource source({data, size});
  const std::size_t peak = kestrio::fuzzing::PeakAllocation::during(
      [&] { kestrio::pictures::searchPictures(source, kestrio::pictures::SearchOptions{}, hooks); });
  if (kestrio::fuzzing::PeakAllocation::kMeasured && peak > kAllowance + kPerInputByte * size) {
    std::fprintf(stderr, "peak heap %zu bytes for %zu input bytes (%zu pictures)\n", peak, size, pictures);
    require(false, "the heap is bounded by the input");
  }
  return 0;
}
