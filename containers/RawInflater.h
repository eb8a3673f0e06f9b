#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kestrio::containers {

// Raw deflate data (a ZIP member's, without a zlib header) inflated in
// pieces through zlib. In a build without zlib none is ever ready, and the
// members it would inflate are said to be unsupported.
class RawInflater {
 public:
  static bool built();

  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // False when it could not be set up: no memory, or no zlib in this build.
  bool ready() const { return state_ != nullptr; }

  // The next compressed bytes, which stay the caller's until inputLeft() is 0.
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

}  // namespace kestrio::containers
