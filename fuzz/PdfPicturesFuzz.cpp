// Bytes are read as a PDF, in memory, with every picture type: each picture
// told must be its file whole, a JPEG from its start-of-image marker, its
// pages numbered from 1, and the heap at its peak bounded by the input and
// its inflation's ratio and a fixed allowance.
#include <cstdio>
#include <string>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PeakAllocation.h"
#include "pictures/pdf/PdfPictures.h"

using kestrio::fuzzing::require;
namespace pictures = kestrio::pictures;

namespace {

constexpr std::size_t kAllowance = std::size_t{64} << 20;  // what any search may take
constexpr std::size_t kPerInputByte = 1000;                // inflation's ratio

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t told = 0;
  pictures::SearchHooks hooks;
  hooks.onPicture = [&](const pictures::Picture& picture) {
    ++told;
    require(picture.bytes.size() == picture.place.length && picture.offset == 0, "a picture is its image's data whole");
    require(picture.place.type != pictures::PictureType::jpeg ||
                (picture.bytes.size() >= 2 && picture.bytes[0] == 0xFF && picture.bytes[1] == 0xD8),
            "a JPEG starts with its start-of-image marker");
    require(picture.onPages && !picture.usedIn.empty(), "a picture is told with its pages");
    for (const std::string& page : picture.usedIn) require(!page.empty() && page != "0", "pages count from 1");
  };
  hooks.onWarning = [](const std::string& warning) { require(!warning.empty(), "a warning says something"); };
  kestrio::containers::MemorySource source({data, size});
  pictures::SearchOptions options;
  options.allTypes = true;
  kestrio::containers::InflateBudget budget(size, options.limits);
  const std::size_t peak =
      kestrio::fuzzing::PeakAllocation::during([&] { (void)pictures::searchPdf(source, "", options, hooks, budget); });
  if (kestrio::fuzzing::PeakAllocation::kMeasured && peak > kAllowance + kPerInputByte * size) {
    std::fprintf(stderr, "peak heap %zu bytes for %zu input bytes (%zu pictures)\n", peak, size, told);
    require(false, "the heap is bounded by the input");
  }
  return 0;
}
