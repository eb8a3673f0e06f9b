#include "pictures/pdf/PdfPictures.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pictures/JpegWalker.h"
#include "pictures/pdf/QpdfDocument.h"
#include "pictures/types/Jpeg2000Walker.h"

namespace kestrio::pictures {
namespace {

// The most an image's data is held, as the engine holds any one stream
// whole; a larger one is left out.
constexpr std::size_t kLargestImage = std::size_t{512} << 20;

class SourceBytes final : public PdfBytes {
 public:
  explicit SourceBytes(containers::RandomAccessSource& source) : source_(source) {}
  std::uint64_t size() const override { return source_.size(); }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* destination, std::size_t length) override {
    return source_.readAt(offset, {destination, length});
  }

 private:
  containers::RandomAccessSource& source_;
};

// Why images are left out, in the order the warning names them.
enum class LeftOut { rawPixels, ccittFax, jbig2, jpeg2000, unreadable, tooLarge, count };
constexpr std::array<const char*, static_cast<std::size_t>(LeftOut::count)> kLeftOutNames = {
    "raw pixels", "CCITT fax",
    "JBIG2",      "JPEG 2000 (--all writes them)",
    "unreadable", "past the inflation bound (--max-inflate raises it)"};

// What an image's last filter makes of it: nothing left out for a picture
// file's own data.
std::optional<LeftOut> leftOutFor(const std::vector<std::string>& filters) {
  const std::string last = filters.empty() ? "" : filters.back();
  if (last == "/DCTDecode" || last == "/JPXDecode") return std::nullopt;
  if (last == "/CCITTFaxDecode") return LeftOut::ccittFax;
  if (last == "/JBIG2Decode") return LeftOut::jbig2;
  return LeftOut::rawPixels;
}

// A DCT image's data as the engine checks a JPEG: walked from its first byte.
std::optional<FoundPicture> asJpeg(std::span<const std::uint8_t> bytes) {
  const std::optional<FoundJpeg> jpeg = walkJpeg(bytes, 0);
  if (!jpeg) return std::nullopt;
  return FoundPicture{PictureType::jpeg, 0, jpeg->length, jpeg->complete, jpeg->width, jpeg->height, {}, {}};
}

class PdfSearch {
 public:
  PdfSearch(QpdfDocument& document, const SearchOptions& options, containers::InflateBudget& budget)
      : document_(document), options_(options), budget_(budget) {}

  // The picture file that image `index`'s data is, or nothing when it is left out.
  std::optional<FoundPicture> picture(std::size_t index, std::vector<std::uint8_t>& bytes) {
    const PdfImage& image = document_.images()[index];
    if (const auto reason = leftOutFor(image.filters)) return leaveOut(*reason);
    const bool jpeg = image.filters.back() == "/DCTDecode";
    if (!jpeg && !options_.allTypes) return leaveOut(LeftOut::jpeg2000);
    // Data decoded from filters before its own is inflation, as a ZIP member's.
    const bool inflates = image.filters.size() > 1;
    const std::size_t cap = inflates
                                ? static_cast<std::size_t>(std::min<std::uint64_t>(budget_.remaining(), kLargestImage))
                                : kLargestImage;
    switch (document_.read(index, cap, bytes)) {
      case ImageData::read: break;
      case ImageData::tooLarge: return leaveOut(inflates ? LeftOut::tooLarge : LeftOut::unreadable);
      case ImageData::unreadable: return leaveOut(LeftOut::unreadable);
    }
    if (inflates && !budget_.spend(bytes.size())) return leaveOut(LeftOut::tooLarge);
    std::optional<FoundPicture> found = jpeg ? asJpeg(bytes) : walkJpeg2000(bytes);
    if (!found) return leaveOut(LeftOut::unreadable);
    // The file is the image's data whole, whatever its check found of its end.
    found->length = bytes.size();
    return found;
  }

  // The one line that says which images were left out, and why; empty when none were.
  std::string leftOutLine(const std::string& described) const {
    std::size_t total = 0;
    std::string reasons;
    for (std::size_t index = 0; index < leftOut_.size(); ++index) {
      if (index == static_cast<std::size_t>(LeftOut::jpeg2000) && total != 0) {
        reasons += " (no picture files of their own)";
      }
      if (leftOut_[index] == 0) continue;
      total += leftOut_[index];
      reasons += (reasons.empty() ? "" : ", ") + std::to_string(leftOut_[index]) + " " + kLeftOutNames[index];
    }
    if (total == 0) return "";
    return std::to_string(total) + (total == 1 ? " image of " : " images of ") + described +
           (total == 1 ? " is" : " are") + " left out: " + reasons;
  }

 private:
  std::nullopt_t leaveOut(LeftOut reason) {
    ++leftOut_[static_cast<std::size_t>(reason)];
    return std::nullopt;
  }

  QpdfDocument& document_;
  const SearchOptions& options_;
  containers::InflateBudget& budget_;
  std::array<std::size_t, static_cast<std::size_t>(LeftOut::count)> leftOut_{};
};

}  // namespace

std::optional<std::string> searchPdf(containers::RandomAccessSource& source, const std::string& name,
                                     const SearchOptions& options, const SearchHooks& hooks,
                                     containers::InflateBudget& budget) {
  const std::string described = name.empty() ? "the input" : "'" + name + "'";
  SourceBytes bytes(source);
  QpdfDocument document(bytes, described, hooks.onWarning);
  if (document.problem()) return document.problem();
  PdfSearch search(document, options, budget);
  for (std::size_t index = 0; index < document.images().size(); ++index) {
    std::vector<std::uint8_t> data;
    const std::optional<FoundPicture> found = search.picture(index, data);
    if (!found) continue;
    const PdfImage& image = document.images()[index];
    const std::string stream = name.empty() ? image.object : name + "/" + image.object;
    hooks.onPicture(Picture{stream, *found, 0, data, false, image.pages, true});
  }
  if (const std::string line = search.leftOutLine(described); !line.empty()) hooks.onWarning(line);
  if (const std::size_t problems = document.warnings(); problems != 0) {
    hooks.onWarning("qpdf met " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
                    " reading the images of " + described + ", the first: " + document.firstWarning());
  }
  return std::nullopt;
}

bool pdfBuilt() { return true; }

}  // namespace kestrio::pictures
