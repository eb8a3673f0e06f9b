#include "conversion/Conversion.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "bitmap/BmpRowReader.h"
#include "conversion/AudioSamples.h"
#include "conversion/AviFileLayout.h"
#include "conversion/ConversionState.h"
#include "conversion/CrossFadeFrames.h"
#include "conversion/FramePlan.h"
#include "conversion/ImageList.h"
#include "conversion/MovingFrames.h"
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

// Opens every frame in the file's layout, follows it with its sound where
// the file has sound, and tells the caller of it.
class FrameWriter {
 public:
  FrameWriter(AviOutput& out, const AviFileLayout& layout, const AviStreamParams& params, const ToolPolicies& policies)
      : out_(out), layout_(layout), params_(params), policies_(policies) {}

  void begin() { layout_.writeBeforeFrame(out_, written_); }
  void end() {
    if (params_.audio && !writeAudioChunk(out_, params_, written_, *policies_.audio)) audioFailed_ = true;
    ++written_;
    if (policies_.progress) policies_.progress(written_, params_);
  }
  // A failed write or a failed read of the sound: no more frames.
  bool failed() const { return out_.failed() || audioFailed_; }
  bool audioFailed() const { return audioFailed_; }

 private:
  AviOutput& out_;
  const AviFileLayout& layout_;
  const AviStreamParams& params_;
  const ToolPolicies& policies_;
  std::int32_t written_ = 0;
  bool audioFailed_ = false;
};

// The frames of one run of a fade, blended here or ahead by the caller's
// helpers. Handed over, a run that starts with the current image alone
// (step 0) reads the next image while the helpers write that frame.
BmpFault writeFadeRun(AviOutput& out, ImageEntries& entries, const FrameRun& run, const AviStreamParams& params,
                      FadeBuffers& buffers, FadeAhead* ahead, FrameWriter& writer) {
  const std::int32_t blended = run.firstStep == 0 ? run.frames - 1 : run.frames;  // step 0 needs no blend
  const bool handed = ahead != nullptr && ahead->takes(blended);
  const bool nextLater = handed && run.firstStep == 0;
  CrossFadeFrames frames(entries, run.image, run.image + 1, params, buffers,
                         nextLater ? CrossFadeFrames::NextRows::later : CrossFadeFrames::NextRows::now);
  if (frames.fault() != BmpFault::none) return frames.fault();
  if (!handed) {
    for (std::int32_t i = 0; i < run.frames && !writer.failed(); ++i) {
      writer.begin();
      frames.writeFrame(out, run.firstStep + i, run.stepCount);
      writer.end();
    }
    return BmpFault::none;
  }
  struct Ending {
    FadeAhead& ahead;
    ~Ending() { ahead.end(); }
  } ending{*ahead};
  ahead->begin(frames, run.firstStep, run.frames, run.stepCount);
  for (std::int32_t i = 0; i < run.frames && !writer.failed() && frames.fault() == BmpFault::none; ++i) {
    writer.begin();
    if (i == 0 && nextLater) {
      frames.writeChunkAround(out, [&] { ahead->writeNextWhile(out, [&] { frames.readNext(entries); }); });
    } else {
      frames.writeChunkAround(out, [&] { ahead->writeNext(out); });
    }
    writer.end();
  }
  return frames.fault();
}

// The frames of one run of moving images, each made as it is written.
BmpFault writeMovingRun(AviOutput& out, MovingFrames& frames, const FrameRun& run, const AviStreamParams& params,
                        FrameWriter& writer) {
  BmpFault fault = BmpFault::none;
  for (std::int32_t i = 0; i < run.frames && !out.failed() && fault == BmpFault::none; ++i) {
    RowSource& rows = frames.frameRows(run, i);
    fault = frames.fault();
    if (fault != BmpFault::none) break;
    writer.begin();
    fault = writeFrameChunkFromRows(out, rows, params);
    writer.end();
  }
  frames.endRun(run);
  return fault;
}

// Headers, every frame of the plan, and the index, in one loop over the
// plan's runs: each image's rows come from its row source, and the fade
// buffers are the one cache of images that a later run shows again. Stops
// at the first failed write or read of the sound, which the caller learns
// from the writer, or at the first image that the system failed to read,
// which it returns.
BmpFault writeAllFrames(ImageEntries& entries, const FramePlan& plan, const ToolPolicies& policies,
                        const AviStreamParams& params, const AviFileLayout& layout, AviOutput& out,
                        FrameWriter& writer) {
  layout.writeHeaders(out);
  if (params.audio) policies.audio->start(audioChunksOf(params).samplesBefore(plan.frameCount()));
  FadeBuffers buffers;
  std::optional<MovingFrames> moving;
  if (policies.makeView)
    moving.emplace(entries, plan, policies.makeView, FrameSize{params.frameWidth, params.frameHeight});
  BmpFault fault = BmpFault::none;
  const auto& runs = plan.runs();
  for (std::size_t r = 0; r < runs.size() && !writer.failed() && fault == BmpFault::none; ++r) {
    const FrameRun& run = runs[r];
    if (moving) {
      fault = writeMovingRun(out, *moving, run, params, writer);
      continue;
    }
    if (run.fades()) {
      fault = writeFadeRun(out, entries, run, params, buffers, policies.fadeAhead, writer);
      continue;
    }
    const bool neededAgain = r + 1 < runs.size() && runs[r + 1].image == run.image;
    if (run.frames == 1 && !neededAgain && !buffers.holds(entries.name(run.image))) {
      // A frame of its own needs no picture in memory.
      const EntryRows rows = entries.rows(run.image, FrameSize{params.frameWidth, params.frameHeight});
      writer.begin();
      fault = writeFrameChunkFromRows(out, *rows.rows, params);
      writer.end();
      continue;
    }
    // Held still: read once, and carried into the fade that follows; or
    // already in memory from the fade before.
    const CrossFadeFrames held(entries, run.image, params, buffers);
    fault = held.fault();
    for (std::int32_t i = 0; i < run.frames && !writer.failed() && fault == BmpFault::none; ++i) {
      writer.begin();
      held.writeHeldFrame(out);
      writer.end();
    }
  }
  if (writer.failed() || fault != BmpFault::none) return fault;
  layout.writeEnd(out);
  return fault;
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
std::optional<ClashingInput> inputAt(const ConversionRequest& request, const ToolPolicies& policies,
                                     const ConversionState& state) {
  const std::optional<platform::FileIdentity> output = platform::identityOfWidePath(request.aviPath);
  if (!output) return std::nullopt;  // nothing there yet: nothing to destroy
  if (platform::identityOfWidePath(request.listPath) == output) return ClashingInput{true, 0};
  for (std::size_t entry = 0; entry < state.imageNames.size(); ++entry) {
    const std::string& name = state.imageNames[entry];
    const std::optional<platform::FileIdentity> input = policies.entryPath
                                                            ? platform::identityOfFileName(policies.entryPath(name))
                                                            : platform::identityOfNarrowPath(name.c_str());
    if (input == output) return ClashingInput{false, entry};
  }
  return std::nullopt;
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

// Everything the file is planned from, before any output is touched.
struct ConversionPlan {
  ConversionState state;
  std::optional<ImageEntries> entries;
  std::optional<FramePlan> frames;
  AviStreamParams params;
  ChosenLayout layout;
};

// The names, the rate, the frame size, the frames and the layout, or the
// result that refuses the call.
std::optional<ConversionResult> planConversion(const ConversionRequest& request, const ToolPolicies& policies,
                                               ConversionPlan& plan) {
  ConversionState& state = plan.state;
  AviStreamParams& params = plan.params;
  if (request.inBetweenCount != 0) state.inBetweenCount = std::max(request.inBetweenCount, 1);
  std::optional<std::vector<std::string>> names =
      policies.imageNames != nullptr ? std::optional(*policies.imageNames) : readImageList(request.listPath);
  if (!names && errno == ENOMEM) return ConversionResult::outOfMemory;
  if (!names || names->empty()) return ConversionResult::listUnusable;
  state.imageNames = std::move(*names);

  if (request.frameRateHundredths <= 0) return ConversionResult::badFrameRate;
  params.frameRate = static_cast<double>(request.frameRateHundredths) * 0.01;
  if (!policies.holdAndFade) params.frameRate *= static_cast<double>(state.inBetweenCount);
  // Above a million frames a second the frame time is below the one
  // microsecond that the headers count in: the file would state none.
  if (computeMicrosPerFrame(params.frameRate) == 0) return ConversionResult::badFrameRate;

  // The first entry fixes the frame size from its headers alone, so a frame
  // too large to write is refused before any pixel memory is touched; its
  // reader is kept for the first frame.
  ImageOpener opener = policies.openImage;
  if (!opener && policies.entryPath) {
    opener = [&policies](const std::string& name) { return openBmpFile(policies.entryPath(name)); };
  }
  ImageEntries& entries = plan.entries.emplace(state.imageNames, opener, policies.refusedEntry, policies.makeImage);
  // Until an entry proves readable, a refusal may yet refuse the whole list:
  // its warnings wait, so that they do not say what will not happen.
  if (policies.refusedEntries == RefusedEntries::refusedWhenNoneReadable) entries.holdRefusals();
  BmpSize frameSize;
  if (policies.frameSize) {
    frameSize = BmpSize{*policies.frameSize};
  } else {
    BmpRowReader first = entries.open(0);
    frameSize = frameSizeOf(first.report());
    entries.keep(0, std::move(first));
  }
  if (frameSize.fault != BmpFault::none) return resultOf(frameSize.fault);
  params.frameWidth = frameSize.width;
  params.frameHeight = frameSize.height;

  const std::size_t imageCount = state.imageNames.size();
  if (policies.imageTimes && policies.imageTimes->size() != imageCount) return ConversionResult::listUnusable;
  const FramePlan& frames =
      plan.frames.emplace(policies.imageTimes    ? FramePlan::perImage(*policies.imageTimes)
                          : policies.holdAndFade ? FramePlan::holdAndFade(imageCount, policies.holdAndFade->holdFrames,
                                                                          policies.holdAndFade->fadeFrames)
                                                 : FramePlan::withInBetweens(imageCount, state.inBetweenCount));
  if (frames.frameCount() == 0 || frames.frameCount() > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
    return ConversionResult::tooLarge;  // every frame adds at least 28 bytes
  }
  params.frameCount = static_cast<std::int32_t>(frames.frameCount());
  params.frameBytes = computeFrameBytes(params.frameWidth, params.frameHeight);
  if (policies.audio) params.audio = policies.audio->format();
  plan.layout = chooseLayout(params, policies.openDmlPastLimit);
  if (!plan.layout.layout) return ConversionResult::tooLarge;
  return refusalBeforeWriting(entries, policies.refusedEntries);
}

ConversionOutcome convert(const ConversionRequest& request, const ToolPolicies& policies) {
  ConversionOutcome outcome;
  ConversionPlan plan;
  const std::optional<ConversionResult> refusal = planConversion(request, policies, plan);
  outcome.params = plan.params;
  if (plan.frames) outcome.plannedFrames = plan.frames->frameCount();
  // Refused for want of one readable entry, the list's warnings go unsaid.
  if (plan.entries) plan.entries->endHold(refusal != ConversionResult::entriesRefused);
  if (refusal) {
    outcome.result = *refusal;
    return outcome;
  }

  platform::FileHandle file;
  std::FILE* stream = policies.aviStream;
  if (stream == nullptr) {
    if (const std::optional<ClashingInput> input = inputAt(request, policies, plan.state)) {
      outcome.clashingInput = input;
      outcome.result = ConversionResult::cannotCreate;
      return outcome;
    }
    file = platform::openByWidePath(request.aviPath, "wb");
    if (!file) {
      outcome.result = ConversionResult::cannotCreate;
      return outcome;
    }
    stream = file.get();
  }
  AviOutput out(stream);
  if (policies.writeBehind) out.writeBehind();
  FrameWriter writer(out, *plan.layout.layout, plan.params, policies);
  const BmpFault fault =
      writeAllFrames(*plan.entries, *plan.frames, policies, plan.params, *plan.layout.layout, out, writer);

  bool written = out.flush();
  outcome.systemError = out.error();
  if (!(file ? platform::closeChecked(file) : platform::flushStream(stream))) {
    written = false;
    if (outcome.systemError == 0) outcome.systemError = errno;
  }
  if (fault != BmpFault::none) {
    outcome.result = resultOf(fault);
  } else if (writer.audioFailed()) {
    outcome.result = ConversionResult::audioFailed;
  } else if (!written) {
    outcome.result = ConversionResult::writeFailed;
  } else {
    outcome.fileBytes = plan.layout.layout->fileBytes();
    outcome.openDmlSegments = plan.layout.openDmlSegments;
  }
  return outcome;
}

}  // namespace

ConversionOutcome convertImageList(const ConversionRequest& request, const ToolPolicies& policies) {
  try {
    return convert(request, policies);
  } catch (const std::bad_alloc&) {
    // Whatever was open is closed on the way out; a file already created is
    // left as it is, as after a failed write.
    ConversionOutcome outcome;
    outcome.result = ConversionResult::outOfMemory;
    return outcome;
  }
}

}  // namespace kestrio
