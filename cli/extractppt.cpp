// extractppt [--all] [--json] [--list] [--to-end] [-y] ... INPUT [PREFIX]: writes
// every JPEG picture of a file (with --all every picture), whole, to numbered
// files; with --to-end, copies out each JFIF
// picture to the end of the input, as the KESTRIOPPTEXTRACT library does for
// its hosts.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/EscapedText.h"
#include "cli/StopSignals.h"
#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "cli/ToolVersion.h"
#include "cli/pictures/PicturesMode.h"
#include "extract/Extraction.h"
#include "platform/FileHandles.h"
#include "platform/StopRequest.h"

namespace {

// Every wrong-argument path prints this to standard error and returns 2. It goes through fputs,
// not printf, so a percent sign added here would stay plain text.
constexpr const char* kUsage =
    "usage: extractppt [--all] [--thumbnails] [--json] [--list] [-q] [--max-inflate BYTES] [--to-end] [-y] INPUT "
    "[PREFIX]"
    "   (extractppt --help tells more)\n";

// A raw string literal: line breaks, quotes and indentation are printed just as they stand, and a
// closing parenthesis followed directly by a double quote would end it. The option names, limits
// and exit statuses are typed by hand, so a change to parsed, run or a default must be repeated
// here.
constexpr const char* kHelp =
    R"(usage: extractppt [--all] [--thumbnails] [--json] [--list] [-q] [--max-inflate BYTES] [--to-end] [-y] INPUT [PREFIX]

Writes every JPEG picture found in INPUT to its own file, PREFIX and a number
as wide as the count needs: deck-01.jpg ... deck-12.jpg, in the order they
stand in INPUT. Without PREFIX the files go to the current folder, named
after INPUT without its extension (deck.ppt gives deck-1.jpg, ...). PREFIX
may name a folder ("slides/deck-").

The pictures (the default):
  ZIP files (.pptx, .docx, .xlsx, .odp, .odt, .epub) are read member by
  member, inflated, and OLE compound files (.ppt, .doc, .xls) stream by
  stream, so pictures are found whole; containers inside them are followed.
  A ZIP cut short, its directory gone, is read through its members' local
  headers (with a warning). Any other file, or a damaged container (with a
  warning), is searched as raw bytes. A PDF (read through qpdf where the
  build has it) gives each image whose data is a picture file whole: DCT
  data as .jpg, decoded first from filters before it (Flate), and with
  --all JPX data as .jp2, each with the pages that show it; other images
  (raw pixels, CCITT fax, JBIG2) are counted on one line and left out. Every JPEG counts (JFIF, Exif, Adobe, plain), from its
  start-of-image marker to its end-of-image marker; an Exif thumbnail stays
  inside its photo. Pictures of the same bytes are written once; the others
  are listed as repeats. One line per picture: its name, width x height,
  bytes and where it was found (member or stream, offset), and the slides
  that show it (.pptx, .odp, .ppt) or "in the document" (.docx, .odt). An
  .xls's drawing group is joined from its records before it is searched. A
  picture whose structure does not check out to its end is written as far as
  it goes, called incomplete, and warned about. Existing files are never
  replaced without -y, the input never: a file under a name the run could
  give (PREFIX, digits, an extension it writes) is refused before the search.
  The input is read in pieces and each picture written as it is found, so
  inputs of any size (disk images) take little memory; INPUT "-" is
  standard input. A container, nested ones included, inflates to at most
  1000 bytes for each byte of INPUT and 4 GiB in all (--max-inflate BYTES
  sets the second). On a terminal a progress line shows after a second.

  --all         every picture type, each with its extension: JPEG, PNG (to
                IEND, CRCs checked), GIF (to its trailer), TIFF, BMP (an
                Office DIB given its file header), EMF, WMF (given its
                placeable header where Office leaves it out), EMZ/WMZ
                inflated, SVG, JPEG 2000; from .ppt, .doc and .xls the BLIP
                records, metafiles inflated, a PICT's header checked; in raw
                bytes PNG and GIF too
  --thumbnails  write the previews that documents keep (docProps/thumbnail.*,
                Thumbnails/thumbnail.png) too, marked (thumbnail)
  --json        print one JSON array instead of the lines: per picture file,
                type, width, height, bytes, sha256, source, offset, slides,
                repeat_of, thumbnail, complete
  --list        write no file: list (or, with --json, describe) what would be
                written

--to-end:
  What the KESTRIOPPTEXTRACT library does: the raw bytes are scanned for
  JFIF headers (the bytes "JFIF" and a zero byte), and each file holds INPUT
  from its picture's first byte to the end of INPUT, later pictures
  included. Names are PREFIX1.jpg, PREFIX2.jpg, ... without zeros, and files
  of the same names are replaced. Each name is listed as its file is
  complete; a closed standard output ends the copying at the next picture.

  -y, --yes   replace existing files of the same names
  -q, --quiet no progress line
  --max-inflate BYTES
              let containers inflate to BYTES in all (default 4294967296)
  -h, --help  show this text
  --version   show the version

Exit status: 0 when the whole input was searched and every picture written
whole, 3 when that was done but some pictures are incomplete, 1 on any
failure (one line on standard error says which; files written before stay),
2 for wrong arguments, 130 or 143 when SIGINT or SIGTERM stopped it (the
picture it cut short is removed).
)";

// Only 1 takes the singular: 0 gives "0 pictures", 1 gives "1 picture".
std::string picturesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

// Builds the message without a program name, a line break or escaping. Names stand in it raw, so
// callers pass the result through escaped before printing.
std::string failureLine(const kestrio::ExtractionOutcome& outcome, const std::string& input) {
  using kestrio::ExtractionStatus;
  // Taken from the error number kept in the outcome, not from errno, which later calls may have
  // changed by now.
  const std::string reason = kestrio::cli::systemText(outcome.systemError);
  std::string output = "'";
  output += kestrio::cli::utf8FromFileName(outcome.outputName);
  output += "'";
  // There is no default case, so a compiler that checks switches over enums can point out a status
  // added later. A value that matches no case reaches the return at the end.
  switch (outcome.status) {
    case ExtractionStatus::completed: break;
    case ExtractionStatus::inputNotOpened: return "cannot open input '" + input + "': " + reason;
    case ExtractionStatus::outputNotCreated: return "cannot create " + output + ": " + reason;
    // The one failure told without a system reason, because the clash of names is itself the
    // reason.
    case ExtractionStatus::outputIsInput: return output + " would replace the input; give another PREFIX";
    case ExtractionStatus::inputReadFailed: return "reading '" + input + "' failed: " + reason;
    case ExtractionStatus::inputSeekFailed:
      return "cannot reposition '" + input + "' to copy " + output + ": " + reason;
    case ExtractionStatus::outputWriteFailed: return "writing " + output + " failed: " + reason;
  }
  return "stopped for an unknown reason";
}

// Applied once to a finished message, after file names have been put in, so that control bytes in
// a name cannot act on the terminal or split a line.
std::string escaped(const std::string& text) { return kestrio::cli::withControlBytesEscaped(text); }

// Thrown when --to-end's list cannot be written, so that the extraction
// ends at once instead of copying on for a list nobody reads.
struct ListLost {
  // An errno value, or EIO where the failed write left errno at 0.
  int error;
};

// Each line goes out as its file is complete: a reader that went away is
// seen at the next picture, not at the end of the input.
void listLine(const std::string& line) {
  // Successful library calls do not reset errno, so without this a value left from earlier work
  // could be reported as the cause.
  errno = 0;
  // The line break belongs to the format, outside the escaped text, so it reaches the output as a
  // real one.
  std::printf("%s\n", escaped(line).c_str());
  // The flush brings out errors that buffering would hide until later. ferror also catches a
  // printf that failed by itself, since the stream's error flag stays set.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw ListLost{errno != 0 ? errno : EIO};
}

// --to-end's last line: its count, or why it stopped. A stop removes the
// picture it cut short; a failed write leaves it, as the library does.
int reportToEnd(const kestrio::ExtractionOutcome& outcome, const std::string& input) {
  const std::string count = picturesText(outcome.picturesWritten);
  // Asked before the status, because a stop can show up as a failed write. A signal also wins over
  // a completed outcome: the run then ends with the signal's status and no final count.
  if (const int signal = kestrio::platform::stopSignal()) {
    std::string removed;
    // Under a stop, only this status means that a file was cut short. With any other, removed
    // stays empty and the message names no file.
    if (outcome.status == kestrio::ExtractionStatus::outputWriteFailed) {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::path(outcome.outputName), ignored);
      removed = ": '" + kestrio::cli::utf8FromFileName(outcome.outputName) + "', half-written, is removed";
    }
    std::fprintf(stderr, "extractppt: %s%s (%s written before)\n", kestrio::cli::stoppedText(signal).c_str(),
                 escaped(removed).c_str(), count.c_str());
    return kestrio::cli::stoppedStatus(signal);
  }
  if (outcome.status != kestrio::ExtractionStatus::completed) {
    std::fprintf(stderr, "extractppt: %s (%s written before)\n", escaped(failureLine(outcome, input)).c_str(),
                 count.c_str());
    return 1;
  }
  // Can throw ListLost like the lines before it. run calls this function inside its try block, so
  // a list that fails only here still ends as a failure.
  listLine(count + " written");
  return 0;
}

struct Arguments {
  // Not empty when parsing ended at this option; the other fields then hold only what came before
  // it.
  std::string unknownOption;
  bool help = false;
  bool version = false;
  bool toEnd = false;
  // Read by the default mode only; under --to-end these settings are parsed but play no part.
  kestrio::pictures::PicturesOptions pictures;
  std::vector<std::string> names;  // INPUT and PREFIX
};

// A count of bytes in decimal digits, at least 1.
std::optional<std::uint64_t> byteCount(std::string_view text) {
  std::uint64_t value = 0;
  // Nineteen digits give at most 9999999999999999999, below 2^64 (18446744073709551616), so the
  // loop needs no overflow check. Leading zeros count towards the 19.
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (const char digit : text) {
    // Signs, spaces and unit suffixes are refused too: "+5" and "4G" give no value.
    if (digit < '0' || digit > '9') return std::nullopt;
    // "305" goes through 3 and 30 to 305.
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

// Has three results: no value when a byte count or the number of names is wrong, a value with
// unknownOption set, or arguments ready to use. Options and names may be mixed in any order until
// "--".
std::optional<Arguments> parsed(int argc, char** argv) {
  Arguments arguments;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    // A lone "-" is a name, as is an empty argument; the size test also keeps argument[0] from
    // being read on an empty view. After "--", "-deck.ppt" is a name too.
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
    } else if (argument == "--all") {
      arguments.pictures.allTypes = true;
    } else if (argument == "--thumbnails") {
      arguments.pictures.thumbnails = true;
    } else if (argument == "--json") {
      arguments.pictures.json = true;
    } else if (argument == "--list") {
      arguments.pictures.list = true;
    } else if (argument == "-q" || argument == "--quiet") {
      arguments.pictures.quiet = true;
    } else if (argument == "--max-inflate" && index + 1 < argc) {
      // The condition above has made sure that a next argument exists. The increment consumes it,
      // so the loop does not take the number for a name.
      const std::optional<std::uint64_t> bytes = byteCount(argv[++index]);
      if (!bytes) return std::nullopt;
      arguments.pictures.inflate.maxBytes = *bytes;
    } else {
      arguments.unknownOption = argument;
      return arguments;
    }
  }
  // One or two names are needed, but --help and --version work with any number, none included.
  const bool namesGiven = !arguments.names.empty() && arguments.names.size() <= 2;
  if (!arguments.help && !arguments.version && !namesGiven) return std::nullopt;
  return arguments;
}

int run(int argc, char** argv) {
  const std::optional<Arguments> arguments = parsed(argc, argv);
  // An unknown option comes before help: "--help --bogus" prints the usage and returns 2.
  if (!arguments || !arguments->unknownOption.empty()) {
    if (arguments) {
      std::fprintf(stderr, "extractppt: unknown option %s\n",
                   kestrio::cli::withControlBytesEscaped(arguments->unknownOption).c_str());
    }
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
  // Safe to index: help and version have returned by now, and for the rest parsed lets through
  // only one or two names.
  const std::string& input = arguments->names[0];
  // The default mode reads "-" as standard input; --to-end, as the library does, a file.
  const bool standardInput = input == "-" && !arguments->toEnd;
  const std::string stem = standardInput ? std::string("stdin") : kestrio::cli::stemOf(input);
  // The hyphen is added only to a derived stem; a given PREFIX is used as it stands.
  const std::string prefix = arguments->names.size() == 2 ? arguments->names[1] : stem + "-";
  // The default mode ends here with its own status; everything below serves --to-end.
  if (!arguments->toEnd) return kestrio::pictures::writeThePictures(input, prefix, arguments->pictures);

  const kestrio::platform::FileHandle file = kestrio::cli::openArgumentPath(input, "rb");
  if (!file) {
    kestrio::ExtractionOutcome notOpened;
    notOpened.status = kestrio::ExtractionStatus::inputNotOpened;
    // Saved before the message is built and printed, since those calls may change errno.
    notOpened.systemError = errno;
    std::fprintf(stderr, "extractppt: %s\n", escaped(failureLine(notOpened, input)).c_str());
    return 1;
  }
  // Counted here because a ListLost thrown out of extractPictures leaves no outcome to take the
  // count from.
  std::uint64_t written = 0;
  try {
    const kestrio::ExtractionOutcome outcome = kestrio::extractPictures(
        file.get(), kestrio::cli::fileNameFromArgument(prefix), [&written](const kestrio::platform::FileName& name) {
          // Counted before the line is printed: if the third picture's line fails, the message
          // says "3 pictures written", as that file is already complete.
          ++written;
          listLine(kestrio::cli::utf8FromFileName(name));
        });
    return reportToEnd(outcome, input);
  } catch (const ListLost& lost) {
    // A signal may be what broke the write, so its status goes before the plain failure's 1.
    if (const int signal = kestrio::platform::stopSignal()) {
      std::fprintf(stderr, "extractppt: %s (%s written)\n", kestrio::cli::stoppedText(signal).c_str(),
                   picturesText(written).c_str());
      return kestrio::cli::stoppedStatus(signal);
    }
    std::fprintf(stderr, "extractppt: writing the list of pictures to standard output failed: %s (%s written)\n",
                 kestrio::cli::writeFailureText(lost.error).c_str(), picturesText(written).c_str());
    return 1;
  }
}

}  // namespace

// Defined by its qualified name outside the unnamed namespace, so it must match a declaration in
// an included header and can be linked from other source files.
const char* const kestrio::cli::kToolName = "extractppt";

// The only function here with external linkage; the rest stays private to this source file.
int kestrio::cli::toolMain(int argc, char** argv) { return run(argc, argv); }
