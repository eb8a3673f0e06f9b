#include "tests/photos/PhotoSamples.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "tests/support/Processes.h"

namespace kestrio::testing {
namespace {

constexpr int kSkipped = 77;

std::string hexOf(photos::BackgroundColour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

SampleResult makePhotoSample(const std::string& name, const std::string& folder, const photos::PhotoRequest& request) {
  SampleResult result;
  const std::string profile = folder + "/wide-gamut.icc";
  std::string command = KESTRIO_PYTHON;
  for (const std::string& argument :
       {shellQuoted(PHOTO_SAMPLE_SCRIPT), shellQuoted(name), shellQuoted(folder), hexOf(request.background),
        shellQuoted(writeWideGamutProfile(profile) ? profile : "")}) {
    command.append(" ").append(argument);
  }
  if (request.frameWidth > 0) {
    command.append(" ").append(std::to_string(request.frameWidth)).append(" ");
    command.append(std::to_string(request.frameHeight))
        .append(request.fit == photos::PhotoFit::fill ? " fill" : " whole");
  }
  const CommandResult run = runCommand(command.append(" 2>&1"));
  if (run.exitStatus == kSkipped) {
    result.skipped = run.output;
    return result;
  }
  if (run.exitStatus != 0) throw std::runtime_error("make_photo_sample.py " + name + " failed: " + run.output);
  PhotoSample sample;
  sample.photo = folder + "/photo";
  sample.expected = readPpm(folder + "/expected.ppm");
  if (exists(folder + "/stored.ppm")) sample.stored = readPpm(folder + "/stored.ppm");
  result.sample = std::move(sample);
  return result;
}

RgbImage readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  RgbImage image;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();  // the one white space before the samples
  if (magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) {
    throw std::runtime_error(path + " is no 8-bit PPM");
  }
  image.bytes.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  if (!in) throw std::runtime_error(path + " ends early");
  return image;
}

RgbImage rgbOf(const photos::PhotoImage& photo) {
  RgbImage image{photo.width, photo.height, {}};
  image.bytes.reserve(static_cast<std::size_t>(photo.width) * photo.height * 3);
  for (std::int32_t y = photo.height - 1; y >= 0; --y) {
    const auto row = photo.row(y);
    for (std::size_t x = 0; x < row.size(); x += 3)
      image.bytes.insert(image.bytes.end(), {row[x + 2], row[x + 1], row[x]});
  }
  return image;
}

double meanDifference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return std::numeric_limits<double>::infinity();
  double sum = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) sum += std::abs(int{a.bytes[i]} - int{b.bytes[i]});
  return sum / static_cast<double>(a.bytes.size());
}

}  // namespace kestrio::testing
