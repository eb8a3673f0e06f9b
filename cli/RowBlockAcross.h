#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrio::cli {

// The across pass over a block of output rows at once, the rows as the
// vector lanes: one weight for all of them, every lane used, no shuffling
// of channels. The rows' values between the passes are laid out first so
// that each value's rows lie side by side.
inline constexpr std::int32_t kBlockRows = 16;

// `between` holds kBlockRows rows of `rowValues` values (a multiple of 8),
// the first `rows` of them made; `lanes` has room for laneValues(taps).
// Output row r of the block goes to target + r * stride, pixels as the
// AcrossPass's.
using BlockAcrossPass = void (*)(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts,
                                 std::int32_t width, const std::int16_t* between, std::size_t rowValues,
                                 std::int32_t rows, std::int16_t* lanes, std::uint8_t* target, std::size_t stride);

// Room for a stretch of values laid out: a few hundred, or more where one
// pixel's taps take more.
std::size_t laneValues(std::size_t taps);

#if defined(__x86_64__) || defined(__i386__)
void acrossRowBlockAvx2(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts, std::int32_t width,
                        const std::int16_t* between, std::size_t rowValues, std::int32_t rows, std::int16_t* lanes,
                        std::uint8_t* target, std::size_t stride);
#endif

}  // namespace kestrio::cli
