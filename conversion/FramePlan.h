#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrio {

// How long an image is held still, and how long it then fades into the
// next, in frames.
struct HoldAndFade {
  std::int32_t holdFrames = 1;
  std::int32_t fadeFrames = 0;
};

// A run of frames: one image held still, or steps of the cross-fade from an
// image towards the next one.
struct FrameRun {
  std::size_t image = 0;  // the image shown, or the first of the pair
  std::int32_t frames = 1;
  std::int32_t stepCount = 0;  // 0: held still; else the fade's steps firstStep, firstStep + 1, ... of stepCount
  std::int32_t firstStep = 0;

  bool fades() const { return stepCount > 0; }
  bool operator==(const FrameRun&) const = default;
};

// Which image, or which pair and step, each frame of the video shows. The
// writer and the blend take it as it comes; only the plan says how long an
// image stays and how a fade is spaced.
class FramePlan {
 public:
  // The library's plan: with an in-between count n above 1, each image but
  // the last leads the steps 0 to n - 1 of n towards the next one (step 0 is
  // the image itself), and the last image is one frame; otherwise one frame
  // per image.
  static FramePlan withInBetweens(std::size_t images, std::int32_t inBetweenCount);

  // Every image held still for holdFrames, each but the last then fading
  // into the next over fadeFrames, with weights 1 / (fadeFrames + 1) up to
  // fadeFrames / (fadeFrames + 1): the image before and after a fade is
  // never repeated inside it.
  static FramePlan holdAndFade(std::size_t images, std::int32_t holdFrames, std::int32_t fadeFrames);
  // The same with each image's own hold and fade (a slideshow's timeline):
  // image i is held for times[i].holdFrames, then fades into image i + 1
  // over times[i].fadeFrames; the last image's fade is never shown.
  static FramePlan perImage(std::span<const HoldAndFade> times);

  const std::vector<FrameRun>& runs() const { return runs_; }
  // Counted in 64 bits: a plan may hold more frames than a file can.
  std::uint64_t frameCount() const { return frameCount_; }

 private:
  void add(const FrameRun& run);
  void addHoldAndFade(std::size_t image, bool last, HoldAndFade time);

  std::vector<FrameRun> runs_;
  std::uint64_t frameCount_ = 0;
};

}  // namespace kestrio
