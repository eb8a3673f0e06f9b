// Bytes become an image count and the counts of frames that hold and fade,
// or of in-between frames, as the tools pass them on. Either plan must count
// every frame it holds without wrapping, and hold every image in order, each
// fade stepping from one image to the next and within its steps.
#include <cstdint>
#include <cstring>

#include "conversion/FramePlan.h"
#include "fuzz/FuzzSupport.h"

using kestrio::FramePlan;
using kestrio::fuzzing::require;

namespace {

// More images than this only make each run slower, not the plan different.
constexpr std::size_t kMostImages = 256;

void checkRuns(const FramePlan& plan, std::size_t images, std::uint64_t expectedFrames) {
  std::uint64_t frames = 0;
  std::size_t nextImage = 0;
  for (const kestrio::FrameRun& run : plan.runs()) {
    require(run.frames > 0, "every run shows a frame");
    require(run.image < images, "every run shows an image of the list");
    frames += static_cast<unsigned>(run.frames);
    if (!run.fades()) {
      require(run.image == nextImage, "each image is held once, in order");
      ++nextImage;
      continue;
    }
    require(run.image + 1 < images, "a fade leads to a next image");
    require(run.firstStep >= 0 && std::int64_t{run.firstStep} + run.frames <= run.stepCount,
            "a fade stays within its steps");
  }
  require(nextImage == images, "every image is shown");
  require(frames == plan.frameCount(), "the count is the sum of the runs");
  require(frames == expectedFrames, "the count is every frame of the plan");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  std::uint16_t imageField;
  std::int32_t first, second;
  std::memcpy(&imageField, data, 2);
  std::memcpy(&first, data + 2, 4);
  std::memcpy(&second, data + 6, 4);
  const std::size_t images = imageField % (kMostImages + 1);
  // 256 images of 2^31 frames and fades: 2^40 at most, which 64 bits hold.
  const auto wide = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };

  const FramePlan steps = FramePlan::withInBetweens(images, first);
  const bool fades = first > 1 && images > 1;
  // Step 0 of a fade is the image itself: each image but the last is shown
  // as the fade's first frame, so it counts as held.
  std::size_t held = 0;
  for (const kestrio::FrameRun& run : steps.runs()) held += run.fades() ? run.firstStep == 0 : 1;
  require(held == images, "every image is shown, as itself or a fade's first step");
  require(steps.frameCount() == (fades ? wide(images - 1) * wide(first) + 1 : wide(images)),
          "the in-between plan counts every frame");

  const std::int32_t hold = first, fade = second;
  // The tools hold every image a frame at least, and refuse a count of
  // frames that no video holds before it reaches a plan.
  if ((hold <= 0 && images > 0) || hold == INT32_MAX || fade == INT32_MAX) return 0;
  const FramePlan slideshow = FramePlan::holdAndFade(images, hold, fade);
  const std::uint64_t expected =
      images == 0 ? 0 : wide(images) * wide(hold) + (fade > 0 ? wide(images - 1) * wide(fade) : 0);
  checkRuns(slideshow, images, expected);
  return 0;
}
