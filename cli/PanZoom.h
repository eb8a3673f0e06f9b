#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "bitmap/FrameSize.h"
#include "cli/BandedWork.h"
#include "cli/FrameThreads.h"
#include "cli/ViewResampler.h"
#include "conversion/MovingView.h"
#include "conversion/RowSource.h"

namespace kestrio::cli {

// Where a whole photo sits in a frame when fitted: the size that fits,
// keeping its aspect ratio, centred, as --fit places it.
struct FittedArea {
  FrameSize size;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
};
FittedArea fittedArea(FrameSize photo, FrameSize frame);

// The view of photo number `photo` (its place in the list) at `progress`,
// 0 to 1 of its time on screen, in the photo's pixels: from the whole photo
// to one `zoom` times closer around a point that its place chooses, or
// back for every second photo. The zoom grows by the same factor every
// frame, and no side of the view ever turns back.
ViewRect panZoomView(FrameSize photo, double zoom, std::size_t photoNumber, double progress);

// The least size a photo may be reduced to and still give its closest
// view a pixel for every frame pixel.
FrameSize panZoomCover(FrameSize photo, FrameSize frame, double zoom);

// A photo as it was read for its pan and zoom: its pixels, averaged down by
// a whole factor, and its own size.
struct PanZoomPicture {
  MadeImage pixels;
  FrameSize photo;
  std::int32_t reduction = 1;
  bool readable = true;              // else the white pixel, held still as anywhere
  std::uint8_t bars[3] = {0, 0, 0};  // blue, green, red beside the fitted area
};

// A photo's frames while it pans and zooms, each view resampled from the
// photo's pixels with the Catmull-Rom filter, from a copy no larger than
// the closest view needs. Frames are asked for in order, so helpers make
// the next ones, in bands of rows, while the last is written; the writing
// thread makes what is left of the frame it waits for.
class PanZoomView final : public MovingView {
 public:
  PanZoomView(PanZoomPicture picture, FrameSize frame, double zoom, std::size_t photo, FrameThreads& threads);
  // Waits for the bands that helpers have begun.
  ~PanZoomView() override;
  PanZoomView(const PanZoomView&) = delete;
  PanZoomView& operator=(const PanZoomView&) = delete;

  BmpFault fault() const override { return picture_.pixels.fault; }
  void render(std::int32_t position, std::int32_t count, MadeImage& into) override;

 private:
  // A frame made ahead, band by band by whichever thread takes a band
  // first.
  struct Ahead {
    static constexpr std::int32_t kBands = 8;
    std::int32_t position = 0;
    MadeImage image;
    std::optional<ViewResampler> resampler;
    std::shared_ptr<BandedWork> work;
  };

  // The frame at `position` but its fitted area, and its area's resampler.
  ViewResampler prepare(std::int32_t position, std::int32_t count, MadeImage& into) const;
  std::uint8_t* areaOrigin(MadeImage& frame) const;
  // The frame at `position`, made on this thread alone.
  void renderHere(std::int32_t position, std::int32_t count, MadeImage& into) const;
  // The picture shrunk once to what the closest view needs, where it is
  // larger: each frame's filter then takes fewer of its pixels.
  void shrinkToCover();
  // Everything of the frame but the fitted area, in the bars' colour: a
  // buffer may come from any earlier frame.
  void paintBars(std::uint8_t* frame, std::size_t stride) const;
  // Hands the frames after `position` to the helpers, a few ahead.
  void handAhead(std::int32_t position, std::int32_t count);

  PanZoomPicture picture_;
  FrameSize frame_;
  FittedArea area_;
  double zoom_;
  std::size_t photo_;
  FrameThreads& threads_;
  double acrossUnit_;  // picture pixels to a photo pixel, across and up
  double upUnit_;
  std::deque<std::unique_ptr<Ahead>> ahead_;  // the writing thread's alone
  std::vector<MadeImage> spare_;              // buffers of frames written, for the next ones
};

}  // namespace kestrio::cli
