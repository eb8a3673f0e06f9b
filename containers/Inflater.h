#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kestrio::containers {

// How deflated data is wrapped: bare (a ZIP member), with zlib's header
// (Office's metafile BLIPs) or as a gzip member (EMZ, WMZ).
enum class Wrapping { none, zlib, gzip };

// Deflated data inflated in pieces through zlib. In a build without zlib
// none is ever ready, and what it would inflate is said to be unsupported.
class Inflater {
 public:
  static bool built();

  explicit Inflater(Wrapping wrapping = Wrapping::none);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // False when it could not be set up: no memory, or no zlib in this build.
  bool ready() const { return state_ != nullptr; }

  // The next compressed bytes, at most 1 GiB, which stay the caller's until
  // inputLeft() is 0.
  void give(std::span<const std::uint8_t> input);
  std::size_t inputLeft() const;

  enum class Status { going, ended, damaged, stuck };
  struct Step {
    std::size_t made = 0;
    Status status = Status::going;  // stuck: neither input taken nor output made
  };
  // Inflates into `output`, at most 1 GiB at a time.
  Step inflate(std::span<std::uint8_t> output);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// All of `deflated` inflated, at most `limit` bytes of it, the output grown
// as it inflates (a size that a header states costs nothing before the data
// comes); `ended` when the data ended inside the limit. Nothing in a build
// without zlib.
struct Inflated {
  std::vector<std::uint8_t> bytes;
  bool ended = false;
};
std::optional<Inflated> inflateWhole(std::span<const std::uint8_t> deflated, Wrapping wrapping, std::size_t limit);

}  // namespace kestrio::containers
