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

FramePlan FramePlan::holdAndFade(std::size_t images, std::int32_t holdFrames, std::int32_t fadeFrames) {
  return holdsAndFade(std::vector<std::int32_t>(images, holdFrames), fadeFrames);
}

FramePlan FramePlan::holdsAndFade(const std::vector<std::int32_t>& holdFrames, std::int32_t fadeFrames) {
  FramePlan plan;
  const std::size_t images = holdFrames.size();
  plan.runs_.reserve(2 * images);
  for (std::size_t image = 0; image < images; ++image) {
    plan.add({image, holdFrames[image], 0, 0});
    if (image + 1 < images && fadeFrames > 0) plan.add({image, fadeFrames, fadeFrames + 1, 1});
  }
  return plan;
}

}  // namespace kestrio
