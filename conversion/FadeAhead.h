#pragma once

#include <cstdint>
#include <functional>

#include "conversion/CrossFadeFrames.h"

namespace kestrio {

// Blends the steps of a fade ahead of the writer, on threads that the
// caller owns: the libraries start none. The conversion still drives the
// frames; it asks for a run's steps in order and writes each as it comes, so
// the file gets exactly the bytes it would get from blending them itself.
class FadeAhead {
 public:
  virtual ~FadeAhead() = default;

  // Whether handing over a run that blends `blendedSteps` steps pays
  // (step 0, the current image itself, needs no blend).
  virtual bool takes(std::int32_t blendedSteps) const = 0;
  // The steps firstStep to firstStep + count - 1 of stepCount of `frames`
  // are asked for next; `frames` stays put until end(). Frames whose next
  // rows are not in yet (CrossFadeFrames::readNext) start at step 0, and
  // writeNextWhile's work reads them.
  virtual void begin(CrossFadeFrames& frames, std::int32_t firstStep, std::int32_t count, std::int32_t stepCount) = 0;
  // The next step's first frames.blendedBytes() bytes, written to `out`,
  // which is the ahead's until it returns: its helpers may write them;
  // throws what its blend threw.
  virtual void writeNext(AviOutput& out) = 0;
  // The same, while the calling thread first runs `work`: no later step is
  // blended before it returns, so it may fill what they read (the next
  // image, while step 0 shows the current one alone).
  virtual void writeNextWhile(AviOutput& out, const std::function<void()>& work) = 0;
  // After it, nothing reads the frames of begin(); also after a failure.
  virtual void end() noexcept = 0;
};

}  // namespace kestrio
