#include "cli/PhotoEntries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "cli/BmpUnpackAhead.h"
#include "photos/PhotoReader.h"
#include "platform/FileHandles.h"

namespace kestrio::cli {
namespace {

constexpr std::size_t kBmpHeaderBytes = 54;  // file header and BITMAPINFOHEADER

std::uint32_t littleEndian32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A decoded photo (or a BMP file's rows unpacked ahead) as the 24-bit BMP
// file it is already laid out as: its rows are the frame layout, bottom row
// first and padded to 4 bytes, so only the headers are made. The photo is
// read in place: it outlives this.
class PhotoBmpView final : public ByteSource {
 public:
  explicit PhotoBmpView(const photos::PhotoImage& image) : pixels_(image.pixels) {
    std::uint8_t* h = header_.data();
    const auto pixelBytes = static_cast<std::uint32_t>(pixels_.size());  // at most the photos' pixel cap × 4
    h[0] = 'B', h[1] = 'M';
    putLittleEndian(h + 2, static_cast<std::uint32_t>(kBmpHeaderBytes) + pixelBytes, 4);
    putLittleEndian(h + 10, static_cast<std::uint32_t>(kBmpHeaderBytes), 4);
    putLittleEndian(h + 14, 40, 4);
    putLittleEndian(h + 18, static_cast<std::uint32_t>(image.width), 4);
    putLittleEndian(h + 22, static_cast<std::uint32_t>(image.height), 4);
    putLittleEndian(h + 26, 1, 2);
    putLittleEndian(h + 28, 24, 2);
    putLittleEndian(h + 34, pixelBytes, 4);
    putLittleEndian(h + 38, 3780, 4);  // 96 dpi, as a photo has no other
    putLittleEndian(h + 42, 3780, 4);
  }

  std::size_t read(void* destination, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    const auto take = [&](std::span<const std::uint8_t> part, std::size_t partStart) {
      if (at_ < partStart || at_ >= partStart + part.size() || done == count) return;
      const std::size_t n = std::min(count - done, partStart + part.size() - at_);
      std::memcpy(out + done, part.data() + (at_ - partStart), n);
      done += n;
      at_ += n;
    };
    take(header_, 0);
    take(pixels_, kBmpHeaderBytes);
    return done;
  }

 private:
  std::array<std::uint8_t, kBmpHeaderBytes> header_{};
  std::span<const std::uint8_t> pixels_;
  std::size_t at_ = 0;
};

// A decoded photo that a view reads; its pixels go back to `spare` once
// read, where given.
class PhotoAsBmp final : public ByteSource {
 public:
  explicit PhotoAsBmp(photos::PhotoImage image, std::shared_ptr<SpareBuffer> spare = nullptr)
      : image_(std::move(image)), view_(image_), spare_(std::move(spare)) {}
  ~PhotoAsBmp() override {
    if (spare_) spare_->give(std::move(image_.pixels));
  }
  PhotoAsBmp(const PhotoAsBmp&) = delete;
  PhotoAsBmp& operator=(const PhotoAsBmp&) = delete;

  std::size_t read(void* destination, std::size_t count) override { return view_.read(destination, count); }

 private:
  photos::PhotoImage image_;
  PhotoBmpView view_;
  std::shared_ptr<SpareBuffer> spare_;
};

// An entry's bytes, as read where it is shown, with the image its reader
// would make, fitted ahead on a helper.
class FittedAhead final : public ByteSource {
 public:
  FittedAhead(std::unique_ptr<ByteSource> source, PhotosAhead::Fitted fitted)
      : source_(std::move(source)), fitted_(std::move(fitted)) {}

  std::size_t read(void* destination, std::size_t count) override { return source_->read(destination, count); }
  BmpFault fault() const override { return source_->fault(); }
  bool opened() const override { return source_->opened(); }
  int openError() const override { return source_->openError(); }

  std::optional<MadeImage> take(const BmpRowReader& reader, FrameSize frame) {
    // A file read again that is no longer what the helper read: fitted now.
    const BmpHeader& h = reader.header();
    if (!fitted_ || fitted_->frame != frame || h.width != fitted_->header.width || h.height != fitted_->header.height ||
        h.bitCount != fitted_->header.bitCount)
      return std::nullopt;
    MadeImage image = std::move(fitted_->image);
    fitted_.reset();
    return image;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::optional<PhotosAhead::Fitted> fitted_;
};

std::unique_ptr<ByteSource> withFitted(std::unique_ptr<ByteSource> source, std::optional<PhotosAhead::Fitted> fitted) {
  if (!fitted) return source;
  return std::make_unique<FittedAhead>(std::move(source), std::move(*fitted));
}

bool isRegularFile(const std::string& name) {
  std::error_code error;
  const std::u8string_view utf8(reinterpret_cast<const char8_t*>(name.data()), name.size());
  return std::filesystem::is_regular_file(std::filesystem::path(utf8), error);
}

// The first bytes of a regular file: enough for every photo signature and
// a BMP's declared size and depth.
std::vector<std::uint8_t> firstBytes(const platform::FileHandle& file) {
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(photos::kSignatureBytes, 30));
  if (!file) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  return bytes;
}

// The size a BMP declares: BITMAPCOREHEADER's 16-bit fields or the later
// headers' 32-bit ones; the gate judges the rest.
std::optional<FrameSize> declaredBmpSize(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  if (littleEndian32(&bytes[14]) == 12) {
    return FrameSize{bytes[18] | bytes[19] << 8, bytes[20] | bytes[21] << 8};
  }
  const auto height = static_cast<std::int32_t>(littleEndian32(&bytes[22]));
  return FrameSize{static_cast<std::int32_t>(littleEndian32(&bytes[18])), height < 0 ? -height : height};
}

// The bits a pixel of a BMP takes, as its header declares; 0 where unread.
std::int32_t declaredBmpDepth(const std::vector<std::uint8_t>& bytes) {
  if (!declaredBmpSize(bytes)) return 0;
  const std::size_t at = littleEndian32(&bytes[14]) == 12 ? 24 : 28;
  return bytes.size() >= at + 2 ? bytes[at] | bytes[at + 1] << 8 : 0;
}

std::uint64_t packedFrame(FrameSize frame) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(frame.width)) << 32 |
         static_cast<std::uint32_t>(frame.height);
}

}  // namespace

PhotoEntries::PhotoEntries(photos::PhotoRequest request, bool fitted, EntryPath entryPath)
    : request_(request), fitted_(fitted), entryPath_(entryPath) {
  if (request_.frameWidth > 0 && request_.frameHeight > 0)
    frame_ = FrameSize{request_.frameWidth, request_.frameHeight};
}

platform::FileHandle PhotoEntries::openFile(const std::string& name) const {
  return entryPath_ ? platform::openByFileName(entryPath_(name), "rb") : platform::openByNarrowPath(name.c_str(), "rb");
}

std::unique_ptr<ByteSource> PhotoEntries::openBmp(const std::string& name) const {
  return entryPath_ ? openBmpFile(entryPath_(name)) : openBmpFile(name.c_str());
}

void PhotoEntries::decodeAhead(const std::vector<std::string>& names, HelperPool& pool) {
  names_ = &names;
  ahead_.emplace(pool, [this](const std::string& name, const photos::PhotoRequest& request, bool ahead) {
    return probe(name, request, ahead);
  });
}

void PhotoEntries::fitAhead(Fitter fitter) { fitter_ = std::move(fitter); }

void PhotoEntries::unpackAhead(std::optional<FrameSize> frame) {
  unpacking_ = true;
  if (frame) unpackFrame_ = packedFrame(*frame);
}

std::optional<MadeImage> PhotoEntries::takeFitted(BmpRowReader& reader, FrameSize frame) {
  auto* fitted = dynamic_cast<FittedAhead*>(&reader.source());
  return fitted ? fitted->take(reader, frame) : std::nullopt;
}

PhotosAhead::Probe PhotoEntries::probe(const std::string& name, const photos::PhotoRequest& request, bool ahead) const {
  PhotosAhead::Probe found;
  // A pipe is read once, by the BMP reader, as before photos were read.
  if (!isRegularFile(name)) return found;
  found.regularFile = true;
  std::vector<std::uint8_t> first = firstBytes(openFile(name));
  const FrameSize frame{request.frameWidth, request.frameHeight};
  // Fitted here on the helper alone: in its turn, the maker fits it as ever.
  const bool fitting = ahead && fitter_ && frame.width > 0 && frame.height > 0;
  if (photos::photoFormatOf(std::span(first).first(std::min(first.size(), photos::kSignatureBytes))) ==
      photos::PhotoFormat::none) {
    if (fitting && declaredBmpSize(first)) found.fitted = fitOnHelper(openBmp(name), frame);
    if (ahead && unpacking_ && unpackingAheadPays(declaredBmpDepth(first))) found.unpacked = unpackOnHelper(name);
    found.firstBytes = std::move(first);
    return found;
  }
  found.photo = photos::readPhoto(name.c_str(), request);
  if (fitting && found.photo->outcome == photos::PhotoOutcome::decoded)
    found.fitted = fitOnHelper(std::make_unique<PhotoBmpView>(found.photo->image), frame);
  return found;
}

std::optional<PhotosAhead::Fitted> PhotoEntries::fitOnHelper(std::unique_ptr<ByteSource> source,
                                                             FrameSize frame) const {
  BmpRowReader reader(std::move(source));
  // What cannot be read, or only in part, is left to its turn, told there.
  if (!reader.accepted()) return std::nullopt;
  try {
    MadeImage image = fitter_(reader, frame);
    if (image.fault != BmpFault::none || reader.report().fault != BmpFault::none) return std::nullopt;
    return PhotosAhead::Fitted{frame, std::move(image), reader.header()};
  } catch (...) {
    return std::nullopt;  // fitted again in its turn, failing there in its place
  }
}

std::optional<photos::PhotoImage> PhotoEntries::unpackOnHelper(const std::string& name) const {
  const std::uint64_t frame = unpackFrame_;
  if (frame == 0) return std::nullopt;
  BmpRowReader reader(openBmp(name));
  try {
    return unpackBmpAhead(reader, FrameSize{static_cast<std::int32_t>(frame >> 32), static_cast<std::int32_t>(frame)},
                          *spare_);
  } catch (...) {
    return std::nullopt;  // streamed in its turn, as without a helper
  }
}

std::unique_ptr<ByteSource> PhotoEntries::open(const std::string& name) {
  misfitJustOpened_ = false;
  PhotosAhead::Probe found = ahead_ ? ahead_->take(name, request_) : probe(name, request_, false);
  // Only a photo's successor is decoded ahead, or any entry's where it is
  // fitted, or a BMP file's of a depth that pays where it is unpacked: a BMP
  // shown as it is costs less to read than handing it to a helper and back.
  const bool wanted = found.photo.has_value() || fitter_ ||
                      (unpacking_ && found.firstBytes && unpackingAheadPays(declaredBmpDepth(*found.firstBytes)));
  std::unique_ptr<ByteSource> source = sourceOf(name, std::move(found));
  if (wanted) startAfter(name);  // with the request the first entry may just have set
  return source;
}

std::unique_ptr<ByteSource> PhotoEntries::sourceOf(const std::string& name, PhotosAhead::Probe found) {
  if (!found.regularFile) return openBmp(name);
  if (!found.photo) {
    if (const std::optional<FrameSize> size = declaredBmpSize(*found.firstBytes)) noteSize(name, *size);
    if (found.unpacked) return std::make_unique<PhotoAsBmp>(std::move(*found.unpacked), spare_);
    return withFitted(openBmp(name), std::move(found.fitted));
  }
  photos::PhotoRead& read = *found.photo;
  if (read.outcome != photos::PhotoOutcome::decoded) {
    // The BMP reader then refuses it, and photoRefusal says why.
    if (read.outcome == photos::PhotoOutcome::unreadable) {
      refusals_[name] = std::string("cannot be read as a ") + photos::photoFormatName(read.format) + ": " + read.reason;
    }
    return openBmp(name);
  }
  noteSize(name, FrameSize{read.image.width, read.image.height});
  return withFitted(std::make_unique<PhotoAsBmp>(std::move(read.image)), std::move(found.fitted));
}

// The entries are opened in the order shown, mostly: the ones after the
// entry just opened are the ones to decode.
void PhotoEntries::startAfter(const std::string& name) {
  if (names_ == nullptr) return;
  const std::vector<std::string>& names = *names_;
  if (cursor_ == 0 || cursor_ > names.size() || names[cursor_ - 1] != name) {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return;
    cursor_ = static_cast<std::size_t>(at - names.begin()) + 1;
  } else if (cursor_ < names.size() && names[cursor_] == name) {
    ++cursor_;  // the same entry again, shown on
  }
  for (std::size_t next = cursor_; next < names.size() && next < cursor_ + PhotosAhead::kDepth; ++next) {
    if (names[next] != name) ahead_->start(names[next], request_);
  }
}

std::optional<std::string> PhotoEntries::photoRefusal(const std::string& name) const {
  const auto found = refusals_.find(name);
  if (found == refusals_.end()) return std::nullopt;
  return found->second;
}

void PhotoEntries::refused(const std::string& name) {
  if (misfitJustOpened_ && misfit_ && misfit_->name == name) misfit_.reset();
  misfitJustOpened_ = false;
}

void PhotoEntries::noteSize(const std::string& name, FrameSize size) {
  if (!frame_) {
    frame_ = size;
    if (unpackFrame_ == 0) unpackFrame_ = packedFrame(size);
    // The photos after the first are decoded for the frame it sets.
    if (fitted_) request_.frameWidth = size.width, request_.frameHeight = size.height;
    return;
  }
  if (misfit_ || size == *frame_) return;
  misfit_ = Misfit{name, size, *frame_};
  misfitJustOpened_ = true;
}

}  // namespace kestrio::cli
