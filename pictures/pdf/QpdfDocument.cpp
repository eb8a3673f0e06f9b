#include "pictures/pdf/QpdfDocument.h"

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
#include <map>
#include <new>
#include <set>
#include <stdexcept>

namespace kestrio::pictures {
namespace {

// More XObject entries than any real document's pages name: a crafted file
// whose forms fan out is walked no further.
constexpr std::size_t kMostResourceSteps = std::size_t{1} << 22;

struct TooManyResources : std::runtime_error {
  TooManyResources()
      : std::runtime_error("its pages name more than " + std::to_string(kMostResourceSteps) + " images and forms") {}
};

// The bytes as qpdf reads a file: positioned reads at any place.
class SourceInput final : public InputSource {
 public:
  SourceInput(PdfBytes& source, std::string name) : source_(source), name_(std::move(name)) {}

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
        source_.readAt(static_cast<std::uint64_t>(position_), reinterpret_cast<std::uint8_t*>(buffer), length);
    position_ += static_cast<qpdf_offset_t>(got);
    return got;
  }

  void unreadCh(char) override {
    if (position_ > 0) --position_;
  }

 private:
  PdfBytes& source_;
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

// What qpdf says of a file it cannot read, without the file's name.
std::string problemOf(const std::exception& error) {
  if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&error)) return qpdf->getMessageDetail();
  return error.what();
}

std::string objectName(QPDFObjGen object) {
  std::string name = "object " + std::to_string(object.getObj());
  if (object.getGen() != 0) name.append(" ").append(std::to_string(object.getGen()));
  return name;
}

}  // namespace

struct QpdfDocument::Qpdf {
  QPDF pdf;
  std::vector<QPDFObjectHandle> streams;  // each image's, in the order of images_
  std::map<QPDFObjGen, std::size_t> indexOf;
  std::size_t steps = 0;
};

namespace {

// The images of page `number`, each told once a page.
void walkPage(QPDFPageObjectHelper page, std::size_t number, QpdfDocument::Qpdf& qpdf, std::vector<PdfImage>& images) {
  std::set<QPDFObjGen> formsSeen;
  std::vector<QPDFObjectHandle> resources = {page.getAttribute("/Resources", false)};
  const std::string pageName = std::to_string(number);
  while (!resources.empty()) {
    QPDFObjectHandle xobjects =
        resources.back().isDictionary() ? resources.back().getKey("/XObject") : QPDFObjectHandle();
    resources.pop_back();
    if (!xobjects.isDictionary()) continue;
    for (auto entry : xobjects.getDictAsMap()) {
      if (++qpdf.steps > kMostResourceSteps) throw TooManyResources();
      QPDFObjectHandle& xobject = entry.second;
      if (!xobject.isStream()) continue;
      QPDFObjectHandle dictionary = xobject.getDict();
      QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
      if (subtype.isNameAndEquals("/Form")) {
        if (formsSeen.insert(xobject.getObjGen()).second) resources.push_back(dictionary.getKey("/Resources"));
        continue;
      }
      if (!subtype.isNameAndEquals("/Image")) continue;
      const auto [place, added] = qpdf.indexOf.emplace(xobject.getObjGen(), images.size());
      if (added) {
        images.push_back({objectName(xobject.getObjGen()), filtersOf(dictionary), {}});
        qpdf.streams.push_back(xobject);
      }
      std::vector<std::string>& pages = images[place->second].pages;
      if (pages.empty() || pages.back() != pageName) pages.push_back(pageName);
    }
  }
}

}  // namespace

QpdfDocument::QpdfDocument(PdfBytes& bytes, const std::string& described,
                           const std::function<void(const std::string&)>& warn)
    : qpdf_(std::make_unique<Qpdf>()) {
  qpdf_->pdf.setSuppressWarnings(true);
  try {
    qpdf_->pdf.processInputSource(std::make_shared<SourceInput>(bytes, described));
    std::size_t number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf_->pdf).getAllPages()) {
      walkPage(page, ++number, *qpdf_, images_);
    }
  } catch (const TooManyResources& tooMany) {
    warn(described + ": " + tooMany.what() + "; the rest are not followed");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    problem_ = "PDF file that qpdf cannot read (" + problemOf(error) + ")";
    return;
  }
  // A file that qpdf had to mend is read by what was found of it: its
  // pictures, whole or cut short, are in its bytes.
  if (qpdf_->pdf.anyWarnings()) {
    problem_ = "damaged PDF file (qpdf: " + qpdf_->pdf.getWarnings().front().getMessageDetail() + ")";
  }
}

QpdfDocument::~QpdfDocument() = default;

ImageData QpdfDocument::read(std::size_t index, std::size_t cap, std::vector<std::uint8_t>& bytes) {
  if (images_.at(index).filters.empty()) return ImageData::unreadable;
  QPDFObjectHandle stream = qpdf_->streams[index];
  const std::size_t decoded = images_[index].filters.size() - 1;
  CappedSink sink(bytes, cap);
  bool done = false;
  try {
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    bool attempted = false;
    if (decoded == 0) {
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
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    done = false;
  }
  // What qpdf says of a reading the cap stopped is of the stop's making.
  std::vector<QPDFExc> warnings = qpdf_->pdf.getWarnings();
  if (sink.tooLarge()) return ImageData::tooLarge;
  if (!warnings.empty()) {
    if (warnings_ == 0) firstWarning_ = warnings.front().getMessageDetail();
    warnings_ += warnings.size();
  }
  return done ? ImageData::read : ImageData::unreadable;
}

}  // namespace kestrio::pictures
