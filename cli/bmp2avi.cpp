// bmp2avi: the KESTRIOAVI conversion for a person at a terminal.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <unistd.h>

#include "cli/ColourArgument.h"
#include "cli/EscapedText.h"
#include "cli/FadeThreads.h"
#include "cli/FrameRateArgument.h"
#include "cli/HelperPool.h"
#include "cli/PhotoEntries.h"
#include "cli/ProgressLine.h"
#include "cli/RefusalText.h"
#include "cli/StopSignals.h"
#include "cli/SystemText.h"
#include "cli/Timeline.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "cli/ToolVersion.h"
#include "conversion/Conversion.h"
#include "conversion/ImageList.h"
#include "photos/PhotoReader.h"
#include "platform/FileHandles.h"
#include "platform/StopRequest.h"
#include "platform/WideText.h"
#ifdef KESTRIO_HAVE_FIT
#  include "cli/ImageFit.h"
#  include "cli/PanZoomMaker.h"
#endif
#ifdef KESTRIO_HAVE_AUDIO
#  include "cli/AudioLength.h"
#  include "cli/AudioTrack.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: bmp2avi [options] LIST OUTPUT.avi\n"
    "       bmp2avi [options] -o OUTPUT.avi IMAGE...\n";

constexpr const char* kHelp = R"(Turns photos and BMP images into an uncompressed AVI video.

  LIST                  a text file naming one BMP file per line, in frame order,
                        or - for standard input; relative names are taken from
                        the current folder. It is read once, so <(ls *.bmp)
                        works too
  -o OUTPUT.avi IMAGE...  the images as arguments instead of a list (a shell
                        glob such as *.bmp works)
  OUTPUT.avi            the video to write, or - for standard output: every
                        size is known before the first byte, so the video
                        streams whole through a pipe
  -y                    replace OUTPUT.avi if it exists (without -y an existing
                        file is left alone); an image or the list is never
                        replaced
  --fps F               images per second, a decimal with at most two places
                        (default 25); with --hold or --fade, frames per second
  --rate-hundredths R   the same rate in hundredths (2997 is 29.97)
  --in-between N        N frames per image: each image but the last is followed
                        by N - 1 frames that cross-fade to the next one, and the
                        frame rate is multiplied by N, so every image keeps its
                        time on screen (default 1: no in-between frames)
  --hold SECONDS        show every image still for SECONDS (at least one frame)
  --fade SECONDS        then cross-fade into the next image over SECONDS; the
                        last image is held too. Decimals, such as 2.5, are exact
  --fit                 scale every image to fit the frame, keeping its aspect
                        ratio, centred on the background
  --fill                scale every image to cover the frame, centred, cropped
  --background COLOR    the bars' colour and what alpha is laid over: #rrggbb
                        or black, white, grey, silver, navy, teal, ... (default
                        black)
  --timeline FILE       the entries instead of LIST or IMAGE..., one a line:
                        PATH, PATH<TAB>HOLD or PATH<TAB>HOLD<TAB>FADE in
                        seconds; fields left out are --hold's and --fade's;
                        lines starting with # and blank lines are skipped
  --pan-zoom [ZOOM]     fit every image, then move its view while it is on
                        screen, from the whole image to ZOOM times closer
                        (default 1.1, at most 8) around a point of its own, or
                        back for every second image; the same bytes every run
  --size WxH            the frame size (default: the first image's)
  --audio FILE          music beside the frames (WAV, FLAC, Ogg Vorbis, MP3): a
                        16-bit PCM stream of its sample rate and channels, cut
                        at the video's end with a half-second fade-out, or
                        followed by silence
  --length-from-audio   spread the holds evenly so the video ends with the
                        music (within a frame); --fade is kept
  --avi1                refuse a video over 2048 MiB instead of writing OpenDML
  --strict              refuse, before writing, a list with an unreadable entry
  -q, --quiet           no progress line and no summary
  --threads N           threads for the frames: N blend a fade's frames in
                        pieces and write them in order (at most the usable
                        cores) and, from 2 on, N more decode the next photos
                        (with --fit or --fill, fit the next entries; without,
                        unpack the next 8- or 32-bit BMP file) and make
                        the pan and zoom's frames; the same bytes for any N
                        (default 3; 1 does everything on one thread)
  --help                this text
  --version             the version

Examples:
  A slideshow, each photo 4 seconds still, then a 1.5-second fade:
    bmp2avi --fps 25 --hold 4 --fade 1.5 -o show.avi photos/*.bmp
  Phone photos of mixed sizes and orientations, fitted into full HD:
    bmp2avi --fit --size 1920x1080 --hold 3 --fade 1 -o show.avi photos/*
  Each photo timed on its own: bmp2avi --timeline show.txt show.avi
  Every photo slowly zooming in or out:
    bmp2avi --pan-zoom --size 1920x1080 --hold 3 --fade 1 -o show.avi photos/*
  A slideshow as long as its music, each photo held alike:
    bmp2avi --fade 1 --length-from-audio --audio music.flac -o show.avi photos/*
  Straight into an encoder, any length:
    bmp2avi --hold 3 --fade 1 -o - *.bmp | ffmpeg -i - -c:v libx264 show.mp4

The list: every line is one entry, blank lines included (a line ending in
CR LF counts as ending in LF); nothing is trimmed; a line of 999 bytes or
more is split into entries of at most 999 bytes, the line feed counted (a
line of exactly 999 bytes is followed by a blank entry; a warning names it).
Images: each entry is known by its content. Photos (JPEG, PNG, WebP, HEIF,
TIFF, on Windows GIF too through Windows Imaging Component: --version says
which this build reads) stand upright as their Exif
orientation says, in sRGB. BMP files of 1, 4, 8, 16, 24 or 32 bits per pixel,
uncompressed or 16-bit with bit-field masks, stored bottom row first. An
entry that cannot be
read becomes one white pixel (a warning names it, the summary counts them);
a list of which no entry can be read is refused. Without --fit or --fill,
images of another size than the frame sit at its bottom-left corner, cut off
or filled with black (a note says so once).
Output: 24-bit frames, every frame a key frame. A video larger than
2048 MiB is written as an OpenDML (AVI 2.0) file, in segments of at most
1 GiB, still in one pass; --avi1 refuses it before anything is written.
On a terminal a job longer than a second shows its progress on standard
error. Exit status: 0 done, 1 failed (one line says why; "output closed" when
the reader of the video went away), 2 wrong arguments, 130 or 143 stopped by
SIGINT or SIGTERM at the next write (the video stays, said to be incomplete).
)";

// Every line is escaped whole: it may name entries of a list and files no
// person typed.
void say(const std::string& message) {
  std::fprintf(stderr, "bmp2avi: %s\n", kestrio::cli::withControlBytesEscaped(message).c_str());
}

int fail(const std::string& message) {
  say(message);
  return 1;
}

int usageError(const std::string& message) {
  say(message);
  std::fputs(kUsage, stderr);
  return 2;
}

// A stop leaves the video as far as it got: said so, in one line, with the
// status a shell gives the signal.
int stopped(const std::string& what) {
  const int signal = kestrio::platform::stopSignal();
  say(kestrio::cli::stoppedText(signal) + " while " + what);
  return kestrio::cli::stoppedStatus(signal);
}

constexpr const char* kNoImage = "the image list names no image; give a text file with one BMP path per line";

std::string describeRate(double framesPerSecond) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", framesPerSecond);
  return text;
}

std::optional<kestrio::FrameSize> parseFrameSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = kestrio::cli::parseCount(text.substr(0, x));
  const auto height = kestrio::cli::parseCount(text.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  return kestrio::FrameSize{*width, *height};
}

struct Options {
  std::int32_t rateHundredths = 2500;
  bool rateGiven = false;
  std::int32_t inBetween = 1;
  bool inBetweenGiven = false;
  std::int32_t threads = 3;
  std::optional<std::string_view> hold, fade;
  std::optional<kestrio::FrameSize> size;
  bool fit = false;
  bool fill = false;
  std::optional<double> panZoom;  // the closest view's zoom
  kestrio::photos::BackgroundColour background;
  std::optional<std::string> timeline;
  bool avi1 = false;
  bool overwrite = false;
  bool strict = false;
  bool quiet = false;
  std::optional<std::string> audio;  // --audio FILE
  bool lengthFromAudio = false;
  std::optional<std::string> output;  // from -o
  std::vector<std::string_view> positional;
};

// Each step below either lets the job go on (nullopt) or ends it with the
// exit status it returns, having said why.
using Stop = std::optional<int>;

Stop takeRate(Options& o, std::string_view option, std::optional<std::string_view> text) {
  if (o.rateGiven) return usageError("give the rate once, with --fps or --rate-hundredths");
  if (!text) return usageError(std::string(option) + " needs a value");
  const bool fps = option == "--fps";
  const auto parsed = fps ? kestrio::cli::parseFramesPerSecond(*text) : kestrio::cli::parseCount(*text);
  if (!parsed || *parsed <= 0) {
    return usageError(fps ? "--fps takes a positive number with at most two decimals, such as 25 or 29.97, not \"" +
                                std::string(*text) + "\""
                          : "--rate-hundredths takes a positive whole number, such as 2997, not \"" +
                                std::string(*text) + "\"");
  }
  o.rateHundredths = *parsed;
  o.rateGiven = true;
  return std::nullopt;
}

// --version's line of the photo formats that this build reads.
void printPhotoFormats() {
  std::string formats;
  for (const std::string& format : kestrio::photos::readablePhotoFormats())
    formats += (formats.empty() ? "" : ", ") + format;
  if (const char* origin = kestrio::photos::photoDecodersOrigin(); origin != nullptr && !formats.empty())
    formats.append(" ").append(origin);
  std::printf("photos: %s\n", formats.empty() ? "none (built without the decoding libraries)" : formats.c_str());
}

// The options of a slideshow of photos: how each is fitted, the colour
// behind it, and the timeline of the entries.
Stop takeSlideshowOption(Options& o, std::string_view option, std::optional<std::string_view> text) {
  if (option == "--fit" || option == "--fill") {
    (option == "--fit" ? o.fit : o.fill) = true;
  } else if (option == "--background") {
    const auto colour = text ? kestrio::cli::parseColour(*text) : std::nullopt;
    if (!colour) return usageError("--background takes a colour such as #202020 or black, white, grey, navy");
    o.background = *colour;
  } else {
    if (!text) return usageError("--timeline needs the timeline file");
    o.timeline = std::string(*text);
  }
  return std::nullopt;
}

Stop takeArgument(Options& o, int& i, int argc, char** argv) {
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
    printPhotoFormats();
    return 0;
  } else if (argument == "--fps" || argument == "--rate-hundredths") {
    return takeRate(o, argument, value());
  } else if (argument == "--in-between") {
    const auto text = value();
    const auto parsed = text ? kestrio::cli::parseCount(*text) : std::nullopt;
    if (!parsed) return usageError("--in-between takes a whole number of frames per image, such as 10");
    o.inBetween = *parsed;
    o.inBetweenGiven = true;
  } else if (argument == "--hold" || argument == "--fade") {
    const auto text = value();
    if (!text) return usageError(std::string(argument) + " takes seconds, such as 3 or 1.5");
    (argument == "--hold" ? o.hold : o.fade) = *text;
  } else if (argument == "--size") {
    const auto text = value();
    o.size = text ? parseFrameSize(*text) : std::nullopt;
    if (!o.size) return usageError("--size takes a width and height in pixels, such as 1920x1080");
  } else if (argument == "--fit" || argument == "--fill" || argument == "--background" || argument == "--timeline") {
    return takeSlideshowOption(o, argument, argument == "--fit" || argument == "--fill" ? std::nullopt : value());
  } else if (argument == "--pan-zoom") {
    // The zoom is optional: taken only where the next argument is one.
    const auto zoom = i + 1 < argc ? kestrio::cli::parseDecimal(argv[i + 1], 2, 8) : std::nullopt;
    if (zoom && (*zoom < 100 || *zoom > 800)) return usageError("--pan-zoom takes a zoom from 1 to 8, such as 1.2");
    if (zoom) ++i;
    o.panZoom = zoom ? static_cast<double>(*zoom) / 100 : 1.1;
  } else if (argument == "--audio") {
    const auto text = value();
    if (!text) return usageError("--audio needs a sound file, such as music.flac");
    o.audio = std::string(*text);
  } else if (argument == "--length-from-audio") {
    o.lengthFromAudio = true;
  } else if (argument == "--avi1") {
    o.avi1 = true;
  } else if (argument == "-y") {
    o.overwrite = true;
  } else if (argument == "--strict") {
    o.strict = true;
  } else if (argument == "-q" || argument == "--quiet") {
    o.quiet = true;
  } else if (argument == "-o") {
    const auto text = value();
    if (!text) return usageError("-o needs the output file");
    o.output = std::string(*text);
  } else if (argument == "--threads") {
    const auto text = value();
    const auto parsed = text ? kestrio::cli::parseCount(*text) : std::nullopt;
    if (!parsed || *parsed < 1 || *parsed > 64)
      return usageError("--threads takes a whole number from 1 to 64, such as 2");
    o.threads = *parsed;
  } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
    return usageError("unknown option " + std::string(argument));
  } else {
    o.positional.push_back(argument);
  }
  return std::nullopt;
}

Stop parseArguments(Options& o, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (const Stop stop = takeArgument(o, i, argc, argv)) return stop;
  }
  if (o.timeline) {
    if (o.output ? !o.positional.empty() : o.positional.size() != 1)
      return usageError("give the output file and --timeline FILE, no image list nor images");
  } else if (o.output ? o.positional.empty() : o.positional.size() != 2) {
    return usageError(o.output ? "give the images after -o OUTPUT.avi" : "give the image list and the output file");
  }
  if ((o.hold || o.fade || o.timeline) && o.inBetweenGiven)
    return usageError("give --in-between or --hold, --fade and --timeline, not both");
  if (o.fit && o.fill) return usageError("give --fit or --fill, not both");
  if (o.fill && o.panZoom) return usageError("give --fill or --pan-zoom, not both: the pan and zoom starts whole");
  if (o.lengthFromAudio && !o.audio) return usageError("--length-from-audio needs --audio FILE");
  if (o.lengthFromAudio && (o.hold || o.inBetweenGiven || o.timeline))
    return usageError("--length-from-audio sets the holds; give it without --hold, --in-between and --timeline");
#ifndef KESTRIO_HAVE_AUDIO
  if (o.audio)
#  ifdef _WIN32
    return usageError(
        "--audio is not available: bmp2avi reads music on Linux alone (no libsndfile in this Windows build)");
#  else
    return usageError("--audio is not available: this bmp2avi was built without libsndfile (Debian's libsndfile1-dev)");
#  endif
#endif
#ifndef KESTRIO_HAVE_FIT
  if (o.fit || o.fill || o.panZoom)
    return usageError(std::string(o.fit    ? "--fit"
                                  : o.fill ? "--fill"
                                           : "--pan-zoom") +
                      " is not available: this bmp2avi was built without the stb resizer (Debian's libstb-dev)");
#endif
  return std::nullopt;
}

// What one run works on, alive until its summary is written.
struct Job {
  std::vector<std::string> names;       // the entries
  std::optional<std::string> listName;  // a list file; not standard input
  std::string outputName;
  bool toStandardOutput = false;
  std::optional<kestrio::HoldAndFade> holdAndFade;
  std::vector<kestrio::HoldAndFade> imageTimes;  // from a timeline, or --length-from-audio's
  // Before the entries, whose work it runs: it stops after them.
  std::unique_ptr<kestrio::cli::HelperPool> helpers;
  std::optional<kestrio::cli::PhotoEntries> photos;
  std::wstring aviPath, listPath;  // what the request points at
  std::size_t unreadable = 0;
  std::unique_ptr<kestrio::cli::ProgressLine> progress;
#ifdef KESTRIO_HAVE_AUDIO
  std::unique_ptr<kestrio::cli::AudioTrack> audio;
#endif
};

// --hold and --fade as frames at the rate, once the rate is known.
Stop frameHoldAndFade(const Options& o, Job& job) {
  if (!o.hold && !o.fade && !o.timeline) return std::nullopt;
  std::int32_t frames[2] = {0, 0};
  const std::optional<std::string_view>* texts[2] = {&o.hold, &o.fade};
  for (int k = 0; k < 2; ++k) {
    if (!*texts[k]) continue;
    std::string why;
    const auto parsed = kestrio::cli::secondsAsFrames(**texts[k], o.rateHundredths, why);
    if (!parsed) return usageError((k == 0 ? "--hold " : "--fade ") + why);
    frames[k] = *parsed;
  }
  job.holdAndFade = kestrio::HoldAndFade{std::max(frames[0], 1), frames[1]};
  return std::nullopt;
}

// The entries and their times from a timeline file.
Stop readTimelineEntries(const Options& o, Job& job) {
  job.outputName = o.output ? *o.output : std::string(o.positional[0]);
  const kestrio::platform::FileHandle file = kestrio::platform::openByNarrowPath(o.timeline->c_str(), "rb");
  if (!file) return fail("cannot read the timeline " + *o.timeline + ": " + kestrio::cli::systemText(errno));
  std::variant<kestrio::cli::Timeline, std::string> read;
  try {
    read = kestrio::cli::readTimeline(file.get(), o.rateHundredths, *job.holdAndFade);
  } catch (const std::bad_alloc&) {
    return fail("the timeline " + *o.timeline + " is longer than this system's memory can hold");
  }
  if (const std::string* error = std::get_if<std::string>(&read)) return fail(*o.timeline + ": " + *error);
  kestrio::cli::Timeline& timeline = std::get<kestrio::cli::Timeline>(read);
  job.names = std::move(timeline.names);
  job.imageTimes = std::move(timeline.times);
  job.listName = *o.timeline;
  if (job.names.empty()) return fail("the timeline " + *o.timeline + " names no image");
  return std::nullopt;
}

// The entries, read once: from the arguments, a list file or standard input.
Stop readEntries(const Options& o, Job& job) {
  if (o.timeline) return readTimelineEntries(o, job);
  std::vector<std::uint64_t> splitLines;
  if (o.output) {
    job.outputName = *o.output;
    job.names.assign(o.positional.begin(), o.positional.end());
  } else {
    job.outputName = std::string(o.positional[1]);
    const std::string listName(o.positional[0]);
    const bool fromStandardInput = listName == "-";
    const std::string listText = fromStandardInput ? std::string("from standard input") : listName;
    std::optional<std::vector<std::string>> read;
    try {
      read = fromStandardInput ? kestrio::readImageListFrom(stdin, &splitLines)
                               : kestrio::readImageList(kestrio::cli::widePath(listName).c_str(), &splitLines);
    } catch (const std::bad_alloc&) {
      return fail("the image list " + listText + " is longer than this system's memory can hold");
    }
    if (!read && kestrio::platform::stopRequested()) {
      return stopped("reading the image list " + listText + "; nothing was written");
    }
    if (!read) {
      return fail("cannot read the image list " + listText + ": " + kestrio::cli::systemText(errno) +
                  "; give a text file with one BMP path per line");
    }
    job.names = std::move(*read);
    if (!fromStandardInput) job.listName = listName;
  }
  // Said once, however many lines reach the limit.
  if (!splitLines.empty()) {
    // A line of 1998 bytes or more is split more than once: it counts once.
    const auto lines =
        static_cast<std::size_t>(std::distance(splitLines.begin(), std::unique(splitLines.begin(), splitLines.end())));
    const std::size_t more = lines - 1;
    say("warning: line " + std::to_string(splitLines.front()) +
        " of the list has 999 bytes or more; it is read as entries of at most 999 bytes (a line of exactly 999 "
        "bytes is followed by a blank entry, a white pixel)" +
        (more == 0   ? ""
         : more == 1 ? "; so does 1 more line"
                     : "; so do " + std::to_string(more) + " more lines"));
  }
  if (job.names.empty()) return fail(kNoImage);
  return std::nullopt;
}

// That the output is none of the inputs the library checks by identity, as
// it does for every host; here only what a person at a terminal may not want.
Stop checkOutput(const Options& o, Job& job) {
  job.toStandardOutput = job.outputName == "-";
  if (job.toStandardOutput) {
    if (isatty(STDOUT_FILENO))
      return fail("will not write a video to a terminal; redirect standard output or name a file");
    return std::nullopt;
  }
  std::error_code error;
  // Only a file is replaced: a device or a pipe (/dev/null) takes the video as it comes.
  // By its wide name on Windows: a narrow one would be read in the ANSI code page.
  const std::filesystem::path output(kestrio::cli::fileNameFromArgument(job.outputName));
  if (!o.overwrite && std::filesystem::is_regular_file(output, error)) {
    return fail(job.outputName + " exists; give -y to replace it");
  }
  return std::nullopt;
}

// Every entry read by its content, photos decoded for the frame they are
// shown in, and fitted where asked.
void usePhotos(const Options& o, Job& job, kestrio::ToolPolicies& policies) {
  kestrio::photos::PhotoRequest request;
  if (o.size) request.frameWidth = o.size->width, request.frameHeight = o.size->height;
  if (!o.fit && !o.fill && !o.panZoom)
    request.frameWidth = request.frameHeight = 0;  // shown as they are: decoded whole
  if (o.panZoom && o.size) {
    // The closest view shows a zoom times fewer pixels: decoded to cover it.
    const auto closer = [zoom = *o.panZoom](std::int32_t side) {
      return static_cast<std::int32_t>(std::ceil(side * zoom));
    };
    request.frameWidth = closer(o.size->width), request.frameHeight = closer(o.size->height);
  }
  request.fit = o.fill ? kestrio::photos::PhotoFit::fill : kestrio::photos::PhotoFit::whole;
  request.background = o.background;
  // Images given as arguments are opened by the names the system gave them.
  kestrio::cli::PhotoEntries& entries = job.photos.emplace(request, o.fit || o.fill || o.panZoom,
                                                           o.output ? kestrio::cli::fileNameFromArgument : nullptr);
  kestrio::cli::HelperPool& helpers =
      *(job.helpers = std::make_unique<kestrio::cli::HelperPool>(static_cast<unsigned>(o.threads)));
  entries.decodeAhead(job.names, helpers);
  policies.openImage = [&entries](const std::string& name) { return entries.open(name); };
  // Shown as they are, BMP files of the depths that cost more to unpack than
  // to copy are read and unpacked ahead on the photos' helper; not under
  // --strict, which opens every entry before the first frame and would wait
  // for each one's unpacking.
  if (!o.fit && !o.fill && !o.panZoom && !o.strict) entries.unpackAhead(o.size);
#ifdef KESTRIO_HAVE_FIT
  if (o.fit || o.fill) {
    const auto fit = [style = kestrio::cli::FitStyle{o.fill, o.background}, &helpers](kestrio::BmpRowReader& reader,
                                                                                      kestrio::FrameSize frame) {
      return kestrio::cli::fitToFrame(reader, frame, style, &helpers.threads());
    };
    // A photo is decoded for the frame it is fitted to, but under
    // --pan-zoom for the closest view.
    if (!o.panZoom) entries.fitAhead(fit);
    policies.makeImage = [fit](kestrio::BmpRowReader& reader, kestrio::FrameSize frame) {
      std::optional<kestrio::MadeImage> made = kestrio::cli::PhotoEntries::takeFitted(reader, frame);
      return made ? std::move(*made) : fit(reader, frame);
    };
  }
  if (o.panZoom) policies.makeView = kestrio::cli::panZoomMaker(*o.panZoom, helpers, o.background);
#endif
}

// Said once after a video without --fit or --fill whose entries are not
// all of the frame's size: each then sits at its bottom-left corner.
void noteMisfits(const Options& o, const Job& job) {
  const auto& misfit = job.photos->firstMisfit();
  if (o.fit || o.fill || o.panZoom || o.quiet || !misfit) return;
  const auto size = [](kestrio::FrameSize frame) {
    return std::to_string(frame.width) + " x " + std::to_string(frame.height);
  };
  say("note: entry \"" + misfit->name + "\" is " + size(misfit->size) + ", not the frame's " + size(misfit->frame) +
      "; without --fit an image of another size sits at the frame's bottom-left corner (--fit keeps every image in "
      "place, whole and centred)");
}

#ifdef KESTRIO_HAVE_AUDIO
// The music, opened (decoded first beside the output where its length is
// only estimated) before the video's first byte, and with
// --length-from-audio the holds that make the video as long as it.
Stop openAudio(const Options& o, Job& job) {
  if (!o.audio) return std::nullopt;
  // Decoded beside the output, where there is room for the video; for a
  // pipe or a device (/dev/null), where the system keeps such files.
  std::error_code error;
  const bool toFile = !job.toStandardOutput && (!std::filesystem::exists(job.outputName, error) ||
                                                std::filesystem::is_regular_file(job.outputName, error));
  std::filesystem::path folder = std::filesystem::path(job.outputName).parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  const std::string scratch = toFile ? folder.string() : std::string();
  auto opened = kestrio::cli::AudioTrack::open(*o.audio, scratch);
  if (auto* why = std::get_if<std::string>(&opened)) return fail("cannot read the sound of " + *o.audio + ": " + *why);
  auto track = std::move(std::get<std::unique_ptr<kestrio::cli::AudioTrack>>(opened));
  if (o.lengthFromAudio) {
    const std::int32_t fadeFrames = job.holdAndFade ? job.holdAndFade->fadeFrames : 0;
    const auto holds = kestrio::cli::holdsForAudio(track->sampleCount(), track->format().sampleRate,
                                                   kestrio::computeMicrosPerFrame(o.rateHundredths * 0.01),
                                                   job.names.size(), fadeFrames);
    if (!holds) {
      return fail("the music of " + *o.audio + " is too short to show every image for a frame besides the fades (or " +
                  "longer than a video holds)");
    }
    if (!job.holdAndFade) job.holdAndFade = kestrio::HoldAndFade{1, 0};
    job.imageTimes.clear();
    for (const std::int32_t hold : *holds) job.imageTimes.push_back({hold, fadeFrames});
  }
  job.audio = std::move(track);
  return std::nullopt;
}
#endif

// How bmp2avi asks the conversion for its video: the one place that knows
// the fields of the library's request and of the tool's policies.
struct Asked {
  kestrio::ConversionRequest request;
  kestrio::ToolPolicies policies;
};
Asked makeRequest(const Options& o, Job& job, kestrio::cli::FadeThreads& fadeThreads) {
  job.aviPath = kestrio::cli::widePath(job.outputName);
  if (job.listName) job.listPath = kestrio::cli::widePath(*job.listName);
  Asked asked;
  // listPath is for the library's output-is-input check alone: the tool reads the list.
  asked.request = {job.aviPath.c_str(), job.listName ? job.listPath.c_str() : nullptr, o.rateHundredths, o.inBetween};
  kestrio::ToolPolicies& policies = asked.policies;
  policies.imageNames = &job.names;
  policies.aviStream = job.toStandardOutput ? stdout : nullptr;
  policies.holdAndFade = job.holdAndFade;
  if (o.timeline || o.lengthFromAudio) policies.imageTimes = &job.imageTimes;
#ifdef KESTRIO_HAVE_AUDIO
  policies.audio = job.audio.get();
#endif
  policies.openDmlPastLimit = !o.avi1;
  policies.frameSize = o.size;
  policies.refusedEntries =
      o.strict ? kestrio::RefusedEntries::refused : kestrio::RefusedEntries::refusedWhenNoneReadable;
  usePhotos(o, job, policies);
  if (!o.quiet && isatty(STDERR_FILENO)) {
    policies.progress = [&job](std::int32_t done, const kestrio::AviStreamParams& params) {
      if (!job.progress) job.progress = std::make_unique<kestrio::cli::ProgressLine>(stderr, params.frameBytes + 8);
      job.progress->update(done, params.frameCount);
    };
  }
  // Each entry that cannot be read is named once, with why, so a typo in
  // the list does not go unnoticed.
  policies.refusedEntry = [&job, strict = o.strict](std::size_t entry, const kestrio::BmpReport& report) {
    ++job.unreadable;
    if (job.progress) job.progress->clear();
    const char* fate = strict ? "" : "; it becomes a white pixel";
    job.photos->refused(job.names[entry]);
    const std::string why = job.photos->photoRefusal(job.names[entry]).value_or(kestrio::cli::describeRefusal(report));
    say("warning: entry " + std::to_string(entry + 1) + " \"" + job.names[entry] + "\" " + why + fate);
  };
  policies.fadeAhead = &fadeThreads;
  policies.writeBehind = true;
  // Images given as arguments are UTF-8, as every argument is: on Windows
  // they name files outside the ANSI code page too. A list's entries stay
  // the narrow names the list holds.
  if (o.output) policies.entryPath = kestrio::cli::fileNameFromArgument;
  return asked;
}

// What is left of the output after a failure while converting.
std::string incompleteOutput(const Job& job) {
  return job.toStandardOutput ? "the video on standard output is incomplete"
                              : job.outputName + ", if created, is incomplete";
}

// The words for every result but `written`.
std::string failureText(const kestrio::ConversionOutcome& outcome, const Options& o, const Job& job) {
  const kestrio::AviStreamParams& p = outcome.params;
  const std::string& output = job.outputName;
  using kestrio::ConversionResult;
  switch (outcome.result) {
    case ConversionResult::written: break;
    case ConversionResult::tooLarge:
      // The frames planned, which may be more than the file's count can state.
      return output + " would be larger than " + (o.avi1 ? "2048 MiB" : "an OpenDML file can index") + " (" +
             std::to_string(outcome.plannedFrames) + " frames of " + std::to_string(p.frameWidth) + " x " +
             std::to_string(p.frameHeight) + "); use fewer or smaller images or fewer frames. Nothing was written";
    case ConversionResult::cannotCreate:
      if (const auto& clash = outcome.clashingInput) {
        // The tool's own UTF-8 names: the library's would be in the ANSI code page on Windows.
        const std::string input =
            clash->list ? job.listName.value_or("")
                        : "entry " + std::to_string(clash->entry + 1) + " \"" + job.names[clash->entry] + "\"";
        return output + " is also an input (" + input + "); name another output file";
      }
      return "cannot create " + output + ": " + kestrio::cli::systemText(errno) +
             "; check that its folder exists and is writable";
    case ConversionResult::listUnusable: return kNoImage;
    case ConversionResult::badFrameRate:
      return "the frame rate must be above 0 and at most 1000000 frames per second, in-between frames included";
    case ConversionResult::writeFailed:
      return "writing " + (job.toStandardOutput ? "the video to standard output" : output) +
             " failed: " + kestrio::cli::writeFailureText(outcome.systemError) + "; " +
             (job.toStandardOutput ? "it" : "the file") + " is incomplete";
    case ConversionResult::outOfMemory: return "out of memory; " + incompleteOutput(job);
    case ConversionResult::audioFailed:
#ifdef KESTRIO_HAVE_AUDIO
      return "reading the sound of " + o.audio.value_or("") + " failed (" + job.audio->failure() + "); " + output +
             " is incomplete";
#else
      break;
#endif
    case ConversionResult::entriesRefused:
      // Without --strict only a list of which no entry can be read is refused; its warnings went unsaid.
      if (!o.strict || job.unreadable == job.names.size()) {
        return "no entry of the list is a readable BMP file; nothing was written";
      }
      return std::to_string(job.unreadable) + " of " + std::to_string(job.names.size()) +
             " entries cannot be read, and --strict refuses them; nothing was written";
    case ConversionResult::systemFailure:
      return "the system failed a read of an image or refused a resource (file descriptors); try again. " +
             incompleteOutput(job);
  }
  return "stopped for an unknown reason";
}

std::string stoppedWhile(const Job& job, kestrio::ConversionResult result) {
  const std::string output = job.toStandardOutput ? "the video on standard output" : job.outputName;
  switch (result) {
    case kestrio::ConversionResult::writeFailed: return "writing " + output + "; it is incomplete";
    case kestrio::ConversionResult::systemFailure: return "writing " + output + "; it is incomplete, if created";
    default: return "converting; nothing was written";
  }
}

int report(const Options& o, const Job& job, const kestrio::ConversionOutcome& outcome) {
  const bool whole = outcome.result == kestrio::ConversionResult::written;
  if (!whole && kestrio::platform::stopRequested()) return stopped(stoppedWhile(job, outcome.result));
  if (!whole) return fail(failureText(outcome, o, job));
  if (outcome.openDmlSegments > 0) {
    std::fprintf(stderr,
                 "bmp2avi: the video is larger than 2048 MiB, so it is an OpenDML (AVI 2.0) file of %u segments\n",
                 outcome.openDmlSegments);
  }
  if (o.quiet) return 0;
  const kestrio::AviStreamParams& p = outcome.params;
  std::string sound;
  if (p.audio) {
    sound = ", sound at " + std::to_string(p.audio->sampleRate) + " Hz in " + std::to_string(p.audio->channels) +
            (p.audio->channels == 1 ? " channel" : " channels");
  }
  std::string whitePixels;
  if (job.unreadable > 0)
    whitePixels = ", " + std::to_string(job.unreadable) +
                  (job.unreadable == 1 ? " entry became a white pixel" : " entries became white pixels");
  std::FILE* summary = job.toStandardOutput ? stderr : stdout;
  errno = 0;
  std::fprintf(summary, "%s: %d frames, %d x %d, %s frames per second%s, %llu bytes%s\n",
               job.toStandardOutput ? "standard output" : kestrio::cli::withControlBytesEscaped(job.outputName).c_str(),
               p.frameCount, p.frameWidth, p.frameHeight, describeRate(p.frameRate).c_str(), sound.c_str(),
               static_cast<unsigned long long>(outcome.fileBytes), whitePixels.c_str());
  // The summary is what a person reads of the run: losing it fails the run.
  if (std::fflush(summary) != 0 || std::ferror(summary)) {
    return fail("the video is whole, but writing its summary failed: " + kestrio::cli::writeFailureText(errno));
  }
  return 0;
}

}  // namespace

const char* const kestrio::cli::kToolName = "bmp2avi";

int kestrio::cli::toolMain(int argc, char** argv) {
  Options o;
  Job job;
  if (const Stop stop = parseArguments(o, argc, argv)) return *stop;
  if (const Stop stop = frameHoldAndFade(o, job)) return *stop;
  if (const Stop stop = readEntries(o, job)) return *stop;
  if (const Stop stop = checkOutput(o, job)) return *stop;
#ifdef KESTRIO_HAVE_AUDIO
  if (const Stop stop = openAudio(o, job)) return *stop;
#endif

  kestrio::cli::FadeThreads fadeThreads(static_cast<unsigned>(o.threads));
  const Asked asked = makeRequest(o, job, fadeThreads);
  kestrio::ConversionOutcome outcome;
  try {
    outcome = kestrio::convertImageList(asked.request, asked.policies);
  } catch (const std::exception& failure) {
    // What else a helper thread met, carried to this thread.
    job.progress.reset();
    return fail(std::string(failure.what()) + "; " + incompleteOutput(job));
  }
  job.progress.reset();
  if (outcome.result == kestrio::ConversionResult::written) noteMisfits(o, job);
  return report(o, job, outcome);
}
