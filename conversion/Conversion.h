#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KESTRIOAVI.h"
#include "bitmap/BmpFault.h"
#include "bitmap/FrameSize.h"
#include "conversion/AudioSamples.h"
#include "conversion/AviWriter.h"
#include "conversion/FadeAhead.h"
#include "conversion/FramePlan.h"
#include "conversion/ImageEntries.h"
#include "conversion/MovingView.h"
#include "platform/FileName.h"

namespace kestrio {

enum class ConversionResult : std::int32_t {
  tooLarge = KESTRIOAVI_TOO_LARGE,
  cannotCreate = KESTRIOAVI_CANNOT_CREATE,
  listUnusable = KESTRIOAVI_LIST_UNUSABLE,
  badFrameRate = KESTRIOAVI_BAD_FRAME_RATE,
  writeFailed = KESTRIOAVI_WRITE_FAILED,
  outOfMemory = KESTRIOAVI_OUT_OF_MEMORY,
  systemFailure = KESTRIOAVI_SYSTEM_FAILURE,
  written = KESTRIOAVI_SUCCESS,
  // The tool's refusal of an entry that cannot be read; the library's call
  // never asks for one, so hosts never see it.
  entriesRefused = -1,
  // The tool's sound source failed a read; the file is incomplete.
  audioFailed = -2,
};

// Which entries that cannot be read stop the conversion before anything is
// written; the library writes each of them as a white pixel.
enum class RefusedEntries {
  becomeWhitePixels,
  refusedWhenNoneReadable,
  refused,
};

// What the library's call asks: its four arguments.
struct ConversionRequest {
  const wchar_t* aviPath = nullptr;  // the file to create, unless the policies give an open output
  const wchar_t* listPath = nullptr;
  std::int32_t frameRateHundredths = 2500;
  std::int32_t inBetweenCount = 0;
};

// What the tool asks beyond the library's call; the defaults are the
// library's behaviour.
struct ToolPolicies {
  std::FILE* aviStream = nullptr;                        // an open output that stays open (a pipe, say)
  const std::vector<std::string>* imageNames = nullptr;  // the entries, read by the caller (listPath: not read)
  std::optional<HoldAndFade> holdAndFade;                // instead of the in-between count, at the rate as given
  const std::vector<HoldAndFade>* imageTimes = nullptr;  // each entry's own, with holdAndFade set too
  std::optional<FrameSize> frameSize;                    // instead of the first image's
  bool openDmlPastLimit = false;                         // an OpenDML file instead of the refusal over 2048 MiB
  // Opens the entries; unset, they are files named by narrow paths.
  ImageOpener openImage;
  // The file an entry names, as the system takes it without loss (wide on
  // Windows), for entries that are not narrow paths: the tool's arguments,
  // which are UTF-8. Opens the entries and finds them as outputs.
  std::function<platform::FileName(const std::string& entry)> entryPath;
  // Told once of each entry that the reader refuses, with why; it becomes
  // a white pixel unless `refusedEntries` stops the conversion first.
  RefusedEntry refusedEntry;
  RefusedEntries refusedEntries = RefusedEntries::becomeWhitePixels;
  // Makes every image from its opened reader instead of taking its rows
  // as they are (fits it to the frame, say). Where it sets the image's
  // fault, as the reader does, the conversion stops there.
  ImageMaker makeImage;
  // Makes every image a view that moves while it is on screen, each frame
  // made afresh and fades blending two such frames; instead of makeImage.
  ViewMaker makeView;
  // Called after every frame written, with what the file states.
  std::function<void(std::int32_t framesWritten, const AviStreamParams& params)> progress;
  // Blends fade steps ahead on the caller's threads; unset, the conversion
  // blends every frame as it writes it.
  FadeAhead* fadeAhead = nullptr;
  // A second stream of sound beside the frames, as long as the video.
  AudioSamples* audio = nullptr;
  // A long output's pages leave the page cache once on the disk
  // (platform/WriteBehind.h).
  bool writeBehind = false;
};

// The input that aviPath is: the list, or the entry of that index.
struct ClashingInput {
  bool list = false;
  std::size_t entry = 0;
  bool operator==(const ClashingInput&) const = default;
};

struct ConversionOutcome {
  ConversionResult result = ConversionResult::written;
  AviStreamParams params;                      // what the file states, once the sizes are known
  std::uint64_t plannedFrames = 0;             // the frames planned, also where more than a file holds
  std::uint64_t fileBytes = 0;                 // the length of the file written
  std::uint32_t openDmlSegments = 0;           // the RIFF segments of an OpenDML file; 0 for AVI 1.0
  std::optional<ClashingInput> clashingInput;  // cannotCreate: the input that aviPath is
  int systemError = 0;                         // writeFailed: the errno of the failed write, if known
};

// The whole conversion: list, frame size, size limit, then headers, frames
// and index in one forward pass. It works only on what it owns, so any
// number of calls may run at once, each on its own output.
ConversionOutcome convertImageList(const ConversionRequest& request, const ToolPolicies& policies = {});

}  // namespace kestrio
