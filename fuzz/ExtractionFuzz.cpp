// Bytes become the input of an extraction: the first two give a count of
// filler bytes put before the rest, the third the filler's value, so that
// signatures fall on every position around the scan's block boundaries. The
// pictures written must be exactly those that a plain byte-by-byte reading
// of the rule finds, each holding the input from its start to the end.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "extract/BlockSize.h"
#include "extract/Extraction.h"
#include "fuzz/FuzzSupport.h"
#include "platform/FileHandles.h"

namespace {

using kestrio::fuzzing::require;

// Where each picture starts: "JFIF" and a zero byte, a picture beginning 10
// bytes before that zero byte (or at byte 0). A byte that breaks a partial
// match is used up by it and starts nothing.
std::vector<std::size_t> referenceStarts(const std::vector<std::uint8_t>& input) {
  static constexpr char kSignature[] = "JFIF";  // its terminating zero included
  std::vector<std::size_t> starts;
  std::size_t matched = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != static_cast<std::uint8_t>(kSignature[matched])) {
      matched = 0;
      continue;
    }
    if (++matched < sizeof kSignature) continue;
    matched = 0;
    starts.push_back(i < 10 ? 0 : i - 10);
  }
  return starts;
}

std::vector<std::uint8_t> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  const std::size_t fillerCount = (data[0] | std::size_t{data[1]} << 8) % (2 * kestrio::kBlockSize);
  std::vector<std::uint8_t> input(fillerCount, data[2]);
  input.insert(input.end(), data + 3, data + size);

  const auto& folder = kestrio::fuzzing::scratch();
  static const std::string inputPath = folder.file("input.ppt");
  static const std::string prefix = folder.file("picture-");
  kestrio::fuzzing::writeFile(inputPath, input);

  std::vector<std::string> written;
  kestrio::ExtractionOutcome outcome;
  {
    const kestrio::platform::FileHandle file = kestrio::platform::openByNarrowPath(inputPath.c_str(), "rb");
    require(file != nullptr, "the input opens");
    outcome =
        kestrio::extractPictures(file.get(), prefix, [&written](const std::string& name) { written.push_back(name); });
  }

  const std::vector<std::size_t> starts = referenceStarts(input);
  require(outcome.status == kestrio::ExtractionStatus::completed, "a readable input is scanned whole");
  require(outcome.picturesWritten == starts.size() && written.size() == starts.size(),
          "one picture per signature of the reference scan");
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::string expectedName = prefix + std::to_string(k + 1) + ".jpg";
    require(written[k] == expectedName, "pictures are numbered from 1 in input order");
    const std::vector<std::uint8_t> picture = readWhole(expectedName);
    require(
        std::equal(picture.begin(), picture.end(), input.begin() + static_cast<std::ptrdiff_t>(starts[k]), input.end()),
        "a picture holds the input from its start to the end");
    std::filesystem::remove(expectedName);
  }
  require(!std::filesystem::exists(prefix + std::to_string(starts.size() + 1) + ".jpg"), "no further picture");
  return 0;
}
