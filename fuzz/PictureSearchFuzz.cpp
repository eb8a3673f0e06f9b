// Bytes are searched for pictures as extractppt searches a file: containers
// read as containers, those inside followed. Every picture found must be a
// JPEG from its start, its bytes those its place names, and the heap at its
// peak bounded by the input (the pictures' copies, the containers' reading
// and inflation within its ratio) and a fixed allowance, never by what a
// hostile directory declares.
#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PeakAllocation.h"
#include "pictures/Containers.h"
#include "pictures/PictureSearch.h"

using kestrio::fuzzing::require;

namespace {

constexpr std::size_t kAllowance = std::size_t{64} << 20;  // what any search may take
constexpr std::size_t kPerInputByte = 1000;                // inflation's ratio

}  // namespace

// libgsf leaks a directory entry of some damaged compound files inside
// gsf_infile_msole_new, a few bytes once a container: the library's leak, not
// the search's, and no finding here. The fuzzer's fast unwinder stops in
// glib, whose frames are then all a leak shows, so glib's are let go too.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgsf-1.so\nleak:libglib-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrio::pictures::SearchResult result;
  const std::size_t peak = kestrio::fuzzing::PeakAllocation::during(
      [&] { result = kestrio::pictures::searchPictures(std::span<const std::uint8_t>(data, size)); });
  if (kestrio::fuzzing::PeakAllocation::kMeasured && peak > kAllowance + kPerInputByte * size) {
    std::fprintf(stderr, "peak heap %zu bytes for %zu input bytes\n", peak, size);
    require(false, "the heap is bounded by the input");
  }
  const bool plain = kestrio::pictures::containerKind({data, size}) == kestrio::pictures::ContainerKind::none;
  for (const kestrio::pictures::Picture& picture : result.pictures) {
    require(picture.bytes.size() == picture.place.length, "a picture's bytes are its length");
    require(picture.bytes.size() >= 2 && picture.bytes[0] == 0xFF && picture.bytes[1] == 0xD8,
            "a picture starts with its start-of-image marker");
    // A stream may be named "" too: only a plain input's pictures are surely its own.
    if (plain) {
      require(picture.place.offset <= size && picture.place.length <= size - picture.place.offset &&
                  std::equal(picture.bytes.begin(), picture.bytes.end(), data + picture.place.offset),
              "a picture of the input is the input's bytes at its place");
    }
  }
  for (const std::string& warning : result.warnings) require(!warning.empty(), "a warning says something");
  return 0;
}
