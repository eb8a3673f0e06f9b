#include "tests/support/ExtractTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/Utf8Paths.h"

namespace kestrio::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes joined(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

Bytes jfifHeader() {
  return {0xFF, 0xD8,                                // start of image
          0xFF, 0xE0, 0x00, 0x10,                    // APP0, segment length 16
          'J',  'F',  'I',  'F',  0x00, 0x01, 0x01,  // version 1.1
          0x00, 0x00, 0x01, 0x00, 0x01,              // no units, density 1 x 1
          0x00, 0x00};                               // no thumbnail
}

std::map<std::string, Bytes> filesIn(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(folder))) {
    if (entry.is_regular_file()) {
      files[utf8FromPath(entry.path().filename())] = readFileBytes(utf8FromPath(entry.path()));
    }
  }
  return files;
}

std::map<std::string, Bytes> expectedPictures(const Bytes& input, const std::vector<std::size_t>& pictureStarts,
                                              const std::string& prefix) {
  std::map<std::string, Bytes> pictures;
  for (std::size_t n = 0; n < pictureStarts.size(); ++n) {
    const auto start = static_cast<std::ptrdiff_t>(pictureStarts[n]);
    pictures[prefix + std::to_string(n + 1) + ".jpg"] = Bytes(input.begin() + start, input.end());
  }
  return pictures;
}

}  // namespace kestrio::testing
