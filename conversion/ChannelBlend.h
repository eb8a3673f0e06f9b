#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrio {

// The blend itself: u × (1 − w) + v × w in double precision, truncated.
struct ChannelBlend {
  double w;
  double keep;
  ChannelBlend(std::int32_t step, std::int32_t stepCount)
      : w(static_cast<double>(step) / static_cast<double>(stepCount)), keep(1.0 - w) {}
  std::uint8_t operator()(std::uint8_t u, std::uint8_t v) const {
    return static_cast<std::uint8_t>(static_cast<double>(u) * keep + static_cast<double>(v) * w);
  }
};

// The blend of every pair of channel values, computed by the blend itself:
// a frame read from it is exact by construction, at one lookup a channel
// instead of two conversions, two products and a sum. It pays once a frame
// has more channels than the table has entries.
class BlendTable {
 public:
  static constexpr std::size_t kEntries = 256 * 256;

  explicit BlendTable(const ChannelBlend& blend) : table_(kEntries) {
    for (unsigned u = 0; u < 256; ++u) {
      for (unsigned v = 0; v < 256; ++v) {
        table_[u << 8 | v] = blend(static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v));
      }
    }
  }
  // The blend of a pair given as u << 8 | v.
  const std::uint8_t* byPair() const { return table_.data(); }

 private:
  std::vector<std::uint8_t> table_;
};

// The table of the step blended last, kept for the next piece of the same
// step: pieces of a frame would otherwise pay for the table each.
class StepTable {
 public:
  // The table of `step` of `stepCount`, made where it is not the last one.
  const std::uint8_t* of(std::int32_t step, std::int32_t stepCount) {
    if (!table_ || step != step_ || stepCount != stepCount_) {
      table_.reset();  // the old one's memory goes first
      table_.emplace(ChannelBlend(step, stepCount));
      step_ = step;
      stepCount_ = stepCount;
    }
    return table_->byPair();
  }

 private:
  std::int32_t step_ = 0;
  std::int32_t stepCount_ = 0;
  std::optional<BlendTable> table_;
};

}  // namespace kestrio
