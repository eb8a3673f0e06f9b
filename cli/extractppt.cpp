// extractppt [--to-end] [-y] INPUT [PREFIX]: writes every JPEG picture of a
// file, whole, to numbered .jpg files; with --to-end, copies out each JFIF
// picture to the end of the input, as the KESTRIOPPTEXTRACT library does for
// its hosts.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "cli/ToolVersion.h"
#include "cli/pictures/PicturesMode.h"
#include "extract/Extraction.h"
#include "platform/FileHandles.h"

namespace {

constexpr const char* kUsage = "usage: extractppt [--to-end] [-y] INPUT [PREFIX]   (extractppt --help tells more)\n";

constexpr const char* kHelp = R"(usage: extractppt [--to-end] [-y] INPUT [PREFIX]

Writes every JPEG picture found in INPUT to its own file, PREFIX and a number
as wide as the count needs: deck-01.jpg ... deck-12.jpg, in the order they
stand in INPUT. Without PREFIX the files go to the current folder, named
after INPUT without its extension (deck.ppt gives deck-1.jpg, ...). PREFIX
may name a folder ("slides/deck-").

The pictures (the default):
  ZIP files (.pptx, .docx, .xlsx, .odp, .odt, .epub) are read member by
  member, inflated, and OLE compound files (.ppt, .doc, .xls) stream by
  stream, so pictures are found whole; containers inside them are followed.
  Any other file, or a damaged container (with a warning), is searched as
  raw bytes. Every JPEG counts (JFIF, Exif, Adobe, plain), from its
  start-of-image marker to its end-of-image marker; an Exif thumbnail stays
  inside its photo. Pictures of the same bytes are written once; the others
  are listed as repeats. One line per picture: its name, width x height,
  bytes and where it was found (member or stream, offset). A picture whose
  bytes end early is written to the end of its stream and called incomplete.
  Existing files are never replaced without -y, the input never.
  The input is read in pieces and each picture written as it is found, so
  inputs of any size (disk images) take little memory; INPUT "-" is
  standard input. A container, nested ones included, inflates to at most
  1000 bytes for each byte of INPUT and 4 GiB in all (--max-inflate BYTES
  sets the second). On a terminal a progress line shows after a second.

--to-end:
  What the KESTRIOPPTEXTRACT library does: the raw bytes are scanned for
  JFIF headers (the bytes "JFIF" and a zero byte), and each file holds INPUT
  from its picture's first byte to the end of INPUT, later pictures
  included. Names are PREFIX1.jpg, PREFIX2.jpg, ... without zeros, and files
  of the same names are replaced.

  -y, --yes   replace existing files of the same names
  -q, --quiet no progress line
  --max-inflate BYTES
              let containers inflate to BYTES in all (default 4294967296)
  -h, --help  show this text
  --version   show the version

Exit status: 0 when the whole input was searched and every picture written,
1 on any failure (one line on standard error says which; files written
before stay), 2 for wrong arguments.
)";

std::string picturesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

std::string failureLine(const kestrio::ExtractionOutcome& outcome, const std::string& input) {
  using kestrio::ExtractionStatus;
  const std::string reason = kestrio::cli::systemText(outcome.systemError);
  std::string output = "'";
  output += kestrio::cli::utf8FromFileName(outcome.outputName);
  output += "'";
  switch (outcome.status) {
    case ExtractionStatus::completed: break;
    case ExtractionStatus::inputNotOpened: return "cannot open input '" + input + "': " + reason;
    case ExtractionStatus::outputNotCreated: return "cannot create " + output + ": " + reason;
    case ExtractionStatus::outputIsInput: return output + " would replace the input; give another PREFIX";
    case ExtractionStatus::inputReadFailed: return "reading '" + input + "' failed: " + reason;
    case ExtractionStatus::inputSeekFailed:
      return "cannot reposition '" + input + "' to copy " + output + ": " + reason;
    case ExtractionStatus::outputWriteFailed: return "writing " + output + " failed: " + reason;
  }
  return "stopped for an unknown reason";
}

struct Arguments {
  bool help = false;
  bool version = false;
  bool toEnd = false;
  kestrio::pictures::PicturesOptions pictures;
  std::vector<std::string> names;  // INPUT and PREFIX
};

// A count of bytes in decimal digits, at least 1.
std::optional<std::uint64_t> byteCount(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

std::optional<Arguments> parsed(int argc, char** argv) {
  Arguments arguments;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.names.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    } else if (argument == "--version") {
      arguments.version = true;
    } else if (argument == "--to-end") {
      arguments.toEnd = true;
    } else if (argument == "-y" || argument == "--yes") {
      arguments.pictures.replace = true;
    } else if (argument == "-q" || argument == "--quiet") {
      arguments.pictures.quiet = true;
    } else if (argument == "--max-inflate" && index + 1 < argc) {
      const std::optional<std::uint64_t> bytes = byteCount(argv[++index]);
      if (!bytes) return std::nullopt;
      arguments.pictures.inflate.maxBytes = *bytes;
    } else {
      return std::nullopt;
    }
  }
  const bool namesGiven = !arguments.names.empty() && arguments.names.size() <= 2;
  if (!arguments.help && !arguments.version && !namesGiven) return std::nullopt;
  return arguments;
}

int run(int argc, char** argv) {
  const std::optional<Arguments> arguments = parsed(argc, argv);
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (arguments->help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (arguments->version) {
    kestrio::cli::printVersion("extractppt");
    return 0;
  }
  const std::string& input = arguments->names[0];
  // The default mode reads "-" as standard input; --to-end, as the library does, a file.
  const bool standardInput = input == "-" && !arguments->toEnd;
  const std::string stem = standardInput ? std::string("stdin") : kestrio::cli::stemOf(input);
  const std::string prefix = arguments->names.size() == 2 ? arguments->names[1] : stem + "-";
  if (!arguments->toEnd) return kestrio::pictures::writeThePictures(input, prefix, arguments->pictures);

  const kestrio::platform::FileHandle file = kestrio::cli::openArgumentPath(input, "rb");
  if (!file) {
    kestrio::ExtractionOutcome notOpened;
    notOpened.status = kestrio::ExtractionStatus::inputNotOpened;
    notOpened.systemError = errno;
    std::fprintf(stderr, "extractppt: %s\n", failureLine(notOpened, input).c_str());
    return 1;
  }
  const kestrio::ExtractionOutcome outcome = kestrio::extractPictures(
      file.get(), kestrio::cli::fileNameFromArgument(prefix), [](const kestrio::platform::FileName& name) {
        std::printf("%s\n", kestrio::cli::utf8FromFileName(name).c_str());
      });
  if (outcome.status != kestrio::ExtractionStatus::completed) {
    std::fprintf(stderr, "extractppt: %s (%s written before)\n", failureLine(outcome, input).c_str(),
                 picturesText(outcome.picturesWritten).c_str());
    return 1;
  }
  std::printf("%s written\n", picturesText(outcome.picturesWritten).c_str());
  return 0;
}

}  // namespace

const char* const kestrio::cli::kToolName = "extractppt";

int kestrio::cli::toolMain(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "extractppt: %s\n", error.what());
    return 1;
  }
}
