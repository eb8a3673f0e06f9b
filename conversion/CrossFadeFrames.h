#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/BmpFault.h"
#include "conversion/AviWriter.h"
#include "conversion/ChannelBlend.h"
#include "conversion/CrossFadeKernels.h"
#include "conversion/ImageEntries.h"
#include "conversion/RowSource.h"

namespace kestrio {

// What one conversion keeps from run to run: the two images of the last
// run in frame layout, whichever row source they came from, so no pair pays
// for fresh memory and no image a later run shows is read or made again;
// and the kernel of each step.
class FadeBuffers {
 public:
  // Whether a buffer holds the entry's rows, so that it need not be read again.
  bool holds(const std::string& entry) const { return currentHeld_.is(entry) || nextHeld_.is(entry); }

 private:
  friend class CrossFadeFrames;
  // An entry that a buffer holds in its own frame layout, with its size as
  // its rows gave it and the reader's verdict on it.
  struct Held {
    bool held = false;
    std::string entry;
    FrameSize size;
    BmpReport report;
    bool is(const std::string& name) const { return held && entry == name; }
  };
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> next_;
  Held currentHeld_;  // an image held still, or the current image of the last pair
  Held nextHeld_;     // the last pair's next image, where its rows are its own
  StepKernels kernels_;
};

// The frames that lead from one entry to the next, written straight into
// frame chunks: byte for byte the frame chunks of what the cross-fade makes
// of the two images, pixel by pixel. Each image's rows are read once, from its
// row source, into the frame's own layout (blue, green, red, bottom row
// first, rows padded) and only as far as the frame shows them: the current
// image's covered rows and columns, and of the next image the rows and
// columns that crossFade's edge rule takes for them. Each step then blends
// the two buffers byte by byte.
class CrossFadeFrames {
 public:
  // The next image's rows are read at once, or later by readNext(), before
  // any step but step 0 is blended or written.
  enum class NextRows { now, later };
  CrossFadeFrames(ImageEntries& entries, std::size_t current, std::size_t next, const AviStreamParams& params,
                  FadeBuffers& buffers, NextRows when = NextRows::now);
  // One entry held still: only its step 0, the frame of the entry itself,
  // read into the buffers once for all of its frames and for a pair that
  // starts with it.
  CrossFadeFrames(ImageEntries& entries, std::size_t held, const AviStreamParams& params, FadeBuffers& buffers);

  // Reads the next image's rows where the constructor left them for later;
  // step 0, the current image, may meanwhile be blended on other threads.
  void readNext(ImageEntries& entries);
  bool nextRowsIn() const { return nextRowsIn_; }

  // Set when the system failed a read of either image: the frames are then
  // not the images', and the conversion must stop rather than write them.
  BmpFault fault() const { return fault_; }

  // Frame `step` of `stepCount` as one chunk; step 0 is the current image.
  void writeFrame(AviOutput& out, std::int32_t step, std::int32_t stepCount);

  // For blending away from the writer: chooses every step's kernel once,
  // after which blendInto may run on several threads at a time.
  void prepareSteps(std::int32_t stepCount);
  // Bytes `from` to `from + count` of the first blendedBytes() data bytes
  // of frame `step` of `stepCount`, the step's table (where its kernel
  // takes one) from `table`.
  void blendInto(std::int32_t step, std::int32_t stepCount, std::size_t from, std::size_t count, std::uint8_t* to,
                 StepTable& table) const;
  std::size_t blendedBytes() const { return coveredBytes_; }
  // Step 0's blendedBytes(), which need no blend: the current image itself.
  const std::uint8_t* currentBytes() const { return buffers_.current_.data(); }
  // The chunk whose first data bytes blendInto gave.
  void writeBlendedFrame(AviOutput& out, const std::uint8_t* blended) const {
    writeChunkAround(out, [&] { out.write(blended, coveredBytes_); });
  }
  // The chunk whose first blendedBytes() data bytes `writeBlended` puts
  // into `out` itself.
  template <typename WriteBlended>
  void writeChunkAround(AviOutput& out, WriteBlended writeBlended) const {
    writeFrameChunkHeader(out, params_);
    writeBlended();
    out.writeZeros(rowBytes_ * static_cast<std::size_t>(params_.frameHeight - coveredRows_));
  }
  // The frame of an entry held still, or step 0 of a pair.
  void writeHeldFrame(AviOutput& out) const { writeBlendedFrame(out, currentBytes()); }

 private:
  // The entry's own rows into the current buffer, unless a buffer holds them.
  FrameSize takeOwnRows(ImageEntries& entries, std::size_t entry);
  FrameSize readOwnRows(RowSource& rows, std::vector<std::uint8_t>& buffer);
  // Returns the next image's size as its rows gave it.
  FrameSize readSampledRows(RowSource& rows, FrameSize current, std::vector<std::uint8_t>& buffer);
  void noteFault(BmpFault fault) {
    if (fault_ == BmpFault::none) fault_ = fault;
  }
  BlendKernel kernelOf(std::int32_t step, std::int32_t stepCount) const;
  void blendRange(std::int32_t step, std::int32_t stepCount, BlendKernel kernel, const std::uint8_t* table,
                  std::size_t from, std::size_t count, std::uint8_t* to) const;

  AviStreamParams params_;
  FadeBuffers& buffers_;
  std::size_t next_ = 0;
  bool nextRowsIn_ = false;
  FrameSize currentSize_;
  std::size_t rowBytes_;
  std::int32_t coveredRows_ = 1;
  std::int32_t coveredColumns_ = 1;
  std::size_t coveredBytes_ = 0;  // whole frame rows, padding included
  const std::vector<BlendKernel>* preparedKernels_ = nullptr;
  std::int32_t preparedStepCount_ = 0;
  BmpFault fault_ = BmpFault::none;
};

}  // namespace kestrio
