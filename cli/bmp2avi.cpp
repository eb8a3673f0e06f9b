// bmp2avi: the KESTRIOAVI conversion for a person at a terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bitmap/BmpHeader.h"
#include "cli/FrameRateArgument.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "cli/ToolVersion.h"
#include "conversion/ConversionEntry.h"
#include "conversion/ImageList.h"
#include "platform/FileHandles.h"
#include "platform/WideText.h"

namespace {

constexpr const char* kUsage = "usage: bmp2avi [--fps 29.97 | --rate-hundredths 2997] [--in-between N] LIST OUTPUT.avi\n";

constexpr const char* kHelp = R"(Turns a list of BMP images into an uncompressed AVI video.

  LIST                  a text file naming one BMP file per line, in frame order;
                        relative names are taken from the current folder
  OUTPUT.avi            the video to write (replaced if it exists), or - for
                        standard output: every size is known before the first
                        byte, so the video streams whole through a pipe
  --fps F               images per second, a decimal with at most two places
                        (default 25)
  --rate-hundredths R   the same rate in hundredths (2997 is 29.97)
  --in-between N        N frames per image: each image but the last is followed
                        by N - 1 frames that cross-fade to the next one, and the
                        frame rate is multiplied by N, so every image keeps its
                        time on screen (default 1: no in-between frames)
  --help                this text
  --version             the version

The list: every line is one entry, blank lines included (a line ending in
CR LF counts as ending in LF); nothing is trimmed; a line longer than 999
bytes is split into entries of at most 999 bytes.
Images: BMP files of 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or
16-bit with bit-field masks, stored bottom row first. An entry that cannot be
read becomes one white pixel (a warning names it). The first image sets the
frame size; other sizes sit at the frame's bottom-left corner, cut off or
filled with black.
Output: 24-bit frames, every frame a key frame. A video larger than
2048 MiB is refused before anything is written.
)";

int fail(const std::string& message) {
  std::fprintf(stderr, "bmp2avi: %s\n", message.c_str());
  return 1;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "bmp2avi: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Names the entries that will stand in as white pixels, so a typo in the
// list does not go unnoticed.
void warnAboutUnreadableImages(const std::wstring& listPath) {
  const auto names = kestrio::readImageList(listPath.c_str());
  if (!names) return;
  for (std::size_t line = 0; line < names->size(); ++line) {
    const std::string& name = (*names)[line];
    kestrio::platform::FileHandle file = kestrio::platform::openByNarrowPath(name.c_str(), "rb");
    bool readable = false;
    if (file) {
      kestrio::GuardedReader in(file.get());
      readable = kestrio::readBmpHeader(in).verdict == kestrio::BmpHeaderVerdict::accepted;
    }
    if (!readable) {
      std::fprintf(stderr, "bmp2avi: warning: entry %zu \"%s\" is not a readable BMP file; it becomes a white pixel\n",
                   line + 1, name.c_str());
    }
  }
}

std::string describeRate(double framesPerSecond) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", framesPerSecond);
  return text;
}

}  // namespace

int kestrio::cli::toolMain(int argc, char** argv) {
  std::int32_t rateHundredths = 2500;
  std::int32_t inBetween = 1;
  bool rateGiven = false;
  std::vector<std::string_view> positional;

  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (argument == "--version") {
      kestrio::cli::printVersion("bmp2avi");
      return 0;
    } else if (argument == "--fps" || argument == "--rate-hundredths") {
      if (rateGiven) return usageError("give the rate once, with --fps or --rate-hundredths");
      const auto text = value();
      if (!text) return usageError(std::string(argument) + " needs a value");
      const auto parsed = argument == "--fps" ? kestrio::cli::parseFramesPerSecond(*text)
                                              : kestrio::cli::parseCount(*text);
      if (!parsed || *parsed <= 0) {
        return usageError(argument == "--fps"
                              ? "--fps takes a positive number with at most two decimals, such as 25 or 29.97, not \"" + std::string(*text) + "\""
                              : "--rate-hundredths takes a positive whole number, such as 2997, not \"" + std::string(*text) + "\"");
      }
      rateHundredths = *parsed;
      rateGiven = true;
    } else if (argument == "--in-between") {
      const auto text = value();
      const auto parsed = text ? kestrio::cli::parseCount(*text) : std::nullopt;
      if (!parsed) return usageError("--in-between takes a whole number of frames per image, such as 10");
      inBetween = *parsed;
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      return usageError("unknown option " + std::string(argument));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) return usageError("give the image list and the output file");

  const std::string listName(positional[0]);
  const std::string outputName(positional[1]);
  const bool toStandardOutput = outputName == "-";
  if (toStandardOutput && isatty(STDOUT_FILENO)) {
    return fail("will not write a video to a terminal; redirect standard output or name a file");
  }

  const std::wstring listPath = kestrio::cli::widePath(listName);
  const std::wstring aviPath = kestrio::cli::widePath(outputName);
  warnAboutUnreadableImages(listPath);

  kestrio::ConversionState state;
  kestrio::ConversionRequest request;
  request.listPath = listPath.c_str();
  request.aviPath = aviPath.c_str();
  request.aviStream = toStandardOutput ? stdout : nullptr;
  request.frameRateHundredths = rateHundredths;
  request.inBetweenCount = inBetween;

  kestrio::ConversionOutcome outcome;
  try {
    outcome = kestrio::convertImageList(state, request);
  } catch (...) {
    return fail("out of memory");
  }
  const kestrio::AviStreamParams& p = outcome.params;
  using kestrio::ConversionResult;
  switch (outcome.result) {
    case ConversionResult::written: break;
    case ConversionResult::tooLarge:
      return fail(outputName + " would be larger than 2048 MiB (" + std::to_string(p.frameCount) + " frames of " +
                  std::to_string(p.frameWidth) + " x " + std::to_string(p.frameHeight) +
                  "); use fewer or smaller images or fewer in-between frames. Nothing was written");
    case ConversionResult::cannotCreate:
      return fail("cannot create " + outputName + ": " + std::strerror(errno) + "; check that its folder exists and is writable");
    case ConversionResult::listUnusable:
      return fail("cannot read the image list " + listName + ", or it names no image; give a text file with one BMP path per line");
    case ConversionResult::badFrameRate:
      return fail("the frame rate must be above 0");
    case ConversionResult::writeFailed:
      return fail("writing " + outputName + " failed (is the disk full?); the file is incomplete");
    case ConversionResult::outOfMemory:
      return fail("out of memory");
  }
  std::FILE* report = toStandardOutput ? stderr : stdout;
  std::fprintf(report, "%s: %d frames, %d x %d, %s frames per second, %llu bytes\n",
               toStandardOutput ? "standard output" : outputName.c_str(), p.frameCount, p.frameWidth,
               p.frameHeight, describeRate(p.frameRate).c_str(),
               static_cast<unsigned long long>(outcome.fileBytes));
  return 0;
}
