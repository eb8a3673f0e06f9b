// Bytes become a conversion, all in memory: the first two give the frame
// rate and the in-between count, the rest is split at "@@@@" into an image
// list and up to four images, named "0" to "3"; every other name is a file
// that does not exist. The call must return one of its defined results and,
// on success, write a file whose every size agrees with its headers and
// with the list.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "bitmap/BmpRowReader.h"
#include "conversion/AviLayout.h"
#include "conversion/Conversion.h"
#include "conversion/ImageList.h"
#include "fuzz/FuzzSupport.h"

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

std::uint32_t u32At(const std::vector<std::uint8_t>& file, std::uint64_t offset) {
  require(offset + 4 <= file.size(), "a header field lies inside the file");
  return kestrio::fuzzing::fieldAt(Bytes(file), static_cast<std::size_t>(offset));
}

bool fourCCAt(const std::vector<std::uint8_t>& file, std::uint64_t offset, std::string_view code) {
  return offset + 4 <= file.size() &&
         std::equal(code.begin(), code.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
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

// What a conversion writes into memory, released on every path.
struct MemoryOutput {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&bytes, &size);
  ~MemoryOutput() {
    if (stream != nullptr) std::fclose(stream);
    std::free(bytes);
  }
  std::vector<std::uint8_t> closed() {
    require(std::fclose(stream) == 0, "the memory output closes");
    stream = nullptr;
    return {bytes, bytes + size};
  }
};

// Reads the written file as a player would and checks each size it states.
void checkWrittenFile(const std::vector<std::uint8_t>& file, const kestrio::ConversionOutcome& outcome,
                      std::uint64_t expectedFrames, kestrio::BmpSize expectedSize) {
  require(file.size() == outcome.fileBytes, "the file is as long as the call says");
  require(fourCCAt(file, 0, "RIFF") && fourCCAt(file, 8, "AVI "), "a RIFF AVI file");
  require(u32At(file, 4) + std::uint64_t{8} == file.size(), "the RIFF size covers the file");
  require(fourCCAt(file, 12, "LIST") && u32At(file, 16) == kestrio::avi::kHeaderListSize && fourCCAt(file, 20, "hdrl"),
          "the header list");

  const std::uint32_t frames = u32At(file, 48);
  const std::uint32_t width = u32At(file, 64), height = u32At(file, 68);
  const std::uint64_t frameBytes = (3 * std::uint64_t{width} + 3) / 4 * 4 * height;
  require(frames == expectedFrames, "one frame per entry and in-between frame");
  require(width == static_cast<std::uint32_t>(expectedSize.width) &&
              height == static_cast<std::uint32_t>(expectedSize.height),
          "the frame size is the first entry's");
  require(u32At(file, 60) == frameBytes, "avih: the suggested buffer is one frame");
  require(u32At(file, 140) == frames && u32At(file, 144) == frameBytes, "strh: length and buffer");
  require(u32At(file, 176) == width && u32At(file, 180) == height && u32At(file, 192) == frameBytes,
          "strf: the frame's size");

  const std::uint64_t moviSize = u32At(file, 216);
  require(fourCCAt(file, 212, "LIST") && fourCCAt(file, kestrio::avi::kMoviTypeOffset, "movi"), "the movie list");
  require(moviSize == 4 + frames * (8 + frameBytes), "the movie list holds the frames");
  for (std::uint64_t k = 0; k < frames; ++k) {
    const std::uint64_t chunk = kestrio::avi::kFirstFrameOffset + k * (kestrio::avi::kChunkHeaderBytes + frameBytes);
    require(fourCCAt(file, chunk, "00db") && u32At(file, chunk + 4) == frameBytes, "a frame chunk of one frame");
  }
  const std::uint64_t index = kestrio::avi::kMoviTypeOffset + moviSize;
  require(fourCCAt(file, index, "idx1") && u32At(file, index + 4) == 16 * frames, "the index");
  require(index + 8 + 16 * std::uint64_t{frames} == file.size(), "the index ends the file");
  for (std::uint64_t k = 0; k < frames; ++k) {
    const std::uint64_t entry = index + 8 + 16 * k;
    require(fourCCAt(file, entry, "00db") && u32At(file, entry + 4) == 0x10 &&
                u32At(file, entry + 8) == 4 + k * (8 + frameBytes) && u32At(file, entry + 12) == frameBytes,
            "an index entry points at its key frame");
  }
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

  MemoryOutput output;
  require(output.stream != nullptr, "the memory output opens");
  kestrio::ConversionRequest request;
  request.frameRateHundredths = static_cast<std::int8_t>(data[0]);
  request.inBetweenCount = static_cast<std::int8_t>(data[1]) % 5;
  kestrio::ToolPolicies policies;
  policies.imageNames = &*entries;
  policies.aviStream = output.stream;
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
