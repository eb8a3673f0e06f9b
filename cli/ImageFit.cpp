#include "cli/ImageFit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

#include "cli/BandedWork.h"

// The one place that compiles the stb resizer.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace kestrio::cli {
namespace {

constexpr int kChannels = 3;  // blue, green, red

// The resampler gets at most this many source pixels per fitted pixel along
// either side, and a grid of at most this many bytes: a larger picture is
// first averaged down by a whole factor, which leaves ordinary photos to the
// resampler alone and keeps a declared grid of any size within bounds.
constexpr std::int64_t kMaxSourcePerFitted = 8;
constexpr std::uint64_t kMaxResampledBytes = std::uint64_t{64} << 20;

// The size that fits the frame whole: the smaller of the two scales, at
// least one pixel either way.
FrameSize fittedSize(std::int32_t width, std::int32_t height, FrameSize frame) {
  const double scale = std::min(static_cast<double>(frame.width) / width, static_cast<double>(frame.height) / height);
  const auto side = [scale](std::int32_t length, std::int32_t limit) {
    return std::clamp(static_cast<std::int32_t>(std::lround(length * scale)), 1, limit);
  };
  return {side(width, frame.width), side(height, frame.height)};
}

// The part of a picture of `size` that fills the frame: the larger of the
// two scales, so the frame's shape cut from the middle.
FrameSize filledPart(FrameSize size, FrameSize frame) {
  const double scale =
      std::max(static_cast<double>(frame.width) / size.width, static_cast<double>(frame.height) / size.height);
  const auto side = [scale](std::int32_t length, std::int32_t limit) {
    return std::clamp(static_cast<std::int32_t>(std::lround(length / scale)), 1, limit);
  };
  return {side(frame.width, size.width), side(frame.height, size.height)};
}

std::int32_t reducedLength(std::int32_t length, std::int32_t factor) { return (length - 1) / factor + 1; }

// The product, or more than INT_MAX where it would be.
std::uint64_t productBeyondIntMax(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (const std::uint64_t factor : factors) {
    if (factor != 0 && product > (std::uint64_t{INT_MAX} + 1) / factor) return std::uint64_t{INT_MAX} + 1;
    product *= factor;
  }
  return product;
}

// stb_image_resize counts its buffers, strides and row offsets in int
// (stbir__calculate_memory, stbir__decode_scanline): every figure it derives
// from the two sizes must stay below 2^31, their sum too.
bool resizerTakes(FrameSize from, FrameSize to) {
  struct Axis {
    std::uint64_t taps;          // source pixels that one fitted pixel reaches, with slack for its float scale
    std::uint64_t contributors;  // pixels the axis keeps filter weights for
  };
  const auto axis = [](std::uint64_t in, std::uint64_t out) {
    if (out > in) return Axis{5, out};  // both filters reach 2 pixels each way
    const std::uint64_t taps = (4 * in + out - 1) / out + 2;
    return Axis{taps, in + taps};
  };
  const Axis across = axis(static_cast<std::uint64_t>(from.width), static_cast<std::uint64_t>(to.width));
  const Axis down = axis(static_cast<std::uint64_t>(from.height), static_cast<std::uint64_t>(to.height));
  const auto fromWidth = static_cast<std::uint64_t>(from.width), toWidth = static_cast<std::uint64_t>(to.width);
  const std::uint64_t buffers[] = {
      productBeyondIntMax({across.contributors, sizeof(stbir__contributors)}),
      productBeyondIntMax({across.contributors, across.taps, sizeof(float)}),
      productBeyondIntMax({down.contributors, sizeof(stbir__contributors)}),
      productBeyondIntMax({down.contributors, down.taps, sizeof(float)}),
      productBeyondIntMax({fromWidth + across.taps, kChannels, sizeof(float)}),  // a decoded row
      productBeyondIntMax({toWidth, kChannels, down.taps + 2, sizeof(float)}),   // the ring of rows
      2 * productBeyondIntMax({toWidth, kChannels, sizeof(float)}),              // a resampled row, an encoded row
  };
  std::uint64_t sum = 0;
  for (const std::uint64_t bytes : buffers) sum += bytes;
  return sum <= INT_MAX &&
         productBeyondIntMax({fromWidth, static_cast<std::uint64_t>(from.height), kChannels}) <= INT_MAX &&
         productBeyondIntMax({toWidth, static_cast<std::uint64_t>(to.height), kChannels}) <= INT_MAX;
}

// A picture's rows, bottom row first, averaged over boxes of columnFactor x
// rowFactor pixels (smaller at the top and right edges) as the decoder hands
// them over piece by piece. Factors of 1 keep every byte as it is.
class BoxReduction final : public FrameRowPieces {
 public:
  BoxReduction(FrameSize source, std::int32_t columnFactor, std::int32_t rowFactor)
      : source_(source),
        columnFactor_(columnFactor),
        rowFactor_(rowFactor),
        reduced_{reducedLength(source.width, columnFactor), reducedLength(source.height, rowFactor)},
        piece_(3 * 96 * 64),
        sums_(kChannels * static_cast<std::size_t>(reduced_.width)) {
    pixels_.reserve(sums_.size() * static_cast<std::size_t>(reduced_.height));
  }

  FrameSize size() const { return reduced_; }
  std::size_t capacity() const override { return piece_.size(); }
  std::span<std::uint8_t> claim(std::size_t count) override {
    takePiece();
    pending_ = count;
    return {piece_.data(), count};
  }

  // After each source row.
  void endRow() {
    takePiece();
    box_ = 0;
    inBox_ = channel_ = 0;
    ++sourceRows_;
    if (columnFactor_ == 1 && rowFactor_ == 1) return;
    if (++rowsInBand_ < rowFactor_ && sourceRows_ < source_.height) return;
    for (std::size_t at = 0; at < sums_.size(); ++at) {
      const auto box = static_cast<std::int32_t>(at / kChannels);
      const auto columns = static_cast<std::uint64_t>(std::min(columnFactor_, source_.width - box * columnFactor_));
      const std::uint64_t count = columns * static_cast<std::uint64_t>(rowsInBand_);
      pixels_.push_back(static_cast<std::uint8_t>((sums_[at] + count / 2) / count));
      sums_[at] = 0;
    }
    rowsInBand_ = 0;
  }

  // Blue, green, red, bottom row first, rows unpadded.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::vector<std::uint8_t> takePixels() { return std::move(pixels_); }

 private:
  void takePiece() {
    if (columnFactor_ == 1 && rowFactor_ == 1) {  // nothing to average: the decoded rows as they are
      pixels_.insert(pixels_.end(), piece_.begin(), piece_.begin() + static_cast<std::ptrdiff_t>(pending_));
      pending_ = 0;
      return;
    }
    for (std::size_t i = 0; i < pending_; ++i) {
      sums_[kChannels * box_ + channel_] += piece_[i];
      if (++channel_ < kChannels) continue;
      channel_ = 0;
      if (++inBox_ == columnFactor_) inBox_ = 0, ++box_;
    }
    pending_ = 0;
  }

  FrameSize source_;
  std::int32_t columnFactor_;
  std::int32_t rowFactor_;
  FrameSize reduced_;
  std::vector<std::uint8_t> piece_;
  std::size_t pending_ = 0;
  std::size_t box_ = 0;
  std::int32_t inBox_ = 0;
  std::int32_t channel_ = 0;
  std::vector<std::uint64_t> sums_;
  std::int32_t rowsInBand_ = 0;
  std::int32_t sourceRows_ = 0;
  std::vector<std::uint8_t> pixels_;
};

std::int32_t reductionFactor(std::int32_t source, std::int32_t fitted) {
  const std::int64_t most = kMaxSourcePerFitted * fitted;
  return static_cast<std::int32_t>(std::max<std::int64_t>((source + most - 1) / most, 1));
}

// A frame of the background colour; black, as a new frame is, is not painted.
MadeImage backgroundFrame(photos::BackgroundColour background, FrameSize frame) {
  MadeImage framed{frame, std::vector<std::uint8_t>(kChannels * static_cast<std::size_t>(frame.width) * frame.height)};
  if (background.blue != 0 || background.green != 0 || background.red != 0) {
    for (std::size_t at = 0; at < framed.bgr.size(); at += kChannels) {
      framed.bgr[at] = background.blue, framed.bgr[at + 1] = background.green, framed.bgr[at + 2] = background.red;
    }
  }
  return framed;
}

// The resample in bands of output rows, each resampled from the whole
// picture at the same scale, so they give the very bytes of one resample;
// a fixed number, so the bytes never depend on who made them. Few: each
// band computes the filters again.
constexpr std::int32_t kFitBands = 4;

// A picture of `from` (rows `fromRowBytes` apart) resampled to `to`, into
// `out` (rows `outRowBytes` apart), in linear light as photos want; the
// helpers, where given, make the bands they take first.
void resample(const std::uint8_t* picture, FrameSize from, std::size_t fromRowBytes, std::uint8_t* out, FrameSize to,
              std::size_t outRowBytes, FrameThreads* helpers) {
  const float across = static_cast<float>(to.width) / static_cast<float>(from.width);
  const float down = static_cast<float>(to.height) / static_cast<float>(from.height);
  const auto band = [=](std::int32_t k) {
    const std::int32_t first = to.height * k / kFitBands;
    const std::int32_t end = to.height * (k + 1) / kFitBands;
    if (first == end) return;
    if (!stbir_resize_subpixel(picture, from.width, from.height, static_cast<int>(fromRowBytes),
                               out + outRowBytes * static_cast<std::size_t>(first), to.width, end - first,
                               static_cast<int>(outRowBytes), STBIR_TYPE_UINT8, kChannels, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                               STBIR_COLORSPACE_SRGB, nullptr, across, down, 0.0F, static_cast<float>(first))) {
      throw std::bad_alloc();
    }
  };
  BandedWork::makeNow(kFitBands, band, helpers);
}

// The rows of the reader through the reduction; the fault where the system
// failed the read.
BmpFault readThrough(BmpRowReader& reader, BoxReduction& reduction) {
  for (std::int32_t row = 0; row < reader.height(); ++row) {
    reader.readRow(PiecedFrameRow{reduction, static_cast<std::uint64_t>(reader.width())});
    reduction.endRow();
  }
  return reader.report().fault;
}

}  // namespace

MadeImage readReduced(BmpRowReader& reader, FrameSize cover, std::int32_t& factor) {
  factor = 1;
  MadeImage unread;  // the white pixel
  unread.fault = reader.report().fault;
  if (!reader.accepted()) return unread;
  const FrameSize source{reader.width(), reader.height()};
  factor = std::max(1, std::min(source.width / cover.width, source.height / cover.height));
  const auto reducedBytes = [&] {
    return std::uint64_t{kChannels} * reducedLength(source.width, factor) * reducedLength(source.height, factor);
  };
  while (reducedBytes() > kMaxResampledBytes) factor *= 2;
  BoxReduction reduction(source, factor, factor);
  unread.fault = readThrough(reader, reduction);
  if (unread.fault != BmpFault::none) return unread;
  return MadeImage{reduction.size(), reduction.takePixels()};
}

MadeImage fitToFrame(BmpRowReader& reader, FrameSize frame, const FitStyle& style, FrameThreads* helpers) {
  MadeImage unread;  // the white pixel
  unread.fault = reader.report().fault;
  if (!reader.accepted()) return unread;
  const FrameSize source{reader.width(), reader.height()};
  // The part of the picture shown, and the size it is shown at.
  const FrameSize shown = style.fill ? filledPart(source, frame) : source;
  const FrameSize inner = style.fill ? frame : fittedSize(source.width, source.height, frame);
  std::int32_t columnFactor = reductionFactor(shown.width, inner.width);
  std::int32_t rowFactor = reductionFactor(shown.height, inner.height);
  const auto reduced = [&] {
    return FrameSize{reducedLength(source.width, columnFactor), reducedLength(source.height, rowFactor)};
  };
  const auto reducedBytes = [&] { return std::uint64_t{kChannels} * reduced().width * reduced().height; };
  while (reducedBytes() > kMaxResampledBytes || !resizerTakes(reduced(), inner)) {
    if (columnFactor >= source.width && rowFactor >= source.height) {
      unread.fault = BmpFault::outOfMemory;
      return unread;
    }
    columnFactor = std::min(source.width, 2 * columnFactor);
    rowFactor = std::min(source.height, 2 * rowFactor);
  }
  BoxReduction reduction(source, columnFactor, rowFactor);
  unread.fault = readThrough(reader, reduction);
  if (unread.fault != BmpFault::none) return unread;
  if (source == frame) return MadeImage{frame, reduction.takePixels()};
  // Both grids are bottom row first, so the picture keeps its way up. The
  // sRGB path blends in linear light, as photos want.
  const FrameSize from = reduction.size();
  const FrameSize part = style.fill ? filledPart(from, frame) : from;
  const std::size_t fromRowBytes = kChannels * static_cast<std::size_t>(from.width);
  const std::uint8_t* partStart = reduction.pixels().data() +
                                  fromRowBytes * static_cast<std::size_t>((from.height - part.height) / 2) +
                                  kChannels * static_cast<std::size_t>((from.width - part.width) / 2);
  // Filled, the picture covers the frame: no background to paint.
  MadeImage framed = backgroundFrame(style.fill ? photos::BackgroundColour{} : style.background, frame);
  const std::size_t frameRowBytes = kChannels * static_cast<std::size_t>(frame.width);
  std::uint8_t* innerStart = framed.bgr.data() +
                             frameRowBytes * static_cast<std::size_t>((frame.height - inner.height) / 2) +
                             kChannels * static_cast<std::size_t>((frame.width - inner.width) / 2);
  resample(partStart, part, fromRowBytes, innerStart, inner, frameRowBytes, helpers);
  return framed;
}

}  // namespace kestrio::cli
