#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/BitmapImage.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::testing {

inline BgraPixel bgra(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha = 0) {
  return BgraPixel{blue, green, red, alpha};
}

// The pixels of an image row by row from the top, as tests state them.
inline std::vector<BgraPixel> pixelsOf(const BitmapImage& image) {
  std::vector<BgraPixel> pixels;
  for (std::int32_t y = 0; y < image.getHeight(); ++y) {
    for (std::int32_t x = 0; x < image.getWidth(); ++x) pixels.push_back(image.pixelAt(x, y));
  }
  return pixels;
}

// Loads BMP bytes from memory, or writes them into a scratch folder for
// what must open a file.
class BmpFiles {
 public:
  std::string write(const std::vector<std::uint8_t>& bytes, const std::string& name = "image.bmp") {
    const std::string path = folder_.file(name);
    writeFileBytes(path, bytes);
    return path;
  }

  static bool load(BitmapImage& image, const std::vector<std::uint8_t>& bytes) {
    return image.readBmp(std::make_unique<MemorySource>(bytes)).loaded();
  }

  const ScratchFolder& folder() const { return folder_; }

 private:
  ScratchFolder folder_;
};

}  // namespace kestrio::testing
