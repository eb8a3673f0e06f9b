// Decodes 20 JPEG photos of 4000 x 3000 (quality 90, a third with Exif
// Orientation 6) as bmp2avi would for a 1920 x 1080 frame, and at full size,
// and prints the seconds each pass takes.
//   photo_decoding [FOLDER]   (default: a temporary folder, removed after)
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "photos/PhotoReader.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr int kPhotos = 20;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Exif data that says only "turn a quarter clockwise" (Orientation 6).
const unsigned char kTurnedExif[] = {0xFF, 0xE1, 0,    34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                     1,    0,    0x12, 1,  3,   0,   1,   0,   0, 0, 6,   0,   0,  0, 0, 0, 0, 0};

// A photo-like scene: smooth gradients with a little texture, different
// for every photo so that no cache helps.
std::vector<unsigned char> scene(int seed) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  unsigned noise = 2463534242u + static_cast<unsigned>(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      unsigned char* pixel = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      pixel[0] = static_cast<unsigned char>((x / 16 + seed * 9) % 256 ^ (noise & 7));
      pixel[1] = static_cast<unsigned char>((y / 12 + x / 40) % 256 ^ (noise >> 8 & 7));
      pixel[2] = static_cast<unsigned char>((x + y) / 28 % 256 ^ (noise >> 16 & 7));
    }
  }
  return rgb;
}

bool writePhoto(const std::string& path, int seed) {
  tjhandle compressor = tjInitCompress();
  if (compressor == nullptr) return false;
  std::vector<unsigned char> rgb = scene(seed);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool compressed =
      tjCompress2(compressor, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
  std::FILE* file = compressed ? std::fopen(path.c_str(), "wb") : nullptr;
  bool written = file != nullptr;
  if (written) {
    // Start of image, then the Exif segment for a third of them, then the rest.
    const bool turned = seed % 3 == 0;
    written = std::fwrite(jpeg, 1, 2, file) == 2 &&
              (!turned || std::fwrite(kTurnedExif, 1, sizeof kTurnedExif, file) == sizeof kTurnedExif) &&
              std::fwrite(jpeg + 2, 1, size - 2, file) == size - 2;
    written = std::fclose(file) == 0 && written;
  }
  tjFree(jpeg);
  tjDestroy(compressor);
  return written;
}

double secondsToRead(const std::vector<std::string>& paths, const kestrio::photos::PhotoRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : paths) {
    const kestrio::photos::PhotoRead read = kestrio::photos::readPhoto(path.c_str(), request);
    if (read.outcome != kestrio::photos::PhotoOutcome::decoded) {
      std::fprintf(stderr, "photo_decoding: %s: %s\n", path.c_str(), read.reason.c_str());
      return -1;
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const kestrio::testing::ScratchFolder scratch;
  const std::string folder = argc > 1 ? argv[1] : scratch.path();
  std::vector<std::string> paths;
  for (int i = 0; i < kPhotos; ++i) {
    paths.push_back(folder + "/photo-" + std::to_string(i) + ".jpg");
    if (!writePhoto(paths.back(), i)) {
      std::fprintf(stderr, "photo_decoding: cannot write %s\n", paths.back().c_str());
      return 1;
    }
  }
  kestrio::photos::PhotoRequest frame;
  frame.frameWidth = 1920;
  frame.frameHeight = 1080;
  const double framed = secondsToRead(paths, frame);
  const double full = secondsToRead(paths, {});
  if (framed < 0 || full < 0) return 1;
  std::printf("%d photos of %d x %d, one thread\n", kPhotos, kWidth, kHeight);
  std::printf("  for a 1920 x 1080 frame: %.3f s (%.1f ms a photo)\n", framed, framed * 1000 / kPhotos);
  std::printf("  at full size:            %.3f s (%.1f ms a photo)\n", full, full * 1000 / kPhotos);
  return 0;
}
