#include "pictures/pdf/PdfPictures.h"

// qpdf's headers keep an old smart pointer unless told that none is used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "pictures/JpegWalker.h"
#include "pictures/types/Jpeg2000Walker.h"

namespace kestrio::pictures {
namespace {

// The most an image's data is held, as the engine holds any one stream
// whole; a larger one is left out.
constexpr std::size_t kLargestImage = std::size_t{512} << 20;
// More XObject entries than any real document's pages name: a crafted file
// whose forms fan out is walked no further.
constexpr std::size_t kMostResourceSteps = std::size_t{1} << 22;

// The engine's source as qpdf reads its files: positioned reads at any place.
class SourceInput final : public InputSource {
 public:
  SourceInput(containers::RandomAccessSource& source, std::string name) : source_(source), name_(std::move(name)) {}

  qpdf_offset_t findAndSkipNextEOL() override {
    std::array<char, 4096> piece{};
    while (true) {
      const qpdf_offset_t start = position_;
      const std::size_t got = read(piece.data(), piece.size());
      if (got == 0) return position_;
      const auto end = piece.begin() + static_cast<std::ptrdiff_t>(got);
      const auto eol = std::find_if(piece.begin(), end, [](char c) { return c == '\r' || c == '\n'; });
      if (eol == end) continue;
      const qpdf_offset_t found = start + (eol - piece.begin());
      // Past every line end that follows, in this piece and the ones after.
      position_ = found;
      char next = 0;
      while (read(&next, 1) == 1) {
        if (next != '\r' && next != '\n') {
          unreadCh(next);
          break;
        }
      }
      return found;
    }
  }

  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return position_; }

  void seek(qpdf_offset_t offset, int whence) override {
    const auto size = static_cast<qpdf_offset_t>(source_.size());
    const qpdf_offset_t base = whence == SEEK_END ? size : whence == SEEK_CUR ? position_ : 0;
    // qpdf seeks by offsets it read from the file: each is checked before it is added.
    if ((offset < 0 && offset < -base) || (offset > 0 && offset > size - base)) {
      if (offset < 0) throw std::runtime_error(name_ + ": seek before the start of the file");
      position_ = size;
      return;
    }
    position_ = base + offset;
  }

  void rewind() override { position_ = 0; }

  std::size_t read(char* buffer, std::size_t length) override {
    last_offset = position_;
    const std::size_t got =
        source_.readAt(static_cast<std::uint64_t>(position_), {reinterpret_cast<std::uint8_t*>(buffer), length});
    position_ += static_cast<qpdf_offset_t>(got);
    return got;
  }

  void unreadCh(char) override {
    if (position_ > 0) --position_;
  }

 private:
  containers::RandomAccessSource& source_;
  std::string name_;
  qpdf_offset_t position_ = 0;
};

// Thrown by the sink once an image's data passes its cap; qpdf ends the
// stream's reading there.
struct TooLarge : std::runtime_error {
  TooLarge() : std::runtime_error("larger than the bound") {}
};

// An image's data, up to `cap` bytes.
class CappedSink final : public Pipeline {
 public:
  CappedSink(std::vector<std::uint8_t>& bytes, std::size_t cap)
      : Pipeline("image data", nullptr), bytes_(bytes), cap_(cap) {}
  void write(unsigned char const* data, std::size_t length) override {
    if (length > cap_ - bytes_.size()) {
      tooLarge_ = true;
      throw TooLarge();
    }
    bytes_.insert(bytes_.end(), data, data + length);
  }
  void finish() override {}
  bool tooLarge() const { return tooLarge_; }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::size_t cap_;
  bool tooLarge_ = false;
};

// Why images are left out, in the order the warning names them.
enum class LeftOut { rawPixels, ccittFax, jbig2, jpeg2000, unreadable, tooLarge, count };
constexpr std::array<const char*, static_cast<std::size_t>(LeftOut::count)> kLeftOutNames = {
    "raw pixels", "CCITT fax",
    "JBIG2",      "JPEG 2000 (--all writes them)",
    "unreadable", "past the inflation bound (--max-inflate raises it)"};

// The filters of a stream, in the order they decode, by their full names.
std::vector<std::string> filtersOf(QPDFObjectHandle dictionary) {
  static const std::map<std::string, std::string> abbreviations = {
      {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},  {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
      {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"}};
  std::vector<std::string> filters;
  const auto add = [&](QPDFObjectHandle& filter) {
    const std::string name = filter.isName() ? filter.getName() : "?";
    const auto full = abbreviations.find(name);
    filters.push_back(full == abbreviations.end() ? name : full->second);
  };
  QPDFObjectHandle filter = dictionary.getKey("/Filter");
  if (filter.isArray()) {
    for (QPDFObjectHandle& item : filter.getArrayAsVector()) add(item);
  } else if (!filter.isNull()) {
    add(filter);
  }
  return filters;
}

std::optional<LeftOut> leftOutFor(const std::string& last) {
  if (last == "/CCITTFaxDecode") return LeftOut::ccittFax;
  if (last == "/JBIG2Decode") return LeftOut::jbig2;
  if (last == "/DCTDecode" || last == "/JPXDecode") return std::nullopt;
  return LeftOut::rawPixels;
}

// An image XObject of the pages, and the pages that show it.
struct PageImage {
  QPDFObjectHandle stream;
  std::vector<std::string> pages;
};

// The images each page shows through its resources, and through the forms
// in them, each form once a page however the forms name each other.
class ImageUses {
 public:
  explicit ImageUses(const std::function<void(const std::string&)>& warn) : warn_(warn) {}

  void page(QPDFPageObjectHelper page, std::size_t number) {
    std::set<QPDFObjGen> formsSeen;
    std::vector<QPDFObjectHandle> resources = {page.getAttribute("/Resources", false)};
    while (!resources.empty()) {
      QPDFObjectHandle xobjects =
          resources.back().isDictionary() ? resources.back().getKey("/XObject") : QPDFObjectHandle();
      resources.pop_back();
      if (!xobjects.isDictionary()) continue;
      for (auto [key, xobject] : xobjects.getDictAsMap()) {
        if (++steps_ > kMostResourceSteps) {
          if (!saidTooMany_)
            warn_("its pages name more than " + std::to_string(kMostResourceSteps) +
                  " images and forms; the rest are not followed");
          saidTooMany_ = true;
          return;
        }
        if (!xobject.isStream()) continue;
        QPDFObjectHandle dictionary = xobject.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Form")) {
          if (formsSeen.insert(xobject.getObjGen()).second) resources.push_back(dictionary.getKey("/Resources"));
        } else if (subtype.isNameAndEquals("/Image")) {
          used(xobject, number);
        }
      }
    }
  }

  std::vector<PageImage>& images() { return images_; }

 private:
  void used(const QPDFObjectHandle& image, std::size_t page) {
    const auto [place, added] = indexOf_.emplace(image.getObjGen(), images_.size());
    if (added) images_.push_back({image, {}});
    std::vector<std::string>& pages = images_[place->second].pages;
    const std::string number = std::to_string(page);
    if (pages.empty() || pages.back() != number) pages.push_back(number);
  }

  const std::function<void(const std::string&)>& warn_;
  std::map<QPDFObjGen, std::size_t> indexOf_;
  std::vector<PageImage> images_;
  std::size_t steps_ = 0;
  bool saidTooMany_ = false;
};

class PdfSearch {
 public:
  PdfSearch(const std::string& name, const SearchOptions& options, const SearchHooks& hooks,
            containers::InflateBudget& budget)
      : name_(name), options_(options), hooks_(hooks), budget_(budget) {}

  // The picture file that an image's data is, or nothing when it is left out.
  std::optional<FoundPicture> picture(PageImage& image, std::vector<std::uint8_t>& bytes) {
    const std::vector<std::string> filters = filtersOf(image.stream.getDict());
    if (const auto reason = leftOutFor(filters.empty() ? "" : filters.back())) return leaveOut(*reason);
    const bool jpeg = filters.back() == "/DCTDecode";
    if (!jpeg && !options_.allTypes) return leaveOut(LeftOut::jpeg2000);
    if (const auto reason = read(image.stream, filters.size() - 1, bytes)) return leaveOut(*reason);
    std::optional<FoundPicture> found = jpeg ? asJpeg(bytes) : walkJpeg2000(bytes);
    if (!found) return leaveOut(LeftOut::unreadable);
    // The file is the image's data whole, whatever its check found of its end.
    found->length = bytes.size();
    return found;
  }

  // An image's place: the PDF's own, then its object's number.
  std::string streamOf(PageImage& image) const {
    const QPDFObjGen object = image.stream.getObjGen();
    std::string stream = name_.empty() ? "" : name_ + "/";
    stream.append("object ").append(std::to_string(object.getObj()));
    if (object.getGen() != 0) stream.append(" ").append(std::to_string(object.getGen()));
    return stream;
  }

  std::nullopt_t leaveOut(LeftOut reason) {
    ++leftOut_[static_cast<std::size_t>(reason)];
    return std::nullopt;
  }

  // The one line that says which images were left out, and why.
  void sayLeftOut() const {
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
    if (total == 0) return;
    hooks_.onWarning(std::to_string(total) + (total == 1 ? " image of " : " images of ") + described() +
                     (total == 1 ? " is" : " are") + " left out: " + reasons);
  }

  std::string described() const { return name_.empty() ? "the input" : "'" + name_ + "'"; }

 private:
  // A DCT image's data as the engine checks a JPEG: walked from its first byte.
  static std::optional<FoundPicture> asJpeg(std::span<const std::uint8_t> bytes) {
    const std::optional<FoundJpeg> jpeg = walkJpeg(bytes, 0);
    if (!jpeg) return std::nullopt;
    return FoundPicture{PictureType::jpeg, 0, jpeg->length, jpeg->complete, jpeg->width, jpeg->height, {}, {}};
  }

  // The image's data through every filter but the last, its picture's own;
  // or why it cannot be had.
  std::optional<LeftOut> read(QPDFObjectHandle stream, std::size_t decoded, std::vector<std::uint8_t>& bytes) {
    const bool inflates = decoded > 0;
    const std::size_t cap = inflates
                                ? static_cast<std::size_t>(std::min<std::uint64_t>(budget_.remaining(), kLargestImage))
                                : kLargestImage;
    CappedSink sink(bytes, cap);
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    bool attempted = false;
    bool done = false;
    if (!inflates) {
      done = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_none, true);
    } else {
      // qpdf decodes a chain whole or not at all: it is shown the lossless
      // filters alone for the time of the reading.
      std::vector<QPDFObjectHandle> lossless = filter.getArrayAsVector();
      lossless.resize(decoded);
      dictionary.replaceKey("/Filter", QPDFObjectHandle::newArray(lossless));
      if (parameters.isArray()) {
        std::vector<QPDFObjectHandle> each = parameters.getArrayAsVector();
        each.resize(std::min(each.size(), decoded));
        dictionary.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(each));
      }
      done = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true) && attempted;
      dictionary.replaceKey("/Filter", filter);
      if (parameters.isArray()) dictionary.replaceKey("/DecodeParms", parameters);
    }
    if (sink.tooLarge()) return inflates ? LeftOut::tooLarge : LeftOut::unreadable;
    if (!done) return LeftOut::unreadable;
    if (inflates && !budget_.spend(bytes.size())) return LeftOut::tooLarge;
    return std::nullopt;
  }

  const std::string& name_;
  const SearchOptions& options_;
  const SearchHooks& hooks_;
  containers::InflateBudget& budget_;
  std::array<std::size_t, static_cast<std::size_t>(LeftOut::count)> leftOut_{};
};

// What qpdf says of a file it cannot read, without the file's name.
std::string problemOf(const std::exception& error) {
  if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&error)) return qpdf->getMessageDetail();
  return error.what();
}

}  // namespace

std::optional<std::string> searchPdf(containers::RandomAccessSource& source, const std::string& name,
                                     const SearchOptions& options, const SearchHooks& hooks,
                                     containers::InflateBudget& budget) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  PdfSearch search(name, options, hooks, budget);
  std::vector<PageImage> images;
  try {
    pdf.processInputSource(std::make_shared<SourceInput>(source, name.empty() ? "the input" : name));
    ImageUses uses(hooks.onWarning);
    std::size_t number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) uses.page(page, ++number);
    images = std::move(uses.images());
  } catch (const std::exception& error) {
    return "PDF file that qpdf cannot read (" + problemOf(error) + ")";
  }
  // A file that qpdf had to mend is read by what was found of it: its
  // pictures, whole or cut short, are in its bytes.
  if (pdf.anyWarnings()) return "damaged PDF file (qpdf: " + pdf.getWarnings().front().getMessageDetail() + ")";
  for (PageImage& image : images) {
    std::vector<std::uint8_t> bytes;
    std::optional<FoundPicture> found;
    try {
      found = search.picture(image, bytes);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      found = search.leaveOut(LeftOut::unreadable);
    }
    // Told outside qpdf's reach: the hook's own failures are the caller's.
    if (found) hooks.onPicture(Picture{search.streamOf(image), *found, 0, bytes, false, image.pages, true});
  }
  search.sayLeftOut();
  if (const std::size_t problems = pdf.numWarnings(); problems != 0) {
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    hooks.onWarning("qpdf found " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " in " +
                    search.described() +
                    ", the first: " + (warnings.empty() ? "" : warnings.front().getMessageDetail()) +
                    "; its pictures are read as far as it could");
  }
  return std::nullopt;
}

bool pdfBuilt() { return true; }

}  // namespace kestrio::pictures
