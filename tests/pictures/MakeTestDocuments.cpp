// make_test_documents FOLDER: the pictures of every kind as FOLDER/KIND.jpg,
// and the documents that LibreOffice makes of them (deck.ppt, deck.pptx,
// deck.odp, report.doc, report.docx, book.xls, book.xlsx); then pictures of
// every type as FOLDER/types/NAME and the documents made of them as
// FOLDER/types/mixed.*. Where a program it needs is missing it writes
// FOLDER/skipped.txt (or FOLDER/types/skipped.txt), which says which, for the
// tests to report.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/pictures/SamplePictures.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/Processes.h"

namespace {

using kestrio::testing::Bytes;
namespace testing = kestrio::testing;

std::string base64(const Bytes& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t index = 0; index < bytes.size(); index += 3) {
    const std::size_t left = bytes.size() - index;
    const std::uint32_t group = (static_cast<std::uint32_t>(bytes[index]) << 16) |
                                (left > 1 ? static_cast<std::uint32_t>(bytes[index + 1]) << 8 : 0) |
                                (left > 2 ? bytes[index + 2] : 0);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

const char* const kNamespaces = R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                                R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
                                R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
                                R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                                R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
                                R"( xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2")";

std::string frame(const Bytes& picture, const std::string& anchor) {
  return "<draw:frame" + anchor + R"( svg:x="1cm" svg:y="1cm" svg:width="16cm" svg:height="12cm">)" +
         "<draw:image><office:binary-data>" + base64(picture) + "</office:binary-data></draw:image></draw:frame>";
}

enum class Flat { presentation, text, spreadsheet };

// A flat OpenDocument presentation (one picture a slide), text (one a
// paragraph) or spreadsheet (one a row), the pictures' bytes inside it.
std::string flatDocument(const std::vector<testing::SamplePicture>& pictures, Flat flat) {
  const char* const anchored = R"( text:anchor-type="paragraph")";
  std::string body;
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    const Bytes& picture = pictures[index].bytes;
    switch (flat) {
      case Flat::presentation:
        body += "<draw:page draw:name=\"slide" + std::to_string(index) + "\">" + frame(picture, "") + "</draw:page>";
        break;
      case Flat::text: body += "<text:p>" + frame(picture, anchored) + "</text:p>"; break;
      case Flat::spreadsheet:
        body +=
            "<table:table-row><table:table-cell>" + frame(picture, anchored) + "</table:table-cell></table:table-row>";
        break;
    }
  }
  const std::string kind = flat == Flat::presentation ? "presentation" : flat == Flat::text ? "text" : "spreadsheet";
  if (flat == Flat::spreadsheet) body = "<table:table table:name=\"Sheet1\">" + body + "</table:table>";
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><office:document)") + kNamespaces +
         " office:mimetype=\"application/vnd.oasis.opendocument." + kind + "\"><office:body><office:" + kind + ">" +
         body + "</office:" + kind + "></office:body></office:document>";
}

void writeText(const std::string& path, const std::string& text) {
  testing::writeFileBytes(path, Bytes(text.begin(), text.end()));
}

// LibreOffice makes each (format, flat source) pair in FOLDER, all at once,
// each with a profile of its own.
void convertAll(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& formats) {
  std::string conversions;
  for (const auto& [format, source] : formats) {
    conversions += "soffice -env:UserInstallation=file://" + folder + "/profile-" + format +
                   " --headless --convert-to " + format + " --outdir " + testing::shellQuoted(folder) + " " +
                   testing::shellQuoted(folder + "/" + source) + " >/dev/null 2>&1 & ";
  }
  testing::runCommand(conversions + "wait");
  for (const auto& [format, source] : formats) {
    std::filesystem::remove_all(folder + "/profile-" + format);
  }
}

// Pictures of every type a document holds: PIL draws the bitmaps (a PNG
// with alpha, a GIF, a TIFF), the SVG is written here, and LibreOffice turns
// the SVG into an EMF and a WMF. Gives why not where a program is missing.
std::optional<std::string> makeTypedPictures(const std::string& folder) {
  const char* const draw = R"(
import random, sys
from PIL import Image, ImageDraw
def picture(width, height, seed, mode):
    image = Image.new(mode, (width, height))
    pen = ImageDraw.Draw(image)
    random.seed(seed)
    for _ in range(30):
        x, y = random.randrange(width), random.randrange(height)
        colour = tuple(random.randrange(256) for _ in mode)
        pen.ellipse([x, y, x + random.randrange(10, 80), y + random.randrange(10, 80)], fill=colour)
    return image
folder = sys.argv[1]
picture(320, 240, 1, "RGB").save(folder + "/photo.jpg", quality=90)
picture(200, 150, 2, "RGBA").save(folder + "/alpha.png")
picture(160, 120, 3, "RGB").convert("P").save(folder + "/anim.gif")
picture(180, 130, 4, "RGB").save(folder + "/scan.tif")
)";
  const std::string script = folder + "/draw.py";
  writeText(script, draw);
  if (testing::runCommand("/usr/bin/python3 " + testing::shellQuoted(script) + " " + testing::shellQuoted(folder) +
                          " 2>&1")
          .exitStatus != 0) {
    return "needs PIL for /usr/bin/python3 (python3-pil)";
  }
  writeText(folder + "/drawing.svg",
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
            "<rect x=\"10\" y=\"10\" width=\"180\" height=\"80\" fill=\"#c33\"/>"
            "<circle cx=\"100\" cy=\"50\" r=\"30\" fill=\"#3c3\"/></svg>\n");
  // One at a time: both read the same SVG into a file of its name.
  for (const char* format : {"emf", "wmf"}) convertAll(folder, {{format, "drawing.svg"}});
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_test_documents FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (!testing::haveProgram("soffice")) {
    writeText(folder + "/skipped.txt", "needs LibreOffice (soffice: libreoffice-impress, libreoffice-writer)");
    return 0;
  }
  // Photos of this size fill enough sectors that LibreOffice's compound
  // files interleave them with other streams.
  const auto pictures = testing::makeSamplePictures(folder, 800, 600);
  if (!pictures) {
    writeText(folder + "/skipped.txt", "needs cjpeg (libjpeg-turbo-progs)");
    return 0;
  }
  for (const testing::SamplePicture& picture : *pictures) {
    testing::writeFileBytes(folder + "/" + picture.kind + ".jpg", picture.bytes);
  }
  writeText(folder + "/deck.fodp", flatDocument(*pictures, Flat::presentation));
  writeText(folder + "/report.fodt", flatDocument(*pictures, Flat::text));
  writeText(folder + "/book.fods", flatDocument(*pictures, Flat::spreadsheet));
  convertAll(folder, {{"ppt", "deck.fodp"},
                      {"pptx", "deck.fodp"},
                      {"odp", "deck.fodp"},
                      {"doc", "report.fodt"},
                      {"docx", "report.fodt"},
                      {"xls", "book.fods"},
                      {"xlsx", "book.fods"}});

  const std::string types = folder + "/types";
  std::filesystem::create_directories(types);
  if (const auto missing = makeTypedPictures(types)) {
    writeText(types + "/skipped.txt", *missing);
    return 0;
  }
  std::vector<testing::SamplePicture> typed;
  for (const char* name : testing::kTypedPictureNames) {
    typed.push_back({name, testing::readFileBytes(types + "/" + name)});
  }
  writeText(types + "/mixed.fodp", flatDocument(typed, Flat::presentation));
  writeText(types + "/mixed.fodt", flatDocument(typed, Flat::text));
  writeText(types + "/mixed.fods", flatDocument(typed, Flat::spreadsheet));
  convertAll(types, {{"ppt", "mixed.fodp"},
                     {"pptx", "mixed.fodp"},
                     {"odp", "mixed.fodp"},
                     {"doc", "mixed.fodt"},
                     {"docx", "mixed.fodt"},
                     {"odt", "mixed.fodt"},
                     {"xls", "mixed.fods"},
                     {"xlsx", "mixed.fods"}});
  return 0;
}
