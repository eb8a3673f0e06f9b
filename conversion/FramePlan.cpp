#include "conversion/FramePlan.h"

namespace kestrio {

void FramePlan::add(const FrameRun& run) {
  if (run.frames <= 0) return;
  runs_.push_back(run);
  frameCount_ += static_cast<std::uint64_t>(run.frames);
}

FramePlan FramePlan::withInBetweens(std::size_t images, std::int32_t inBetweenCount) {
  FramePlan plan;
  plan.runs_.reserve(images);
  for (std::size_t image = 0; image < images; ++image) {
    if (inBetweenCount > 1 && image + 1 < images) {
      plan.add({image, inBetweenCount, inBetweenCount, 0});
    } else {
      plan.add({image, 1, 0, 0});
    }
  }
  return plan;
}

void FramePlan::addHoldAndFade(std::size_t image, bool last, HoldAndFade time) {
  add({image, time.holdFrames, 0, 0});
  if (!last && time.fadeFrames > 0) add({image, time.fadeFrames, time.fadeFrames + 1, 1});
}

FramePlan FramePlan::holdAndFade(std::size_t images, std::int32_t holdFrames, std::int32_t fadeFrames) {
  FramePlan plan;
  plan.runs_.reserve(2 * images);
  for (std::size_t image = 0; image < images; ++image) {
    plan.addHoldAndFade(image, image + 1 == images, {holdFrames, fadeFrames});
  }
  return plan;
}

FramePlan FramePlan::perImage(std::span<const HoldAndFade> times) {
  FramePlan plan;
  plan.runs_.reserve(2 * times.size());
  for (std::size_t image = 0; image < times.size(); ++image) {
    plan.addHoldAndFade(image, image + 1 == times.size(), times[image]);
  }
  return plan;
}

}  // namespace kestrio
