#include "tests/support/SampleBmps.h"

#include "tests/support/BmpFileWriter.h"

namespace kestrio::testing {
namespace {

BmpLayout picture(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  BmpLayout layout(width, height, bitCount);
  const std::uint32_t levels = bitCount <= 8 ? (1u << bitCount) : 0;
  layout.rows = packRows(width, height, bitCount, [=](std::int32_t x, std::int32_t y) -> std::uint32_t {
    const auto n = static_cast<std::uint32_t>(7 * x + 13 * y + 1);
    if (levels != 0) return n % levels;
    if (bitCount == 16) return n * 0x1357u;
    return 0x11000000u * (n % 3) | n * 0x2468ACu;
  });
  return layout;
}

BmpLayout withGreyPalette(BmpLayout layout, std::size_t entries) {
  for (std::size_t i = 0; i < entries; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / (entries > 1 ? entries - 1 : 1));
    layout.palette.push_back({level, static_cast<std::uint8_t>(255 - level), level, 0});
  }
  return layout;
}

}  // namespace

std::vector<SampleBmp> sampleBmps() {
  std::vector<SampleBmp> samples;
  auto add = [&samples](std::string name, const BmpLayout& layout) {
    samples.push_back({std::move(name), encodeBmp(layout)});
  };
  add("1bit", withGreyPalette(picture(11, 3, 1), 2));
  add("4bit", withGreyPalette(picture(5, 3, 4), 16));
  add("4bit-short-palette", withGreyPalette(picture(5, 3, 4), 3));
  add("8bit", withGreyPalette(picture(3, 3, 8), 256));
  add("8bit-short-palette", withGreyPalette(picture(3, 3, 8), 5));
  add("16bit-555", picture(3, 3, 16));
  add("16bit-565", withMasks(picture(3, 3, 16), 0xF800, 0x07E0, 0x001F));
  add("24bit", picture(3, 3, 24));
  add("32bit", picture(3, 2, 32));
  BmpLayout longHeader = withGreyPalette(picture(5, 2, 8), 4);
  longHeader.infoSize = 124;
  add("8bit-v5-header", longHeader);
  return samples;
}

}  // namespace kestrio::testing
