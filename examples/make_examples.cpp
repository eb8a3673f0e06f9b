// Writes the bundled example: six small BMP images, one of each bit depth,
// and the list that names them.
#include <cstdio>
#include <string>

#include "tests/support/BmpFileWriter.h"

using kestrio::testing::BmpLayout;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

std::uint32_t rgb(int red, int green, int blue) {
  return static_cast<std::uint32_t>((red << 16) | (green << 8) | blue);
}

BmpLayout picture(std::uint16_t bitCount, const std::function<std::uint32_t(int, int)>& valueAt) {
  BmpLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.bitCount = bitCount;
  layout.rows = kestrio::testing::packRows(kWidth, kHeight, bitCount, valueAt);
  return layout;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  struct Example {
    const char* name;
    BmpLayout layout;
  };
  // 8 bits: a grey ramp palette, drawn as rings.
  BmpLayout rings = picture(8, [](int x, int y) {
    const int dx = x - kWidth / 2, dy = y - kHeight / 2;
    return static_cast<std::uint32_t>((dx * dx + dy * dy) / 16 % 256);
  });
  for (int i = 0; i < 256; ++i) {
    rings.palette.push_back({static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 64, 0});
  }
  // 4 bits: vertical bars in sixteen colours.
  BmpLayout bars = picture(4, [](int x, int) { return static_cast<std::uint32_t>(x * 16 / kWidth); });
  for (int i = 0; i < 16; ++i) {
    bars.palette.push_back({static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 17),
                            static_cast<std::uint8_t>(i * 8), 0});
  }
  // 1 bit: a checkerboard in two colours.
  BmpLayout checks = picture(1, [](int x, int y) { return static_cast<std::uint32_t>((x / 20 + y / 20) % 2); });
  checks.palette = {{40, 40, 200, 0}, {230, 230, 230, 0}};
  // 16 bits with 5-6-5 masks: a diagonal blend.
  BmpLayout diagonal = picture(16, [](int x, int y) {
    return static_cast<std::uint32_t>(((x * 31 / kWidth) << 11) | ((y * 63 / kHeight) << 5) | 16);
  });
  diagonal.compression = 3;
  diagonal.masks = std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F};

  const Example examples[] = {
      {"sunset-24bit.bmp", picture(24, [](int x, int y) { return rgb(255 - y, 100 + x / 2, y * 2); })},
      {"rings-8bit.bmp", rings},
      {"bars-4bit.bmp", bars},
      {"checks-1bit.bmp", checks},
      {"diagonal-16bit.bmp", diagonal},
      {"glow-32bit.bmp", picture(32, [](int x, int y) { return rgb((x * y) % 256, 255 - x, 128) | 0xFF000000u; })},
  };
  std::string list;
  for (const Example& example : examples) {
    kestrio::testing::writeFileBytes(folder + "/" + example.name, kestrio::testing::encodeBmp(example.layout));
    list += example.name;
    list += '\n';
  }
  std::FILE* file = std::fopen((folder + "/list.txt").c_str(), "wb");
  if (file == nullptr || std::fputs(list.c_str(), file) < 0 || std::fclose(file) != 0) {
    std::fprintf(stderr, "make_examples: cannot write %s/list.txt\n", folder.c_str());
    return 1;
  }
  return 0;
}
