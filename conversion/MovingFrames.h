#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/CrossFadeKernels.h"
#include "conversion/FramePlan.h"
#include "conversion/ImageEntries.h"
#include "conversion/MovingView.h"
#include "conversion/RowSource.h"

namespace kestrio {

// The frames of a plan whose images move: every frame of a run is a row
// source of its own, the image's view at that frame, and a fade blends the
// two images' views at that frame as the cross-fade blends two pictures.
// Keeps the views of the two images a run shows, no more.
class MovingFrames {
 public:
  MovingFrames(ImageEntries& entries, const FramePlan& plan, ViewMaker maker, FrameSize frame);

  // The rows of frame `i` of the run; valid until the next call.
  RowSource& frameRows(const FrameRun& run, std::int32_t i);
  // After the run's last frame, so the next run goes on where it ended.
  void endRun(const FrameRun& run);
  // Set when the system failed a read of an image a frame shows.
  BmpFault fault() const { return fault_; }

 private:
  struct Shown {
    std::size_t entry;
    std::unique_ptr<MovingView> view;
  };
  MovingView& viewOf(std::size_t entry);
  void render(std::size_t entry, std::int32_t position, MadeImage& into);

  ImageEntries& entries_;
  ViewMaker maker_;
  FrameSize frame_;
  std::vector<std::int32_t> onScreen_;  // per image: the frames it is shown in
  std::vector<std::int32_t> shown_;     // per image: of those, the frames written
  std::vector<Shown> views_;
  MadeImage current_, next_, blended_;
  std::optional<MadeImageRows> rows_;
  StepKernels kernels_;
  BmpFault fault_ = BmpFault::none;
};

}  // namespace kestrio
