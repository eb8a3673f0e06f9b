#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "photos/PhotoReader.h"
#include "tests/photos/PhotoSamples.h"
#include "tests/support/LittleEndianField.h"
#include "tests/support/SampleBmps.h"
#include "tests/support/ScratchFolder.h"

// Photos whose headers lie about their size, and photos cut short: each
// read ends with a reason, never a crash nor an image, and in memory that
// the lie does not set.
namespace kestrio::photos {
namespace {

using testing::fieldAt;

using Bytes = std::vector<std::uint8_t>;

// A grid past this many pixels is refused before anything is allocated.
constexpr std::uint64_t kSmallCap = 1'000'000;
// What a refused read may add to the process's peak memory.
constexpr long kBoundedKilobytes = 64 * 1024;

Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void putBigEndian(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}
void putLittleEndian(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t offsetOf(const Bytes& bytes, std::string_view pattern) {
  const auto found =
      std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end(),
                  [](std::uint8_t byte, char wanted) { return byte == static_cast<std::uint8_t>(wanted); });
  if (found == bytes.end()) throw std::runtime_error("no " + std::string(pattern) + " in the sample");
  return static_cast<std::size_t>(found - bytes.begin());
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The sizes each format's header declares, rewritten.
void jpegSize(Bytes& jpeg, std::uint32_t width, std::uint32_t height) {
  const std::size_t frame = offsetOf(jpeg, "\xFF\xC0");
  putBigEndian(jpeg, frame + 5, height, 2);
  putBigEndian(jpeg, frame + 7, width, 2);
}
void pngSize(Bytes& png, std::uint32_t width, std::uint32_t height) {
  putBigEndian(png, 16, width, 4);
  putBigEndian(png, 20, height, 4);
  putBigEndian(png, 29, crc32(png.data() + 12, 17), 4);  // over the chunk's type and data
}
void webpSize(Bytes& webp, std::uint32_t width, std::uint32_t height) {
  // A lossless bitstream: 14 bits of width - 1, then 14 of height - 1.
  const std::size_t header = offsetOf(webp, "VP8L") + 9;
  putLittleEndian(webp, header, (width - 1) | (height - 1) << 14 | (webp.at(header + 3) & 0xF0u) << 24, 4);
}
void heifSize(Bytes& heif, std::uint32_t width, std::uint32_t height) {
  const std::size_t property = offsetOf(heif, "ispe") + 8;  // past the version and flags
  putBigEndian(heif, property, width, 4);
  putBigEndian(heif, property + 4, height, 4);
}
void tiffSize(Bytes& tiff, std::uint32_t width, std::uint32_t height) {
  // A little-endian file; the width and length entries become LONG values.
  const std::size_t directory = fieldAt(tiff, 4);
  const std::size_t entries = fieldAt(tiff, directory, 2);
  for (std::size_t entry = directory + 2; entry < directory + 2 + 12 * entries; entry += 12) {
    const std::uint32_t tag = fieldAt(tiff, entry, 2);
    if (tag != 256 && tag != 257) continue;
    putLittleEndian(tiff, entry + 2, 4, 2);
    putLittleEndian(tiff, entry + 4, 1, 4);
    putLittleEndian(tiff, entry + 8, tag == 256 ? width : height, 4);
  }
}

struct HostileCase {
  std::string sample;   // made by make_photo_sample.py
  std::string decoder;  // as readablePhotoFormats names it
  std::function<void(Bytes&, std::uint32_t, std::uint32_t)> declareSize;
  std::uint32_t largest;  // the largest side the header can declare
};

void PrintTo(const HostileCase& hostileCase, std::ostream* out) { *out << hostileCase.sample; }

std::vector<HostileCase> hostileCases() {
  return {
      {"jpeg-orientation1", "JPEG", jpegSize, 0xFFFF},     {"png-orientation1", "PNG", pngSize, 0x7FFFFFFF},
      {"webp-orientation1", "WebP", webpSize, 0x4000},     {"heic-plain", "HEIC", heifSize, 0xFFFFFFFF},
      {"tiff-orientation1", "TIFF", tiffSize, 0xFFFFFFFF},
  };
}

class HostilePhoto : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    const std::vector<std::string> readable = readablePhotoFormats();
    if (std::find(readable.begin(), readable.end(), GetParam().decoder) == readable.end()) {
      GTEST_SKIP() << "this build reads no " << GetParam().decoder;
    }
    const testing::SampleResult made = testing::makePhotoSample(GetParam().sample, folder_.path(), {});
    if (!made.sample) GTEST_SKIP() << made.skipped;
    sample_ = fileBytes(made.sample->photo);
  }

  // Decodes `bytes` and requires a refusal with a reason, in bounded memory.
  static std::string refusal(const Bytes& bytes, const PhotoRequest& request) {
    const long before = peakKilobytes();
    const PhotoRead read = decodePhoto(bytes, request);
    EXPECT_EQ(read.outcome, PhotoOutcome::unreadable);
    EXPECT_FALSE(read.reason.empty());
    EXPECT_LT(peakKilobytes() - before, kBoundedKilobytes);
    return read.reason;
  }

  testing::ScratchFolder folder_;
  Bytes sample_;
};

TEST_P(HostilePhoto, ReadsTheSampleUntouched) { EXPECT_EQ(decodePhoto(sample_, {}).outcome, PhotoOutcome::decoded); }

TEST_P(HostilePhoto, RefusesADeclaredSizePastTheCapBeforeDecoding) {
  PhotoRequest request;
  request.pixelCap = kSmallCap;
  for (const std::uint32_t side : {std::uint32_t{1001}, std::uint32_t{16384}, GetParam().largest}) {
    SCOPED_TRACE(side);
    Bytes lying = sample_;
    GetParam().declareSize(lying, side, side);
    const std::string reason = refusal(lying, request);
    // libheif refuses the largest sides by its own limits, first.
    if (side <= 16384) {
      EXPECT_NE(reason.find("declared size"), std::string::npos) << reason;
    }
  }
  // The caller's cap is the one that counts: the sample itself is too large
  // for a smaller one.
  request.pixelCap = 96 * 64 - 1;
  EXPECT_NE(refusal(sample_, request).find("declared size"), std::string::npos);
}

TEST_P(HostilePhoto, RefusesAPhotoCutShort) {
  for (const std::size_t kept : {std::size_t{24}, sample_.size() / 2, sample_.size() * 9 / 10}) {
    SCOPED_TRACE(kept);
    refusal(Bytes(sample_.begin(), sample_.begin() + static_cast<std::ptrdiff_t>(kept)), {});
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostilePhoto, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return info.param.decoder; });

TEST(NotAPhoto, IsLeftToTheCaller) {
  for (const testing::SampleBmp& bmp : testing::sampleBmps()) {
    SCOPED_TRACE(bmp.name);
    const PhotoRead read = decodePhoto(bmp.bytes, {});
    EXPECT_EQ(read.outcome, PhotoOutcome::notAPhoto);
    EXPECT_EQ(read.format, PhotoFormat::none);
  }
  EXPECT_EQ(decodePhoto({}, {}).outcome, PhotoOutcome::notAPhoto);
  const PhotoRead missing = readPhoto("/nonexistent/photo.jpg", {});
  EXPECT_EQ(missing.outcome, PhotoOutcome::notAPhoto);
  EXPECT_NE(missing.reason.find("cannot be opened"), std::string::npos);
}

}  // namespace
}  // namespace kestrio::photos
