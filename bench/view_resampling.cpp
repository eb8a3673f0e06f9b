// Resamples views of a photo-sized picture to a 1920 x 1080 frame on one
// thread, in the eight bands a frame is made in, with every set of passes
// this processor runs, and prints the milliseconds of processor time a
// frame takes (less disturbed by a busy machine than the clock on the
// wall), the last column the down pass alone.
//   view_resampling [FRAMES [PASSES]]   (default 20 frames, every set; or
//   only the set named PASSES, for a profile)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "cli/ViewResampler.h"

namespace {

using kestrio::FrameSize;
using namespace kestrio::cli;

constexpr FrameSize kOutput{1920, 1080};

struct Case {
  const char* name;
  FrameSize picture;
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
  const Case cases[] = {
      {"1.25 x the frame (6 taps)", {2400, 1350}},
      {"1.6 x (8 taps)", {3072, 1728}},
      {"2 x (10 taps)", {3840, 2160}},
  };
  std::vector<ResamplePasses> sets = passesThatRun();
  if (argc > 2) {
    std::erase_if(sets, [&](const ResamplePasses& passes) { return std::strcmp(passes.name, argv[2]) != 0; });
  }
  sets.push_back(
      {"down alone", sets.back().down,
       [](const std::int16_t*, std::size_t, const std::int32_t*, std::int32_t, const std::int16_t*, std::uint8_t*) {},
       nullptr});
  std::printf("%-28s", "ms a frame");
  for (const ResamplePasses& passes : sets) std::printf(" %24s", passes.name);
  std::printf("\n");
  for (const Case& c : cases) {
    std::vector<std::uint8_t> picture(3 * static_cast<std::size_t>(c.picture.width) * c.picture.height);
    unsigned noise = 2463534242u;
    for (std::uint8_t& byte : picture) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      byte = static_cast<std::uint8_t>(noise);
    }
    std::vector<std::uint8_t> frame(3 * static_cast<std::size_t>(kOutput.width) * kOutput.height);
    const std::size_t stride = 3 * static_cast<std::size_t>(kOutput.width);
    std::printf("%-28s", c.name);
    for (const ResamplePasses& passes : sets) {
      const std::clock_t begin = std::clock();
      for (int f = 0; f < frames; ++f) {
        // A view that moves by a fraction of a pixel each frame, as the
        // pan and zoom's do.
        const ViewRect view{0.37 * f, 0.21 * f, c.picture.width - 0.37 * f - 0.5, c.picture.height - 0.21 * f - 0.5};
        const ViewResampler resampler({picture.data(), c.picture}, view, kOutput, passes);
        for (int band = 0; band < 8; ++band) {
          resampler.resampleRows(kOutput.height * band / 8, kOutput.height * (band + 1) / 8, frame.data(), stride);
        }
      }
      std::printf(" %24.2f", 1000.0 * static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC / frames);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
