#pragma once

#include <cstdint>

#include "conversion/AviWriter.h"

namespace kestrio {

// Where the frames of a file go and what surrounds them, every size known
// before the first byte: the conversion writes the headers, then each frame
// after writeBeforeFrame, then writeEnd, whichever layout the file has.
class AviFileLayout {
 public:
  virtual ~AviFileLayout() = default;

  // From "RIFF" to the first frame chunk.
  virtual void writeHeaders(AviOutput& out) const = 0;
  // What comes between the frames before `frame` and frame `frame` itself.
  virtual void writeBeforeFrame(AviOutput& out, std::int32_t frame) const = 0;
  // What follows the last frame: the indexes.
  virtual void writeEnd(AviOutput& out) const = 0;
  virtual std::uint64_t fileBytes() const = 0;
};

// AVI 1.0: one "RIFF AVI " chunk, the frames in one "movi" list, an "idx1".
class Avi1Layout final : public AviFileLayout {
 public:
  explicit Avi1Layout(const AviStreamParams& params) : params_(params) {}

  void writeHeaders(AviOutput& out) const override { writeAviHeaders(out, params_); }
  void writeBeforeFrame(AviOutput&, std::int32_t) const override {}
  void writeEnd(AviOutput& out) const override { writeAviIndex(out, params_); }
  std::uint64_t fileBytes() const override { return computeRiffSize(params_) + avi::kChunkHeaderBytes; }

 private:
  AviStreamParams params_;
};

}  // namespace kestrio
