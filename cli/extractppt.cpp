// extractppt INPUT [PREFIX]: copies every JFIF picture of a file out to
// numbered .jpg files, as the KESTRIOPPTEXTRACT library does for its hosts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "extract/Extraction.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "cli/ToolVersion.h"
#include "platform/FileHandles.h"

namespace {

constexpr const char* kUsage = "usage: extractppt INPUT [PREFIX]   (extractppt --help tells more)\n";

constexpr const char* kHelp = R"(usage: extractppt INPUT [PREFIX]

Copies every JFIF picture found in INPUT out to numbered files PREFIX1.jpg,
PREFIX2.jpg, ... in the order they stand in INPUT, and prints their names and
how many there are. Without PREFIX the files go to the current folder, named
after INPUT without its extension: deck.ppt gives deck-1.jpg, deck-2.jpg, ...
PREFIX may name a folder ("slides/deck-"); files of the same names are
replaced.

What is found: JPEG pictures with a JFIF header, recognised by the bytes
"JFIF" and a zero byte. JPEG pictures without a JFIF header, such as
camera pictures that carry only an Exif header, are not found.

Why a file can be larger than its picture: no end-of-picture marker is looked
for, so each file holds INPUT from its picture's first byte to the end of
INPUT, with every byte after the picture, later pictures included. Picture
viewers stop at the picture's end.

Exit status: 0 when the whole input was scanned, 1 on any failure (one line on
standard error says which; files written before stay), 2 for wrong arguments.
)";

std::string systemText(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

std::string picturesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

std::string failureLine(const kestrio::ExtractionOutcome& outcome, const std::string& input) {
  using kestrio::ExtractionStatus;
  const std::string reason = systemText(outcome.systemError);
  std::string output = "'";
  output += kestrio::cli::printableName(outcome.outputName);
  output += "'";
  switch (outcome.status) {
    case ExtractionStatus::completed:
      break;
    case ExtractionStatus::inputNotOpened:
      return "cannot open input '" + input + "': " + reason;
    case ExtractionStatus::outputNotCreated:
      return "cannot create " + output + ": " + reason;
    case ExtractionStatus::inputReadFailed:
      return "reading '" + input + "' failed: " + reason;
    case ExtractionStatus::inputSeekFailed:
      return "cannot reposition '" + input + "' to copy " + output + ": " + reason;
    case ExtractionStatus::outputWriteFailed:
      return "writing " + output + " failed: " + reason;
  }
  return "stopped for an unknown reason";
}

int run(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    kestrio::cli::printVersion("extractppt");
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string input = argv[1];
  const std::string prefix =
      argc == 3 ? argv[2] : kestrio::cli::stemOf(input) + "-";

  const kestrio::platform::FileHandle file = kestrio::cli::openArgumentPath(input, "rb");
  if (!file) {
    kestrio::ExtractionOutcome notOpened;
    notOpened.status = kestrio::ExtractionStatus::inputNotOpened;
    notOpened.systemError = errno;
    std::fprintf(stderr, "extractppt: %s\n", failureLine(notOpened, input).c_str());
    return 1;
  }
  const kestrio::ExtractionOutcome outcome = kestrio::extractPictures(
      file.get(), kestrio::cli::fileNameFromArgument(prefix),
      [](const kestrio::platform::FileName& name) { std::printf("%s\n", kestrio::cli::printableName(name).c_str()); });
  if (outcome.status != kestrio::ExtractionStatus::completed) {
    std::fprintf(stderr, "extractppt: %s (%s written before)\n", failureLine(outcome, input).c_str(),
                 picturesText(outcome.picturesWritten).c_str());
    return 1;
  }
  std::printf("%s written\n", picturesText(outcome.picturesWritten).c_str());
  return 0;
}

}  // namespace

int kestrio::cli::toolMain(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "extractppt: %s\n", error.what());
    return 1;
  }
}
