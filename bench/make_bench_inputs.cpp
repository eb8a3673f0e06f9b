// Writes the benchmark's inputs into a folder: BMP lists of full-HD images
// at 24, 8 and 1 bits per pixel, the images of a cross-fade, photos of
// 4000 x 3000 for a slideshow, and two 256 MiB files to extract from, one
// without pictures and one with 16.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/BmpFileWriter.h"

using kestrio::testing::BmpLayout;

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::uint64_t kExtractionBytes = std::uint64_t{256} << 20;
constexpr int kPictures = 16;

[[noreturn]] void failWriting(const std::string& path) {
  std::fprintf(stderr, "make_bench_inputs: cannot write %s\n", path.c_str());
  std::exit(1);
}

// Moving colour gradients: every image differs from the one before, so a
// cross-fade has something to blend.
BmpLayout picture(std::uint16_t bitCount, std::uint32_t seed, std::int32_t width, std::int32_t height) {
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitCount = bitCount;
  layout.rows = kestrio::testing::packRows(
      width, height, bitCount, [seed, bitCount](std::int32_t x, std::int32_t y) -> std::uint32_t {
        const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
        if (bitCount == 1) return ((ux + seed * 7) / 16 + uy / 16) & 1;
        if (bitCount == 4) return (ux / 8 + uy / 4 + seed * 3) & 15;
        if (bitCount == 8) return (ux / 8 + uy / 4 + seed * 5) & 255;
        return ((ux + seed * 40) & 255) << 16 | ((uy + seed * 20) & 255) << 8 | ((ux ^ uy) & 255);
      });
  for (std::uint32_t i = 0; bitCount <= 8 && i < (1u << bitCount); ++i) {
    layout.palette.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3), 0});
  }
  return layout;
}

class TextFile {
 public:
  explicit TextFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) failWriting(path_);
  }
  ~TextFile() {
    if (std::fclose(file_) != 0) failWriting(path_);
  }
  void line(const std::string& text) {
    if (std::fprintf(file_, "%s\n", text.c_str()) < 0) failWriting(path_);
  }

 private:
  std::string path_;
  std::FILE* file_;
};

// `count` images of one depth, the list that bmp2avi reads and the list
// that ffmpeg's concat demuxer reads. A list of `entries` names the images
// over and over, so a long list needs no more files.
void writeImageSet(const std::string& folder, const std::string& name, std::uint16_t bitCount, int count,
                   std::int32_t width = kWidth, std::int32_t height = kHeight, int entries = 0) {
  TextFile list(folder + "/" + name + ".txt");
  TextFile concat(folder + "/" + name + ".ffconcat");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder + "/" + name + "-" + std::to_string(i) + ".bmp");
    kestrio::testing::writeFileBytes(
        paths.back(), kestrio::testing::encodeBmp(picture(bitCount, static_cast<std::uint32_t>(i), width, height)));
  }
  for (int i = 0; i < std::max(entries, count); ++i) {
    const std::string& path = paths[static_cast<std::size_t>(i % count)];
    list.line(path);
    concat.line("file '" + path + "'");
  }
}

// Bytes of a fixed xorshift sequence, with a JFIF header at each start.
void writeExtractionInput(const std::string& path, const std::vector<std::uint64_t>& pictureStarts,
                          std::uint64_t totalBytes = kExtractionBytes) {
  static constexpr std::uint8_t kHeader[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                             0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) failWriting(path);
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::uint64_t offset = 0; offset < totalBytes; offset += block.size()) {
    for (std::uint8_t& byte : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    for (const std::uint64_t start : pictureStarts) {
      for (std::size_t i = 0; i < sizeof kHeader; ++i) {
        if (start + i >= offset && start + i < offset + block.size()) block[start + i - offset] = kHeader[i];
      }
    }
    if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) failWriting(path);
  }
  if (std::fclose(file) != 0) failWriting(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_inputs FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  writeImageSet(folder, "plain", 24, 60);
  writeImageSet(folder, "palette8", 8, 60);
  writeImageSet(folder, "palette4", 4, 60);
  writeImageSet(folder, "palette1", 1, 60);
  writeImageSet(folder, "fade", 24, 12);
  writeImageSet(folder, "small-fade", 24, 10, 640, 480, 1000);
  writeImageSet(folder, "uhd-fade", 24, 4, 3840, 2160);
  writeImageSet(folder, "photos", 24, 4, 4000, 3000, 20);

  writeExtractionInput(folder + "/no-pictures.bin", {});
  std::vector<std::uint64_t> starts;
  TextFile startList(folder + "/picture-starts.txt");
  for (int i = 0; i < kPictures; ++i) {
    starts.push_back(kExtractionBytes / kPictures * static_cast<std::uint64_t>(i) +
                     4099u * static_cast<std::uint64_t>(i) + 1000);
    startList.line(std::to_string(starts.back()));
  }
  writeExtractionInput(folder + "/pictures.bin", starts);
  // A smaller input for copies into another file system (tmpfs, in memory).
  std::vector<std::uint64_t> smallStarts;
  TextFile smallStartList(folder + "/small-picture-starts.txt");
  for (int i = 0; i < kPictures; ++i) {
    smallStarts.push_back((std::uint64_t{64} << 20) / kPictures * static_cast<std::uint64_t>(i) + 1000);
    smallStartList.line(std::to_string(smallStarts.back()));
  }
  writeExtractionInput(folder + "/small-pictures.bin", smallStarts, std::uint64_t{64} << 20);
  return 0;
}
