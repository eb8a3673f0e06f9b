// Documents that LibreOffice wrote, with pictures of every kind: each
// picture comes out once, byte for byte the JPEG that went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extract/Extraction.h"
#include "tests/pictures/DocumentTestName.h"
#include "tests/pictures/SamplePictures.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Utf8Paths.h"

namespace kestrio {
namespace {

using testing::Bytes;

struct Document {
  const char* name;
  bool compoundFile;  // whose sectors may split a picture in the raw file
};

const Document kDocuments[] = {
    {"deck.ppt", true},  {"report.doc", true}, {"deck.pptx", false}, {"report.docx", false},
    {"deck.odp", false}, {"book.xls", true},   {"book.xlsx", false},
};

void PrintTo(const Document& document, std::ostream* out) { *out << document.name; }

// The documents and the pictures in them, made once for all tests by
// make_test_documents; it leaves a note instead where it cannot.
class DocumentPicturesTest : public ::testing::TestWithParam<Document> {
 protected:
  void SetUp() override {
    if (std::filesystem::exists(folder("skipped.txt"))) {
      const Bytes skipped = testing::readFileBytes(folder("skipped.txt"));
      GTEST_SKIP() << std::string(skipped.begin(), skipped.end());
    }
    const std::string name = GetParam().name;
    if (name.starts_with("book.") && !std::filesystem::exists(folder(name))) {
      GTEST_SKIP() << "LibreOffice wrote no " << name << ": libreoffice-calc is needed";
    }
    for (const char* kind : testing::kSamplePictureKinds) {
      pictures.push_back({kind, testing::readFileBytes(folder(std::string(kind) + ".jpg"))});
      ASSERT_FALSE(pictures.back().bytes.empty()) << kind;
    }
  }

  static std::string folder(const std::string& name) { return std::string(TEST_DOCUMENTS) + "/" + name; }
  static std::string documentPath(const Document& document) { return folder(document.name); }

  std::vector<testing::SamplePicture> pictures;
};

std::map<std::string, Bytes> picturesIn(const std::string& folder) {
  std::map<std::string, Bytes> files = testing::filesIn(folder);
  std::erase_if(files, [](const auto& file) { return !file.first.ends_with(".jpg"); });
  return files;
}

TEST_P(DocumentPicturesTest, GivesEveryPictureOnceAsItWentIn) {
  const Document& document = GetParam();
  const Bytes input = testing::readFileBytes(documentPath(document));
  ASSERT_FALSE(input.empty()) << "LibreOffice wrote no " << document.name;
  testing::ScratchFolder out;
  const testing::ToolRun tool =
      testing::runTool(EXTRACTPPT_TOOL, out.path(), testing::shellQuoted(documentPath(document)) + " pic-");
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  EXPECT_EQ(tool.error, "");
  EXPECT_NE(tool.out.find("6 pictures written\n"), std::string::npos) << tool.out;

  std::vector<Bytes> written;
  for (const auto& [name, bytes] : picturesIn(out.path())) written.push_back(bytes);
  for (const testing::SamplePicture& picture : pictures) {
    SCOPED_TRACE(picture.kind);
    EXPECT_EQ(std::count(written.begin(), written.end(), picture.bytes), 1) << tool.out;
  }
  EXPECT_EQ(written.size(), pictures.size()) << tool.out;
  if (document.compoundFile) {
    // The fixture shows the fault: a picture is not in one piece in the file.
    const bool split = std::any_of(pictures.begin(), pictures.end(), [&](const testing::SamplePicture& picture) {
      return std::search(input.begin(), input.end(), picture.bytes.begin(), picture.bytes.end()) == input.end();
    });
    EXPECT_TRUE(split) << "no picture's sectors are split: make the pictures larger";
  }
}

// --to-end writes what the library writes for its hosts, name for name.
TEST_P(DocumentPicturesTest, ToEndWritesTheLibrarysFiles) {
  const Document& document = GetParam();
  testing::ScratchFolder tool;
  testing::ScratchFolder library;
  const testing::ToolRun run = testing::runTool(EXTRACTPPT_TOOL, tool.path(),
                                                "--to-end " + testing::shellQuoted(documentPath(document)) + " pic-");
  EXPECT_EQ(run.exitStatus, 0) << run.error;
  const std::wstring input = testing::wideFromUtf8(documentPath(document));
  const std::wstring prefix = testing::wideFromUtf8(library.file("pic-"));
  EXPECT_EQ(extractPictures(input.c_str(), prefix.c_str()).status, ExtractionStatus::completed);
  EXPECT_EQ(picturesIn(tool.path()), picturesIn(library.path()));
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, DocumentPicturesTest, ::testing::ValuesIn(kDocuments),
                         testing::DocumentTestName());

}  // namespace
}  // namespace kestrio
