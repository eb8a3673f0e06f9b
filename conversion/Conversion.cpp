#include "conversion/Conversion.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "bitmap/BmpRowReader.h"
#include "conversion/CrossFadeFrames.h"
#include "conversion/FramePlan.h"
#include "conversion/ImageList.h"
#include "conversion/OpenDmlLayout.h"
#include "conversion/StreamedFrame.h"
#include "platform/FileHandles.h"
#include "platform/FileIdentity.h"
#include "platform/StreamIo.h"
#include "platform/WideText.h"

namespace kestrio {
namespace {

ConversionResult resultOf(BmpFault fault) {
  return fault == BmpFault::outOfMemory ? ConversionResult::outOfMemory : ConversionResult::systemFailure;
}

// The frames of one run of a fade, each between beginFrame() and
// endFrame(), blended here or ahead by the caller's helpers.
template <typename BeginFrame, typename EndFrame>
void writeFadeRun(AviOutput& out, CrossFadeFrames& frames, const FrameRun& run, FadeAhead* ahead,
                  const BeginFrame& beginFrame, const EndFrame& endFrame) {
  const std::int32_t blended = run.firstStep == 0 ? run.frames - 1 : run.frames;  // step 0 needs no blend
  if (ahead == nullptr || !ahead->takes(blended)) {
    for (std::int32_t i = 0; i < run.frames && !out.failed(); ++i) {
      beginFrame();
      frames.writeFrame(out, run.firstStep + i, run.stepCount);
      endFrame();
    }
    return;
  }
  struct Ending {
    FadeAhead& ahead;
    ~Ending() { ahead.end(); }
  } ending{*ahead};
  ahead->begin(frames, run.firstStep, run.frames, run.stepCount);
  for (std::int32_t i = 0; i < run.frames && !out.failed(); ++i) {
    const std::uint8_t* blendedFrame = ahead->next();
    beginFrame();
    frames.writeBlendedFrame(out, blendedFrame);
    endFrame();
  }
}

// Headers, every frame of the plan, and the index. Stops at the first failed
// write, which the caller learns from out.failed(), or at the first image
// that the system failed to read, which it returns.
BmpFault writeAllFrames(ImageEntries& entries, const FramePlan& plan, const ConversionRequest& request,
                        const AviStreamParams& params, const AviFileLayout& layout, AviOutput& out) {
  layout.writeHeaders(out);
  BmpFault fault = BmpFault::none;
  std::int32_t written = 0;
  const auto beginFrame = [&] { layout.writeBeforeFrame(out, written); };
  const auto endFrame = [&] {
    ++written;
    if (request.progress) request.progress(written, params);
  };
  // Every image of a run goes through the two frame-layout buffers, kept
  // from run to run: read from its BMP file, or made by the caller.
  FadeBuffers fadeBuffers;
  // An image that the caller made and a later run shows too: the last
  // pair's next image, or an image held before it fades.
  std::optional<BitmapImage> carried;
  std::size_t carriedImage = 0;
  const auto made = [&](std::size_t image) {
    if (carried && carriedImage == image) {
      BitmapImage reused = std::move(*carried);
      carried.reset();
      return reused;
    }
    BmpRowReader reader = entries.open(image);
    return request.loadImage(reader, FrameSize{params.frameWidth, params.frameHeight}, fault);
  };
  const auto& runs = plan.runs();
  for (std::size_t r = 0; r < runs.size() && !out.failed() && fault == BmpFault::none; ++r) {
    const FrameRun& run = runs[r];
    if (request.loadImage) {
      BitmapImage current = made(run.image);
      if (fault != BmpFault::none) break;
      if (run.fades()) {
        BitmapImage next = made(run.image + 1);
        if (fault != BmpFault::none) break;
        CrossFadeFrames frames(current, next, params, fadeBuffers);
        writeFadeRun(out, frames, run, request.fadeAhead, beginFrame, endFrame);
        carried = std::move(next);
        carriedImage = run.image + 1;
      } else {
        for (std::int32_t i = 0; i < run.frames && !out.failed(); ++i) {
          beginFrame();
          writeFrameChunk(out, current, params);
          endFrame();
        }
        carried = std::move(current);
        carriedImage = run.image;
      }
      continue;
    }
    if (run.fades()) {
      CrossFadeFrames frames(entries, run.image, run.image + 1, params, fadeBuffers);
      fault = frames.fault();
      if (fault != BmpFault::none) break;
      writeFadeRun(out, frames, run, request.fadeAhead, beginFrame, endFrame);
      continue;
    }
    const bool neededAgain = r + 1 < runs.size() && runs[r + 1].image == run.image;
    if (run.frames == 1 && !neededAgain && !fadeBuffers.holds(entries.name(run.image))) {
      // A frame of its own needs no picture in memory.
      BmpRowReader reader = entries.open(run.image);
      beginFrame();
      fault = writeFrameChunkFromBmp(out, reader, params);
      endFrame();
      continue;
    }
    // Held still: read once, and carried into the fade that follows; or
    // already in memory from the fade before.
    const CrossFadeFrames held(entries, run.image, params, fadeBuffers);
    fault = held.fault();
    if (fault != BmpFault::none) break;
    for (std::int32_t i = 0; i < run.frames && !out.failed(); ++i) {
      beginFrame();
      held.writeHeldFrame(out);
      endFrame();
    }
  }
  if (out.failed() || fault != BmpFault::none) return fault;
  layout.writeEnd(out);
  return fault;
}

// AVI 1.0 up to its size limit; past it, where the caller asks, OpenDML as
// far as its segments can index; otherwise nothing.
struct ChosenLayout {
  std::unique_ptr<AviFileLayout> layout;
  std::uint32_t openDmlSegments = 0;
};
ChosenLayout chooseLayout(const AviStreamParams& params, bool openDmlPastLimit) {
  if (computeRiffSize(params) <= avi::kMaxRiffSize) return {std::make_unique<Avi1Layout>(params)};
  std::optional<OpenDmlLayout> openDml;
  if (openDmlPastLimit) openDml = OpenDmlLayout::plan(params);
  if (!openDml) return {};
  const std::uint32_t segments = openDml->segmentCount();
  return {std::make_unique<OpenDmlLayout>(std::move(*openDml)), segments};
}

// Judges, before anything is written, the entries that the policy asks
// about: all of them, or up to the first that can be read.
std::optional<ConversionResult> refusalBeforeWriting(ImageEntries& entries, RefusedEntries policy) {
  if (policy == RefusedEntries::becomeWhitePixels) return std::nullopt;
  bool anyReadable = false;
  bool anyRefused = false;
  for (std::size_t entry = 0; entry < entries.count(); ++entry) {
    BmpRowReader reader = entries.open(entry);
    const BmpReport report = reader.report();
    if (report.fault != BmpFault::none) return resultOf(report.fault);
    (report.accepted() ? anyReadable : anyRefused) = true;
    if (entry == 0) entries.keep(0, std::move(reader));  // the first frame reads it
    if (anyReadable && policy == RefusedEntries::refusedWhenNoneReadable) break;
  }
  if (!anyReadable || (anyRefused && policy == RefusedEntries::refused)) return ConversionResult::entriesRefused;
  return std::nullopt;
}

// The input of this call that aviPath names, if any, by the file's identity,
// so that links and other spellings of the same file are caught too.
std::optional<std::string> inputAt(const ConversionRequest& request, const ConversionState& state) {
  const std::optional<platform::FileIdentity> output = platform::identityOfWidePath(request.aviPath);
  if (!output) return std::nullopt;  // nothing there yet: nothing to destroy
  if (platform::identityOfWidePath(request.listPath) == output) return platform::narrowFromWide(request.listPath);
  for (const std::string& name : state.imageNames) {
    if (platform::identityOfNarrowPath(name.c_str()) == output) return name;
  }
  return std::nullopt;
}

ConversionOutcome convert(const ConversionRequest& request) {
  ConversionOutcome outcome;
  auto fail = [&outcome](ConversionResult result) {
    outcome.result = result;
    return outcome;
  };

  ConversionState state;
  if (request.inBetweenCount != 0) state.inBetweenCount = std::max(request.inBetweenCount, 1);

  std::optional<std::vector<std::string>> names =
      request.imageNames != nullptr ? std::optional(*request.imageNames) : readImageList(request.listPath);
  if (!names && errno == ENOMEM) return fail(ConversionResult::outOfMemory);
  if (!names || names->empty()) return fail(ConversionResult::listUnusable);
  state.imageNames = std::move(*names);
  const std::uint64_t imageCount = state.imageNames.size();
  state.imageCount =
      static_cast<std::int32_t>(std::min<std::uint64_t>(imageCount, std::numeric_limits<std::int32_t>::max()));

  if (request.frameRateHundredths <= 0) return fail(ConversionResult::badFrameRate);
  state.frameRate = static_cast<double>(request.frameRateHundredths) * 0.01;
  if (!request.holdAndFade) state.frameRate *= static_cast<double>(state.inBetweenCount);
  outcome.params.frameRate = state.frameRate;
  // Above a million frames a second the frame time is below the one
  // microsecond that the headers count in: the file would state none.
  if (computeMicrosPerFrame(state.frameRate) == 0) return fail(ConversionResult::badFrameRate);

  // The first entry fixes the frame size from its headers alone, so a frame
  // too large to write is refused before any pixel memory is touched; its
  // reader is kept for the first frame.
  ImageEntries entries(state.imageNames, request.openImage, request.refusedEntry);
  BmpSize frameSize;
  if (request.frameSize) {
    frameSize = BmpSize{request.frameSize->width, request.frameSize->height};
  } else {
    BmpRowReader first = entries.open(0);
    frameSize = frameSizeOf(first.report());
    entries.keep(0, std::move(first));
  }
  if (frameSize.fault != BmpFault::none) return fail(resultOf(frameSize.fault));
  state.frameWidth = frameSize.width;
  state.frameHeight = frameSize.height;

  const FramePlan plan = request.holdAndFade ? FramePlan::holdAndFade(imageCount, request.holdAndFade->holdFrames,
                                                                      request.holdAndFade->fadeFrames)
                                             : FramePlan::withInBetweens(imageCount, state.inBetweenCount);
  const std::uint64_t frameCount = plan.frameCount();
  if (frameCount == 0 || frameCount > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(ConversionResult::tooLarge);  // every frame adds at least 28 bytes
  }
  AviStreamParams& params = outcome.params;
  params.frameWidth = state.frameWidth;
  params.frameHeight = state.frameHeight;
  params.frameCount = static_cast<std::int32_t>(frameCount);
  params.frameRate = state.frameRate;
  params.frameBytes = computeFrameBytes(state.frameWidth, state.frameHeight);
  const ChosenLayout chosen = chooseLayout(params, request.openDmlPastLimit);
  if (!chosen.layout) return fail(ConversionResult::tooLarge);

  if (const std::optional<ConversionResult> refusal = refusalBeforeWriting(entries, request.refusedEntries)) {
    return fail(*refusal);
  }

  platform::FileHandle file;
  std::FILE* stream = request.aviStream;
  if (stream == nullptr) {
    if (std::optional<std::string> input = inputAt(request, state)) {
      outcome.clashingInput = std::move(*input);
      return fail(ConversionResult::cannotCreate);
    }
    file = platform::openByWidePath(request.aviPath, "wb");
    if (!file) return fail(ConversionResult::cannotCreate);
    stream = file.get();
  }
  AviOutput out(stream);
  const BmpFault fault = writeAllFrames(entries, plan, request, params, *chosen.layout, out);

  bool written = out.flush();
  written = (file ? platform::closeChecked(file) : platform::flushStream(stream)) && written;
  if (fault != BmpFault::none) return fail(resultOf(fault));
  if (!written) return fail(ConversionResult::writeFailed);
  outcome.fileBytes = chosen.layout->fileBytes();
  outcome.openDmlSegments = chosen.openDmlSegments;
  return outcome;
}

}  // namespace

ConversionOutcome convertImageList(const ConversionRequest& request) {
  try {
    return convert(request);
  } catch (const std::bad_alloc&) {
    // Whatever was open is closed on the way out; a file already created is
    // left as it is, as after a failed write.
    ConversionOutcome outcome;
    outcome.result = ConversionResult::outOfMemory;
    return outcome;
  }
}

}  // namespace kestrio
