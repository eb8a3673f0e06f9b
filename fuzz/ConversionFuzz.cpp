// Bytes become a conversion, all in memory: the first two give the frame
// rate and the in-between count, the rest is split at "@@@@" into an image
// list and up to four images, named "0" to "3"; every other name is a file
// that does not exist. The call must return one of its defined results and,
// on success, write a file whose every size agrees with its headers and
// with the list.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "bitmap/BmpRowReader.h"
#include "conversion/Conversion.h"
#include "conversion/ImageList.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MemoryFile.h"
#include "tests/support/AviWalker.h"

namespace {

using kestrio::fuzzing::Bytes;
using kestrio::fuzzing::require;

constexpr std::string_view kSeparator = "@@@@";
constexpr std::size_t kMaxImages = 4;
constexpr std::size_t kMaxListLines = 24;  // bounds the frames written per input

std::vector<Bytes> splitParts(Bytes bytes) {
  std::vector<Bytes> parts;
  auto start = bytes.begin();
  for (;;) {
    const auto end = std::search(start, bytes.end(), kSeparator.begin(), kSeparator.end());
    parts.emplace_back(start, end);
    if (end == bytes.end()) return parts;
    start = end + static_cast<std::ptrdiff_t>(kSeparator.size());
  }
}

// A name that no image of the input has.
class MissingFile final : public kestrio::ByteSource {
 public:
  std::size_t read(void*, std::size_t) override { return 0; }
  bool opened() const override { return false; }
  int openError() const override { return ENOENT; }
};

std::unique_ptr<kestrio::ByteSource> openPart(const std::vector<Bytes>& parts, const std::string& name) {
  for (std::size_t k = 0; k < kMaxImages && k + 1 < parts.size(); ++k) {
    if (name == std::to_string(k)) return std::make_unique<kestrio::MemorySource>(parts[k + 1]);
  }
  return std::make_unique<MissingFile>();
}

// Walks the written file as a player would: every size it states agrees
// with its chunks, and with the call and the list.
void checkWrittenFile(const std::vector<std::uint8_t>& file, const kestrio::ConversionOutcome& outcome,
                      std::uint64_t expectedFrames, kestrio::BmpSize expectedSize) {
  const kestrio::testing::AviStructure found = kestrio::testing::walkAviBytes(file);
  if (!found.problem.empty()) std::fprintf(stderr, "the written file: %s\n", found.problem.c_str());
  require(found.problem.empty(), "the written file walks as an AVI file");
  require(!found.openDml, "a file this small is an AVI 1.0 file");
  require(found.fileBytes == outcome.fileBytes, "the file is as long as the call says");
  require(found.frames == expectedFrames, "one frame per entry and in-between frame");
  require(found.width == static_cast<std::uint32_t>(expectedSize.width) &&
              found.height == static_cast<std::uint32_t>(expectedSize.height),
          "the frame size is the first entry's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const Bytes bytes(data, size);
  const std::vector<Bytes> parts = splitParts(bytes.subspan(2));
  const Bytes list = parts.front();
  if (static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) > kMaxListLines) return -1;
  for (std::size_t k = 1; k < parts.size() && k <= kMaxImages; ++k) {
    if (kestrio::fuzzing::claimsCostlyGrid(parts[k], 1 << 16)) return -1;
  }

  std::FILE* listStream = fmemopen(const_cast<std::uint8_t*>(list.data()), list.size(), "rb");
  if (listStream == nullptr) return -1;  // an empty list has no stream in memory
  const auto entries = kestrio::readImageListFrom(listStream);
  std::fclose(listStream);
  require(entries.has_value(), "a list in memory reads");

  kestrio::fuzzing::MemoryFile output;
  require(output.file != nullptr, "the memory output opens");
  kestrio::ConversionRequest request;
  request.frameRateHundredths = static_cast<std::int8_t>(data[0]);
  request.inBetweenCount = static_cast<std::int8_t>(data[1]) % 5;
  kestrio::ToolPolicies policies;
  policies.imageNames = &*entries;
  policies.aviStream = output.file;
  policies.openImage = [&parts](const std::string& name) { return openPart(parts, name); };
  const kestrio::ConversionOutcome outcome = kestrio::convertImageList(request, policies);

  using kestrio::ConversionResult;
  const ConversionResult result = outcome.result;
  require(result == ConversionResult::written || result == ConversionResult::tooLarge ||
              result == ConversionResult::listUnusable || result == ConversionResult::badFrameRate,
          "the result is one that this input can have");
  const std::vector<std::uint8_t> file = output.closed();
  if (result != ConversionResult::written) {
    require(file.empty(), "a refused call writes nothing");
    return 0;
  }
  const std::uint64_t perImage = request.inBetweenCount > 1 ? static_cast<std::uint64_t>(request.inBetweenCount) : 1;
  checkWrittenFile(file, outcome, (entries->size() - 1) * perImage + 1,
                   kestrio::frameSizeOf(kestrio::BmpRowReader(openPart(parts, entries->front())).report()));
  return 0;
}
