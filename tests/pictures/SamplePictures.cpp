#include "tests/pictures/SamplePictures.h"

#include <cstdio>

#include "tests/pictures/JpegSegments.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/Processes.h"

namespace kestrio::testing {
namespace {

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void appendLittle(Bytes& to, std::uint32_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) to.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

// A binary PPM: gradients with a little noise, so that pictures are as large
// as photos of their size.
Bytes ppmPicture(int width, int height, std::uint32_t seed) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  std::uint32_t noise = seed * 2654435761U + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525U + 1013904223U;
      const int grain = static_cast<int>(noise >> 27);
      ppm.push_back(static_cast<std::uint8_t>(x * 255 / width + grain + static_cast<int>(seed) * 31));
      ppm.push_back(static_cast<std::uint8_t>(y * 255 / height + grain));
      ppm.push_back(static_cast<std::uint8_t>((x ^ y) + grain * 2));
    }
  }
  return ppm;
}

// An APP1 Exif segment: a little-endian TIFF header with an empty first
// directory and, with a thumbnail, a second directory that points at it.
Bytes exifSegment(const Bytes* thumbnail) {
  Bytes tiff = {'I', 'I', 42, 0};
  appendLittle(tiff, 8, 4);  // first directory
  appendLittle(tiff, 0, 2);  // no entries
  const std::uint32_t secondDirectory = 14;
  appendLittle(tiff, thumbnail != nullptr ? secondDirectory : 0, 4);
  if (thumbnail != nullptr) {
    const std::uint32_t thumbnailOffset = secondDirectory + 2 + 2 * 12 + 4;
    appendLittle(tiff, 2, 2);
    for (const auto& [tag, value] : {std::pair<std::uint32_t, std::uint32_t>{0x0201, thumbnailOffset},
                                     {0x0202, static_cast<std::uint32_t>(thumbnail->size())}}) {
      appendLittle(tiff, tag, 2);
      appendLittle(tiff, 4, 2);  // LONG
      appendLittle(tiff, 1, 4);  // one value
      appendLittle(tiff, value, 4);
    }
    appendLittle(tiff, 0, 4);  // no further directory
    append(tiff, *thumbnail);
  }
  Bytes body = {'E', 'x', 'i', 'f', 0, 0};
  append(body, tiff);
  return segment(jpeg::exifApplication, body);
}

// The picture with its JFIF segment replaced by an Exif one, as cameras write.
Bytes exifPicture(const Bytes& jfif, const Bytes* thumbnail) {
  if (jfif.size() < 6) return {};
  const std::size_t jfifEnd = 4 + ((static_cast<std::size_t>(jfif[4]) << 8) | jfif[5]);
  Bytes picture(jfif.begin(), jfif.begin() + 2);
  append(picture, exifSegment(thumbnail));
  picture.insert(picture.end(), jfif.begin() + static_cast<std::ptrdiff_t>(jfifEnd), jfif.end());
  return picture;
}

}  // namespace

std::optional<std::vector<SamplePicture>> makeSamplePictures(const std::string& scratchFolder, int width, int height) {
  const auto cjpeg = findProgram("cjpeg");
  if (!cjpeg) return std::nullopt;
  // cjpeg embeds the profile's bytes as they are.
  const std::string profile = scratchFolder + "/profile.icc";
  writeFileBytes(profile, Bytes(3000, 0x49));
  const auto encoded = [&](std::uint32_t seed, int pictureWidth, int pictureHeight, const std::string& options) {
    const std::string ppm = scratchFolder + "/sample.ppm";
    const std::string jpeg = scratchFolder + "/sample.jpg";
    writeFileBytes(ppm, ppmPicture(pictureWidth, pictureHeight, seed));
    const CommandResult result =
        runCommand(shellQuoted(*cjpeg) + " " + options + " -outfile " + shellQuoted(jpeg) + " " + shellQuoted(ppm));
    return result.exitStatus == 0 ? readFileBytes(jpeg) : Bytes{};
  };
  const Bytes thumbnail = encoded(7, 160, 120, "-quality 75");
  std::vector<SamplePicture> pictures = {
      {"baseline", encoded(1, width, height, "-quality 92")},
      {"progressive", encoded(2, width, height, "-progressive")},
      {"grey", encoded(3, width, height, "-grayscale")},
      {"icc", encoded(4, width, height, "-icc " + shellQuoted(profile))},
      {"exifOnly", exifPicture(encoded(5, width, height, ""), nullptr)},
      {"exifThumbnail", exifPicture(encoded(6, width, height, ""), &thumbnail)},
  };
  std::remove((scratchFolder + "/sample.ppm").c_str());
  std::remove((scratchFolder + "/sample.jpg").c_str());
  std::remove(profile.c_str());
  for (const SamplePicture& picture : pictures) {
    if (picture.bytes.size() < 100) return std::nullopt;
  }
  return pictures;
}

}  // namespace kestrio::testing
