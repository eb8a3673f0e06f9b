// make_test_documents FOLDER: the pictures of every kind as FOLDER/KIND.jpg,
// and the documents that LibreOffice makes of them (deck.ppt, deck.pptx,
// deck.odp, report.doc, report.docx). Where a program it needs is missing it
// writes FOLDER/skipped.txt, which says which, for the tests to report.
#include <filesystem>
#include <iostream>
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
                                R"( xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2")";

std::string frame(const Bytes& picture, const std::string& anchor) {
  return "<draw:frame" + anchor + R"( svg:x="1cm" svg:y="1cm" svg:width="16cm" svg:height="12cm">)" +
         "<draw:image><office:binary-data>" + base64(picture) + "</office:binary-data></draw:image></draw:frame>";
}

// A flat OpenDocument presentation (one picture a slide) or text (one a
// paragraph), the pictures' bytes inside it.
std::string flatDocument(const std::vector<testing::SamplePicture>& pictures, bool presentation) {
  std::string body;
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    body += presentation ? "<draw:page draw:name=\"slide" + std::to_string(index) + "\">" +
                               frame(pictures[index].bytes, "") + "</draw:page>"
                         : "<text:p>" + frame(pictures[index].bytes, R"( text:anchor-type="paragraph")") + "</text:p>";
  }
  const std::string kind = presentation ? "presentation" : "text";
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><office:document)") + kNamespaces +
         " office:mimetype=\"application/vnd.oasis.opendocument." + kind + "\"><office:body><office:" + kind + ">" +
         body + "</office:" + kind + "></office:body></office:document>";
}

void writeText(const std::string& path, const std::string& text) {
  testing::writeFileBytes(path, Bytes(text.begin(), text.end()));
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
  writeText(folder + "/deck.fodp", flatDocument(*pictures, true));
  writeText(folder + "/report.fodt", flatDocument(*pictures, false));
  // One LibreOffice a format, all at once, each with a profile of its own.
  std::string conversions;
  const std::pair<const char*, const char*> formats[] = {{"ppt", "deck.fodp"},
                                                         {"pptx", "deck.fodp"},
                                                         {"odp", "deck.fodp"},
                                                         {"doc", "report.fodt"},
                                                         {"docx", "report.fodt"}};
  for (const auto& [format, source] : formats) {
    conversions += "soffice -env:UserInstallation=file://" + folder + "/profile-" + format +
                   " --headless --convert-to " + format + " --outdir " + testing::shellQuoted(folder) + " " +
                   testing::shellQuoted(folder + "/" + source) + " >/dev/null 2>&1 & ";
  }
  testing::runCommand(conversions + "wait");
  for (const auto& [format, source] : formats) {
    std::filesystem::remove_all(folder + "/profile-" + format);
  }
  return 0;
}
