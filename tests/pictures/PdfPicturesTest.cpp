// PDF files that img2pdf and pypdf wrote: each image whose data is a picture
// file comes out byte for byte the file given to the producer, with the pages
// that show it; the other images are counted on one line; a damaged file is
// searched as raw bytes after one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#if KESTRIO_HAVE_JSON
#  include <nlohmann/json.hpp>
#endif

#include "tests/pictures/ContainerToolTest.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

std::string quoted(const std::string& text) { return testing::shellQuoted(text); }

class PdfPicturesTest : public testing::ContainerToolTest {
 protected:
  void SetUp() override {
    if (!KESTRIO_HAVE_QPDF) GTEST_SKIP() << "this build reads no PDF (libqpdf-dev)";
    ContainerToolTest::SetUp();
  }

  // A, B, A on three pages, as img2pdf writes them: one image object a page.
  std::string img2pdf() {
    if (!testing::findProgram("img2pdf")) return "";
    testing::writeFileBytes(folder_.file("a.jpg"), sample(0));
    testing::writeFileBytes(folder_.file("b.jpg"), sample(1));
    const testing::CommandResult made =
        testing::runCommand("cd " + quoted(folder_.path()) + " && img2pdf a.jpg b.jpg a.jpg -o made.pdf 2>&1");
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    return folder_.file("made.pdf");
  }

  // make_test_pdf.py's PDF: sample 0 behind Flate on pages 1 and 2 (through
  // looping forms), raw pixels, a JPEG 2000 file on page 2, sample 1 on page 3.
  std::string pypdf() {
    testing::writeFileBytes(folder_.file("flated.jpg"), sample(0));
    testing::writeFileBytes(folder_.file("plain.jpg"), sample(1));
    const std::string pillow = "from PIL import Image; Image.new('RGB', (16, 16), (1, 100, 200)).save('picture.jp2')";
    const testing::CommandResult jp2 =
        testing::runCommand("cd " + quoted(folder_.path()) + " && " KESTRIO_PYTHON " -c " + quoted(pillow) + " 2>&1");
    if (jp2.exitStatus != 0) return "";
    return script("made.pdf flated.jpg plain.jpg picture.jp2");
  }

  // make_test_pdf.py --bomb's PDF: a few KiB of filters that give 64 MiB.
  std::string bomb() { return script("--bomb made.pdf"); }

  // make_test_pdf.py run with `arguments` in the scratch folder: its
  // made.pdf, or nothing where pypdf is missing.
  std::string script(const std::string& arguments) {
    const testing::CommandResult made = testing::runCommand("cd " + quoted(folder_.path()) + " && " KESTRIO_PYTHON " " +
                                                            quoted(TEST_PDF_SCRIPT) + " " + arguments);
    if (made.exitStatus == 77) return "";
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    return folder_.file("made.pdf");
  }

  Bytes made(const std::string& name) const { return testing::readFileBytes(folder_.file(name)); }

  testing::ScratchFolder out_;

 private:
  testing::ScratchFolder folder_;
};

TEST_F(PdfPicturesTest, Img2pdfGivesEachJpegWithItsPage) {
  const std::string pdf = img2pdf();
  if (pdf.empty()) GTEST_SKIP() << "needs img2pdf";
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out_.path(), quoted(pdf) + " p-");
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  EXPECT_EQ(tool.error, "");
  const std::map<std::string, Bytes> written = testing::filesIn(out_.path());
  ASSERT_EQ(written.size(), 2u) << tool.out;
  EXPECT_EQ(written.at("p-1.jpg"), sample(0));
  EXPECT_EQ(written.at("p-2.jpg"), sample(1));
  for (const char* line : {"p-1.jpg: 96 x 64, ", "p-2.jpg: 96 x 64, ", "p-1.jpg (repeat): 96 x 64, "}) {
    EXPECT_NE(tool.out.find(line), std::string::npos) << line << "\n" << tool.out;
  }
  EXPECT_NE(tool.out.find(" at offset 0, page 1\n"), std::string::npos) << tool.out;
  EXPECT_NE(tool.out.find(" at offset 0, page 3\n"), std::string::npos) << tool.out;
}

TEST_F(PdfPicturesTest, FlateWrappedJpegAndJpeg2000ComeOutWholeTheRestCounted) {
  const std::string pdf = pypdf();
  if (pdf.empty()) GTEST_SKIP() << "needs pypdf (python3-pypdf) and Pillow with JPEG 2000";
  const testing::ToolRun jpegs = testing::runTool(EXTRACTPPT_TOOL, out_.path(), quoted(pdf) + " p-");
  EXPECT_EQ(jpegs.exitStatus, 0) << jpegs.error;
  EXPECT_EQ(jpegs.error,
            "extractppt: warning: 2 images of the input are left out: 1 raw pixels (no picture files of their own), "
            "1 JPEG 2000 (--all writes them)\n");
  const std::map<std::string, Bytes> written = testing::filesIn(out_.path());
  ASSERT_EQ(written.size(), 2u) << jpegs.out;
  EXPECT_EQ(written.at("p-1.jpg"), sample(0));
  EXPECT_EQ(written.at("p-2.jpg"), sample(1));
  EXPECT_NE(jpegs.out.find("p-1.jpg: 96 x 64, "), std::string::npos) << jpegs.out;
  EXPECT_NE(jpegs.out.find(" at offset 0, pages 1, 2\n"), std::string::npos) << jpegs.out;
  EXPECT_NE(jpegs.out.find(" at offset 0, page 3\n"), std::string::npos) << jpegs.out;

  testing::ScratchFolder every;
  const testing::ToolRun all = testing::runTool(EXTRACTPPT_TOOL, every.path(), "--all " + quoted(pdf) + " p-");
  EXPECT_EQ(all.exitStatus, 0) << all.error;
  EXPECT_EQ(all.error,
            "extractppt: warning: 1 image of the input is left out: 1 raw pixels (no picture files of their own)\n");
  const std::map<std::string, Bytes> allWritten = testing::filesIn(every.path());
  ASSERT_EQ(allWritten.size(), 3u) << all.out;
  EXPECT_EQ(allWritten.at("p-2.jp2"), made("picture.jp2"));
  EXPECT_NE(all.out.find("p-2.jp2: JPEG 2000, 16 x 16, "), std::string::npos) << all.out;
}

#if KESTRIO_HAVE_JSON
TEST_F(PdfPicturesTest, ManifestGivesThePagesAsSlides) {
  const std::string pdf = pypdf();
  if (pdf.empty()) GTEST_SKIP() << "needs pypdf (python3-pypdf) and Pillow with JPEG 2000";
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out_.path(), "--all --json " + quoted(pdf) + " p-");
  ASSERT_EQ(tool.exitStatus, 0) << tool.error;
  const nlohmann::json manifest = nlohmann::json::parse(tool.out);
  ASSERT_EQ(manifest.size(), 3u) << tool.out;
  const std::vector<std::pair<std::string, nlohmann::json>> expected = {
      {"p-1.jpg", {1, 2}}, {"p-2.jp2", {2}}, {"p-3.jpg", {3}}};
  for (std::size_t index = 0; index < expected.size(); ++index) {
    const nlohmann::json& picture = manifest[index];
    SCOPED_TRACE(expected[index].first);
    EXPECT_EQ(picture.at("file"), expected[index].first);
    EXPECT_EQ(picture.at("slides"), expected[index].second);
    EXPECT_EQ(picture.at("bytes"), testing::readFileBytes(out_.file(expected[index].first)).size());
    EXPECT_TRUE(picture.at("complete").get<bool>());
    EXPECT_TRUE(picture.at("source").get<std::string>().starts_with("object "));
    const testing::CommandResult sum = testing::runCommand("sha256sum " + quoted(out_.file(expected[index].first)));
    EXPECT_EQ(picture.at("sha256"), sum.output.substr(0, sum.output.find(' ')));
  }
}
#endif

// A pipe is copied to a file first, and read as the file is; so is a file
// whose header stands after other bytes, where readers look for it.
TEST_F(PdfPicturesTest, PipedOrPrefixedPdfIsReadAsTheFile) {
  const std::string pdf = pypdf();
  if (pdf.empty()) GTEST_SKIP() << "needs pypdf (python3-pypdf) and Pillow with JPEG 2000";
  testing::ScratchFolder fromFile;
  const testing::ToolRun file = testing::runTool(EXTRACTPPT_TOOL, fromFile.path(), quoted(pdf) + " p-");
  Bytes prefixed(700, 'x');
  const Bytes bytes = testing::readFileBytes(pdf);
  prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
  testing::ScratchFolder input;
  testing::writeFileBytes(input.file("prefixed.pdf"), prefixed);
  for (const std::string& arguments : {"- p- < " + quoted(pdf), quoted(input.file("prefixed.pdf")) + " p-"}) {
    SCOPED_TRACE(arguments);
    testing::ScratchFolder out;
    const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out.path(), arguments);
    EXPECT_EQ(tool.exitStatus, 0) << tool.error;
    EXPECT_EQ(tool.out, file.out);
    EXPECT_EQ(tool.error, file.error);
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(fromFile.path()));
  }
}

// The inflation bound holds for a PDF's filters as for a ZIP's members.
TEST_F(PdfPicturesTest, FlateWrappedJpegPastTheBoundIsLeftOut) {
  const std::string pdf = pypdf();
  if (pdf.empty()) GTEST_SKIP() << "needs pypdf (python3-pypdf) and Pillow with JPEG 2000";
  const testing::ToolRun tool =
      testing::runTool(EXTRACTPPT_TOOL, out_.path(), "--max-inflate 100 " + quoted(pdf) + " p-");
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  EXPECT_NE(tool.error.find(", 1 past the inflation bound (--max-inflate raises it)\n"), std::string::npos)
      << tool.error;
  const std::map<std::string, Bytes> written = testing::filesIn(out_.path());
  ASSERT_EQ(written.size(), 1u) << tool.out;
  EXPECT_EQ(written.at("p-1.jpg"), sample(1));
}

// Filters within filters are inflation too, stopped where the bound is
// reached rather than held whole.
TEST_F(PdfPicturesTest, FilterBombIsLeftOutAtTheBound) {
  const std::string pdf = bomb();
  if (pdf.empty()) GTEST_SKIP() << "needs pypdf (python3-pypdf)";
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out_.path(), quoted(pdf) + " p-");
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  EXPECT_EQ(tool.error,
            "extractppt: warning: 1 image of the input is left out: 1 past the inflation bound (--max-inflate raises "
            "it)\n");
  EXPECT_TRUE(testing::filesIn(out_.path()).empty()) << tool.out;
}

// Cut in half, the file is beyond qpdf's mending: the raw search finds the
// JPEGs that lie whole in what is left, and the one the cut runs through as
// incomplete.
TEST_F(PdfPicturesTest, DamagedFileIsSearchedAsRawBytes) {
  const std::string pdf = img2pdf();
  if (pdf.empty()) GTEST_SKIP() << "needs img2pdf";
  Bytes cut = testing::readFileBytes(pdf);
  cut.resize(cut.size() / 2);
  testing::writeFileBytes(out_.file("cut.pdf"), cut);
  const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out_.path(), "cut.pdf p-");
  const std::string damaged = "extractppt: warning: the input is a damaged PDF file (qpdf: ";
  EXPECT_TRUE(tool.error.starts_with(damaged)) << tool.error;
  EXPECT_NE(tool.error.find("); searched as raw bytes\n"), std::string::npos) << tool.error;
  EXPECT_EQ(tool.error.find(damaged, 1), std::string::npos) << tool.error;
  std::map<std::string, Bytes> written = testing::filesIn(out_.path());
  written.erase("cut.pdf");
  std::size_t whole = 0;
  std::size_t cutShort = 0;
  for (const auto& [name, bytes] : written) {
    SCOPED_TRACE(name);
    for (const Bytes& picture : {sample(0), sample(1)}) {
      if (bytes == picture) {
        ++whole;
        EXPECT_NE(std::search(cut.begin(), cut.end(), picture.begin(), picture.end()), cut.end());
      } else if (bytes.size() < picture.size() && std::equal(bytes.begin(), bytes.end(), picture.begin())) {
        ++cutShort;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), cut.end() - static_cast<std::ptrdiff_t>(bytes.size())));
      }
    }
  }
  EXPECT_GE(whole, 1u) << tool.out;
  EXPECT_EQ(whole + cutShort, written.size()) << tool.out;
  EXPECT_EQ(tool.exitStatus, cutShort == 0 ? 0 : 3) << tool.error;
}

}  // namespace
}  // namespace kestrio
