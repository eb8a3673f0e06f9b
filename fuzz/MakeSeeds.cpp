// Writes the seed corpora of the fuzz targets from the project's own sample
// files: make_fuzz_seeds FOLDER fills FOLDER/bmp_reader, FOLDER/conversion,
// FOLDER/extraction, FOLDER/jpeg_walker, FOLDER/compound_file,
// FOLDER/picture_records and the folders of the tools' own pieces:
// FOLDER/arguments, FOLDER/frame_plan, FOLDER/opendml_layout and
// FOLDER/image_fit.
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "extract/BlockSize.h"
#include "tests/containers/CompoundFileBuilder.h"
#include "tests/pictures/JpegSegments.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/SampleBmps.h"

namespace {

using kestrio::testing::Bytes;
using kestrio::testing::joined;
using kestrio::testing::marker;
using kestrio::testing::segment;
namespace jpeg = kestrio::jpeg;

Bytes text(std::string_view s) { return kestrio::testing::bytesOf(s); }

// The conversion target's input: rate, in-between count, the list, then
// the images "0", "1", ... each after a separator.
Bytes conversionInput(std::uint8_t rate, std::uint8_t inBetween, const std::string& list,
                      const std::vector<Bytes>& images) {
  Bytes out{rate, inBetween};
  const Bytes listBytes = text(list);
  out.insert(out.end(), listBytes.begin(), listBytes.end());
  for (const Bytes& image : images) {
    out.insert(out.end(), {'@', '@', '@', '@'});
    out.insert(out.end(), image.begin(), image.end());
  }
  return out;
}

// The extraction target's input: a filler count and value, then the bytes.
Bytes extractionInput(std::uint16_t fillerCount, std::uint8_t filler, const Bytes& bytes) {
  Bytes out{static_cast<std::uint8_t>(fillerCount), static_cast<std::uint8_t>(fillerCount >> 8), filler};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A JFIF header, a little data and the end of image.
Bytes jfifPicture(std::uint8_t fill) {
  return joined({kestrio::testing::jfifHeader(), Bytes(24, fill), marker(jpeg::endOfImage)});
}

// The segments of a small baseline JPEG, coded data with a stuffed byte and a
// restart marker, and its end; `opening` goes right after the start.
Bytes markerPicture(const Bytes& opening) {
  return joined({marker(jpeg::startOfImage),
                 opening,
                 segment(jpeg::quantisationTables, Bytes(65, 1)),
                 segment(jpeg::baselineFrame, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}),
                 segment(jpeg::huffmanTables, Bytes(20, 2)),
                 segment(jpeg::startOfScan, {1, 1, 0, 0, 63, 0}),
                 {0x12},
                 marker(jpeg::stuffedZero),
                 {0x34},
                 marker(jpeg::firstRestart),
                 {0x56},
                 marker(jpeg::endOfImage)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  auto put = [&root](const char* kind, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root / kind);
    kestrio::testing::writeFileBytes((root / kind / name).string(), bytes);
  };

  const std::vector<kestrio::testing::SampleBmp> samples = kestrio::testing::sampleBmps();
  std::vector<Bytes> images;
  for (const auto& sample : samples) {
    put("bmp_reader", sample.name + ".bmp", sample.bytes);
    images.push_back(sample.bytes);
  }

  for (std::size_t k = 0; k + 3 < images.size(); k += 2) {
    const std::vector<Bytes> four(images.begin() + static_cast<std::ptrdiff_t>(k),
                                  images.begin() + static_cast<std::ptrdiff_t>(k + 4));
    put("conversion", "fading-" + std::to_string(k), conversionInput(25, 3, "0\n1\n2\n3\n", four));
  }
  put("conversion", "crlf-and-repeats", conversionInput(100, 0, "1\r\n0\r\n1\r\n\r\n", {images[0], images[7]}));
  put("conversion", "unreadable-entries", conversionInput(7, 2, "/dev/null\nd\nmissing\n0\n\n", {images[5]}));
  put("conversion", "refused-rate", conversionInput(0, 1, "0\n", {images[1]}));
  put("conversion", "empty-list", conversionInput(25, 0, "", {}));

  const Bytes two = joined({jfifPicture(0x11), text("between"), jfifPicture(0x22)});
  put("extraction", "two-pictures", extractionInput(0, 0, two));
  put("extraction", "across-a-block-boundary",
      extractionInput(static_cast<std::uint16_t>(kestrio::kBlockSize - 8), 0xFF, two));
  put("extraction", "signature-at-the-start", extractionInput(0, 0, text(std::string("JFIF\0tail", 9))));
  put("extraction", "broken-partial-match", extractionInput(4090, 'J', text(std::string("JJFIF\0JFIJFIF\0", 14))));
  put("extraction", "no-picture", extractionInput(5000, 'F', text("nothing here")));

  const Bytes plain = markerPicture({});
  const Bytes exif = markerPicture(segment(jpeg::exifApplication, joined({text(std::string("Exif\0\0", 6)), plain})));
  put("jpeg_walker", "exif-with-thumbnail", joined({text("before"), exif, text("after")}));
  put("jpeg_walker", "two-then-cut-short", joined({plain, two, Bytes(exif.begin(), exif.end() - 5)}));

  namespace cfb = kestrio::testing;
  const Bytes stream = joined({Bytes(2000, 0x20), exif, Bytes(2000, 0x20)});
  put("compound_file", "streams-taking-turns",
      cfb::compoundFile({{"Pictures", stream}, {"\x05Other", stream}}, cfb::SectorOrder::interleaved));
  std::vector<cfb::DirectoryEntry> storages = {{"Root Entry", true, {}, cfb::kNoEntry, cfb::kNoEntry, 1}};
  for (std::uint32_t entry = 1; entry < 8; ++entry)
    storages.push_back({"s", true, {}, cfb::kNoEntry, cfb::kNoEntry, entry + 1});
  storages.push_back({"Pictures", false, stream});
  storages[3].left = 1;  // a link back: the directory loops
  put("compound_file", "nested-storages-with-a-loop", cfb::compoundFile(storages, cfb::SectorOrder::backwards));

  // A DIB BLIP and a stored EMF BLIP, loose and in a workbook's drawing
  // group cut by a CONTINUE record.
  const auto little = [](std::uint32_t value, int count) {
    Bytes bytes;
    for (int index = 0; index < count; ++index) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    return bytes;
  };
  const Bytes dib =
      joined({little(40, 4), little(2, 4), little(2, 4), little(1, 2), little(24, 2), Bytes(24, 0), Bytes(16, 0x7F)});
  const Bytes dibBlip = joined({little(0x7A80, 2), little(0xF01F, 2), little(17 + 56, 4), Bytes(17, 0xAB), dib});
  const Bytes emf = joined({little(1, 4), little(88, 4), Bytes(8, 0), little(99, 4), little(49, 4), Bytes(16, 0),
                            little(0x464D4520, 4), Bytes(44, 0), little(14, 4), little(20, 4), Bytes(12, 0)});
  const Bytes emfBlip = joined({little(0x3D40, 2),
                                little(0xF01A, 2),
                                little(16 + 34 + 108, 4),
                                Bytes(16, 0xCD),
                                little(108, 4),
                                Bytes(24, 0),
                                little(108, 4),
                                {0xFE, 0xFE},
                                emf});
  put("picture_records", "two-blips", joined({text("head"), dibBlip, emfBlip, text("tail")}));
  const auto record = [&](std::uint16_t type, const Bytes& bytes) {
    return joined({little(type, 2), little(static_cast<std::uint32_t>(bytes.size()), 2), bytes});
  };
  put("picture_records", "workbook",
      joined({record(0x0809, Bytes(16, 0)), record(0x00EB, Bytes(dibBlip.begin(), dibBlip.begin() + 30)),
              record(0x003C, Bytes(dibBlip.begin() + 30, dibBlip.end())), record(0x000A, {})}));
  // Arguments: a rate of 25.00 in four bytes, then the text; among them
  // holds whose count of frames once wrapped.
  const Bytes rate25{0xC4, 0x09, 0, 0};
  for (const auto& [name, argument] : {std::pair{"rate", "29.97"},
                                       {"point-first", ".5"},
                                       {"hold", "2000000000"},
                                       {"wrapping-hold", "1844674408"},
                                       {"thousandths", "1.125"},
                                       {"size", "1920x1080"}}) {
    put("arguments", name, joined({rate25, text(argument)}));
  }
  // Frame plans: images (16 bits), then two counts of 32 bits.
  put("frame_plan", "hold-and-fade", {4, 0, 100, 0, 0, 0, 25, 0, 0, 0});
  put("frame_plan", "largest-hold", {0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F});
  put("frame_plan", "in-betweens", {3, 0, 10, 0, 0, 0, 0, 0, 0, 0});
  // OpenDML layouts: width, height, frames and segment limit (16 bits each), rate.
  put("opendml_layout", "one-segment", {2, 2, 5, 0, 0x00, 0x0F, 0xC4, 0x09});
  put("opendml_layout", "many-segments", {3, 1, 0xD0, 0x07, 0x00, 0x07, 0xC4, 0x09});
  put("opendml_layout", "large-frames", {15, 15, 6, 0, 0x70, 0x05, 0x01, 0x00});
  // Fits: the frame (each side less one, modulo 64), then a BMP, among them
  // headers declaring 2^27 x 1 and 32768 x 32768 pixels, which the target
  // skips as too slow but whose mutations it explores.
  for (std::size_t k = 0; k < samples.size(); k += 3) {
    put("image_fit", samples[k].name, joined({{63, 35}, samples[k].bytes}));
  }
  for (const auto& [name, width, height] : {std::tuple{"wide-declared", 1 << 27, 1}, {"huge-declared", 32768, 32768}}) {
    Bytes bmp = samples[0].bytes;
    for (int i = 0; i < 4; ++i) {
      bmp[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
      bmp[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    put("image_fit", name, joined({{63, 63}, bmp}));
  }
  return 0;
}
