// Documents that LibreOffice wrote with pictures of every type, one a slide,
// paragraph or row: with --all each comes out once, byte for byte the file
// that went in where the document keeps it as it was, with the same pixels
// where the document converted it; the manifest names each file, its SHA-256
// and the slide that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if KESTRIO_HAVE_JSON
#  include <nlohmann/json.hpp>
#endif

#include "tests/pictures/DocumentTestName.h"
#include "tests/pictures/SamplePictures.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

// What the manifest's "slides" array is expected to hold for a document: the picture's slide
// number, the word "document", or nothing.
enum class Use { none, slides, document };

// A picture named in neither list is not looked for by the extraction test. The SVG is one in all
// but the OpenDocument files.
struct TypedDocument {
  const char* name;
  std::vector<std::string> asTheyWent;  // kept byte for byte
  std::vector<std::string> samePixels;  // converted by LibreOffice into another type
  Use use;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypedDocument. Without it a failing case would print as a dump of the struct's bytes.
void PrintTo(const TypedDocument& document, std::ostream* out) { *out << document.name; }

// The order of these names matters: the manifest test takes the name at index n to sit on slide n
// + 1. This vector and the ones below must also stay above kTypedDocuments, which copies them
// during its own initialisation.
const std::vector<std::string> kEveryType(std::begin(testing::kTypedPictureNames),
                                          std::end(testing::kTypedPictureNames));
// Office Open XML keeps all but the SVG, which it replaces by a PNG.
const std::vector<std::string> kOpenXmlKeeps = {"photo.jpg", "alpha.png",   "anim.gif",
                                                "scan.tif",  "drawing.emf", "drawing.wmf"};
// The binary formats' BLIPs know no GIF and TIFF: LibreOffice stores PNGs.
const std::vector<std::string> kBlipsKeep = {"photo.jpg", "alpha.png", "drawing.emf", "drawing.wmf"};
// These come back as PNG, so neither their bytes nor their extension can match the original, and
// only the pixels are compared.
const std::vector<std::string> kBlipsConvert = {"anim.gif", "scan.tif"};

const TypedDocument kTypedDocuments[] = {
    {"mixed.pptx", kOpenXmlKeeps, {}, Use::slides},      {"mixed.odp", kEveryType, {}, Use::slides},
    {"mixed.docx", kOpenXmlKeeps, {}, Use::document},    {"mixed.odt", kEveryType, {}, Use::document},
    {"mixed.xlsx", kOpenXmlKeeps, {}, Use::none},        {"mixed.ppt", kBlipsKeep, kBlipsConvert, Use::slides},
    {"mixed.doc", kBlipsKeep, kBlipsConvert, Use::none}, {"mixed.xls", kBlipsKeep, kBlipsConvert, Use::none},
};

std::string typesFolder(const std::string& name) { return std::string(TEST_DOCUMENTS) + "/types/" + name; }

// Whether PIL decodes the two files to the same pixels.
bool samePixels(const std::string& first, const std::string& second) {
  // Converting both to RGBA lets a palette or grey picture equal its truecolour copy. Of an
  // animated GIF only the first frame is compared, as that is where PIL opens it.
  const std::string script =
      "import sys; from PIL import Image; "
      "sys.exit(0 if Image.open(sys.argv[1]).convert('RGBA').tobytes() == "
      "Image.open(sys.argv[2]).convert('RGBA').tobytes() else 1)";
  // An uncaught Python exception also exits with 1, so a file that PIL cannot open, or a missing
  // PIL, counts as different pixels.
  return testing::runCommand("/usr/bin/python3 -c " + testing::shellQuoted(script) + " " + testing::shellQuoted(first) +
                             " " + testing::shellQuoted(second) + " 2>&1")
             .exitStatus == 0;
}

std::string sha256Of(const std::string& path) {
  // sha256sum prints the digest, then a space and the path, so the text before the first space is
  // the digest.
  const testing::CommandResult sum = testing::runCommand("sha256sum " + testing::shellQuoted(path));
  return sum.output.substr(0, sum.output.find(' '));
}

// Why the tests of document `name` cannot run, where they cannot.
std::optional<std::string> whyNotMade(const std::string& name) {
  // A note for all the test documents is taken before one for this folder alone, and its text
  // becomes the reason for skipping.
  for (const std::string& note : {std::string(TEST_DOCUMENTS) + "/skipped.txt", typesFolder("skipped.txt")}) {
    if (std::filesystem::exists(note)) {
      const Bytes skipped = testing::readFileBytes(note);
      return std::string(skipped.begin(), skipped.end());
    }
  }
  // With no note, a single missing document skips only the tests that ask for it. Searching for
  // ".xls" matches .xlsx too, so both spreadsheets get the hint.
  if (!std::filesystem::exists(typesFolder(name))) {
    return "LibreOffice wrote no " + name +
           (name.find(".xls") != std::string::npos ? " (libreoffice-calc is needed)" : "");
  }
  return std::nullopt;
}

class PictureTypesTest : public ::testing::TestWithParam<TypedDocument> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so the tests
    // may assume that their document exists.
    if (const auto why = whyNotMade(GetParam().name)) GTEST_SKIP() << *why;
  }
};

// All tests of this fixture depend on mixed.odp being there, even the raw bytes one, which reads
// only two of the original pictures.
class TypedPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = whyNotMade("mixed.odp")) GTEST_SKIP() << *why;
  }
};

TEST_P(PictureTypesTest, GivesEveryPictureOnceAsItWentIn) {
  const TypedDocument& document = GetParam();
  testing::ScratchFolder out;
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out.path(),
                                                 "--all " + testing::shellQuoted(typesFolder(document.name)) + " p-");
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  // A warning on standard error fails the test even when the exit status is 0.
  EXPECT_EQ(tool.error, "");
  std::map<std::string, Bytes> written = testing::filesIn(out.path());
  for (const std::string& original : document.asTheyWent) {
    SCOPED_TRACE(original);
    const Bytes bytes = testing::readFileBytes(typesFolder(original));
    // A count of 0 means the picture was lost or altered, 2 that it was written twice. Right bytes
    // under a wrong extension do not count.
    const auto same = std::count_if(written.begin(), written.end(), [&](const auto& file) {
      return file.second == bytes &&
             std::filesystem::path(file.first).extension() == std::filesystem::path(original).extension();
    });
    EXPECT_EQ(same, 1) << tool.out;
  }
  for (const std::string& original : document.samePixels) {
    SCOPED_TRACE(original);
    const auto same = std::count_if(written.begin(), written.end(), [&](const auto& file) {
      // The extension is tested first, so that Python is started only for PNG files.
      return file.first.ends_with(".png") && samePixels(out.file(file.first), typesFolder(original));
    });
    EXPECT_EQ(same, 1) << tool.out;
  }
}

#if KESTRIO_HAVE_JSON
TEST_P(PictureTypesTest, ManifestNamesEachFileItsHashAndWhereItIsUsed) {
  const TypedDocument& document = GetParam();
  testing::ScratchFolder out;
  const testing::ToolRun tool = testing::runTool(
      EXTRACTPPT_TOOL, out.path(), "--all --json " + testing::shellQuoted(typesFolder(document.name)) + " p-");
  // This must stop the test, because the parser throws on output that is not JSON.
  ASSERT_EQ(tool.exitStatus, 0) << tool.error;
  const nlohmann::json manifest = nlohmann::json::parse(tool.out);
  ASSERT_TRUE(manifest.is_array());
  // Together with the lookups by name below, equal counts keep a file from being written without
  // an entry in the manifest.
  ASSERT_EQ(manifest.size(), testing::filesIn(out.path()).size()) << tool.out;
  std::map<std::string, std::vector<int>> slidesOf;  // by original
  for (const nlohmann::json& picture : manifest) {
    const std::string file = picture.at("file");
    SCOPED_TRACE(file);
    // The digest comes from a separate program, so the tool's hashing is not checked against
    // itself.
    EXPECT_EQ(picture.at("sha256"), sha256Of(out.file(file)));
    EXPECT_EQ(picture.at("bytes"), std::filesystem::file_size(out.file(file)));
    EXPECT_TRUE(picture.at("complete").get<bool>());
    EXPECT_FALSE(picture.at("thumbnail").get<bool>());
    EXPECT_TRUE(picture.at("repeat_of").is_null());
    EXPECT_TRUE(picture.at("source").is_string());
    const Bytes bytes = testing::readFileBytes(out.file(file));
    for (std::size_t index = 0; index < std::size(testing::kTypedPictureNames); ++index) {
      const std::string original = testing::kTypedPictureNames[index];
      // The picture is recognised by its bytes alone. One that LibreOffice converted equals no
      // original, so its slides are not checked here.
      if (testing::readFileBytes(typesFolder(original)) != bytes) continue;
      const nlohmann::json& slides = picture.at("slides");
      switch (document.use) {
        // Slides count from 1 and indexes from 0: the name at index 3 is expected on slide 4.
        case Use::slides: EXPECT_EQ(slides, nlohmann::json::array({index + 1})) << original; break;
        case Use::document: EXPECT_EQ(slides, nlohmann::json::array({"document"})) << original; break;
        // An unknown place is an empty array, not null.
        case Use::none: EXPECT_EQ(slides, nlohmann::json::array()) << original; break;
      }
    }
  }
}
#endif

// The preview an .odp keeps is left out and counted, and written, marked,
// with --thumbnails; --list writes nothing and lists the same.
TEST_F(TypedPicturesTest, ThumbnailsOnlyWhenAskedAndListWritesNothing) {
  const std::string deck = testing::shellQuoted(typesFolder("mixed.odp"));
  testing::ScratchFolder plain;
  const testing::ToolRun written = testing::runTool(EXTRACTPPT_TOOL, plain.path(), "--all " + deck + " p-");
  EXPECT_NE(written.out.find(", 1 thumbnail left out (--thumbnails writes them)\n"), std::string::npos) << written.out;
  testing::ScratchFolder listed;
  const testing::ToolRun list = testing::runTool(EXTRACTPPT_TOOL, listed.path(), "--all --list " + deck + " p-");
  EXPECT_EQ(list.exitStatus, 0) << list.error;
  EXPECT_TRUE(testing::filesIn(listed.path()).empty());
  // Drops the last line, which may differ between the two runs. The search starts before the final
  // newline: for "a\nb\n" it starts at 2, finds the newline at 1 and leaves "a".
  const auto lines = [](const std::string& out) { return out.substr(0, out.rfind('\n', out.size() - 2)); };
  EXPECT_EQ(lines(list.out), lines(written.out));
  testing::ScratchFolder previews;
  const testing::ToolRun thumbnails =
      testing::runTool(EXTRACTPPT_TOOL, previews.path(), "--all --thumbnails " + deck + " p-");
  EXPECT_EQ(thumbnails.exitStatus, 0) << thumbnails.error;
  // The one extra file is the preview that the plain run counted as left out.
  EXPECT_EQ(testing::filesIn(previews.path()).size(), testing::filesIn(plain.path()).size() + 1);
  EXPECT_NE(thumbnails.out.find(" (thumbnail): PNG, "), std::string::npos) << thumbnails.out;
  EXPECT_NE(thumbnails.out.find("'Thumbnails/thumbnail.png'"), std::string::npos) << thumbnails.out;
}

#if KESTRIO_HAVE_JSON
// Raw bytes name no member and no slide: a photo and a PNG placed in filler.
TEST_F(TypedPicturesTest, RawBytesHaveNoSourceAndNoSlides) {
  testing::ScratchFolder out;
  // The filler's length is the offset expected of the JPEG below, so the two 3000s must change
  // together.
  Bytes raw(3000, 0x20);
  for (const char* name : {"photo.jpg", "alpha.png"}) {
    const Bytes picture = testing::readFileBytes(typesFolder(name));
    raw.insert(raw.end(), picture.begin(), picture.end());
    raw.insert(raw.end(), 1000, 0x20);
  }
  // The input lies in the output folder, so this test counts manifest entries rather than files.
  testing::writeFileBytes(out.file("raw.bin"), raw);
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out.path(), "--all --json raw.bin p-");
  ASSERT_EQ(tool.exitStatus, 0) << tool.error;
  const nlohmann::json manifest = nlohmann::json::parse(tool.out);
  ASSERT_EQ(manifest.size(), 2u) << tool.out;
  EXPECT_EQ(manifest[0].at("type"), "JPEG");
  EXPECT_EQ(manifest[0].at("offset"), 3000);
  EXPECT_EQ(manifest[1].at("type"), "PNG");
  EXPECT_EQ(manifest[1].at("file"), "p-2.png");
  EXPECT_EQ(manifest[1].at("width"), 200);
  for (const nlohmann::json& picture : manifest) {
    // A missing source is null, while missing slides are an empty array.
    EXPECT_TRUE(picture.at("source").is_null());
    EXPECT_EQ(picture.at("slides"), nlohmann::json::array());
  }
}
#endif

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique,
// so a file name with its dot cannot serve as it is.
INSTANTIATE_TEST_SUITE_P(LibreOffice, PictureTypesTest, ::testing::ValuesIn(kTypedDocuments),
                         testing::DocumentTestName());

}  // namespace
}  // namespace kestrio
