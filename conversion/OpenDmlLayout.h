#pragma once

#include <cstdint>
#include <optional>

#include "conversion/AviFileLayout.h"
#include "conversion/AviLayout.h"

namespace kestrio {

// An OpenDML file of equal frames: a first "RIFF AVI " segment and "RIFF AVIX"
// segments of at most 1 GiB, each a "movi" list of frames closed by its own
// "ix00" index, the header's "indx" pointing at every one of them and the
// first segment also carrying an "idx1" for readers of AVI 1.0. Every frame
// has the same size, so every offset is known before the first byte and the
// file goes out front to back. Sound, where the file has it, follows each
// frame in a chunk whose size its frame's number gives, with an "ix01" after
// each "ix00" and an "indx" of its own.
class OpenDmlLayout final : public AviFileLayout {
 public:
  // Nullopt when no layout fits: a frame too large for a segment, or more
  // segments than the first one has room to list.
  static std::optional<OpenDmlLayout> plan(const AviStreamParams& params,
                                           std::uint64_t segmentLimit = avi::kSegmentLimit);

  std::uint32_t segmentCount() const { return segmentCount_; }
  std::int32_t firstFrameOf(std::uint32_t segment) const;
  std::int32_t framesIn(std::uint32_t segment) const;
  std::uint64_t segmentOffset(std::uint32_t segment) const;  // of its "RIFF"
  std::uint64_t fileBytes() const override;

  // From "RIFF" to the first "movi" type code, every size already known.
  void writeHeaders(AviOutput& out) const override;
  // Before frame `frame`: the close of the segment before it and the opening
  // of a new one, where a segment ends there.
  void writeBeforeFrame(AviOutput& out, std::int32_t frame) const override;
  // The last segment's close.
  void writeEnd(AviOutput& out) const override;

 private:
  OpenDmlLayout(const AviStreamParams& params, std::int32_t firstFrames, std::int32_t laterFrames,
                std::uint32_t segments);

  std::uint32_t headerListSize() const;
  std::uint64_t segmentBytes(std::uint32_t segment) const;
  std::uint64_t moviTypeOffset(std::uint32_t segment) const;
  std::uint32_t standardIndexBytes(std::uint32_t segment) const;  // an "ix00" or "ix01" chunk, header included
  std::uint32_t streamCount() const;
  // The frames' chunks and the sound's that follow them, headers included.
  std::uint64_t chunksBytes(std::int32_t firstFrame, std::int32_t endFrame) const;
  std::uint64_t moviChunksBytes(std::uint32_t segment) const;
  void writeSuperIndex(AviOutput& out, std::uint32_t stream) const;
  void writeSegmentOpening(AviOutput& out, std::uint32_t segment) const;
  void writeSegmentClose(AviOutput& out, std::uint32_t segment) const;
  void writeStandardIndex(AviOutput& out, std::uint32_t segment, std::uint32_t stream) const;

  AviStreamParams params_;
  std::int32_t firstFrames_;  // in the "RIFF AVI " segment
  std::int32_t laterFrames_;  // in each "RIFF AVIX" segment but perhaps the last
  std::uint32_t segmentCount_;
};

}  // namespace kestrio
