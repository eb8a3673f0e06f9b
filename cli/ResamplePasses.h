#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/RowBlockAcross.h"
#include "conversion/CrossFadeKernels.h"

namespace kestrio::cli {

// The resampler's two passes in whole numbers, so that plain C++ and every
// vector unit give the same bytes: weights in 1/16384, each side's summing
// to exactly 16384, and the values between the passes in 1/64 of a level.
inline constexpr int kWeightBits = 14;
inline constexpr int kBetweenBits = 6;
// Values the across pass may read past the last pixel it takes.
inline constexpr std::size_t kBetweenSpare = 16;

// Down: `taps` picture rows from `pixels` on, `rowBytes` apart, weighed by
// `weights` (an even count, the last 0 where `taps` is odd) into the
// `span` values of `between`.
using DownPass = void (*)(const std::int16_t* weights, std::size_t taps, const std::uint8_t* pixels,
                          std::size_t rowBytes, std::size_t span, std::int16_t* between);

// Across: output pixel x of `width` from the `taps` (even) pixels of
// `between` that start at value `starts[x]`, weighed by weights + taps x,
// rounded and clamped to blue, green and red levels at target + 3 x.
using AcrossPass = void (*)(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts,
                            std::int32_t width, const std::int16_t* between, std::uint8_t* target);

// `blockAcross`, where the processor has one, makes blocks of rows at
// once; else each row is made alone by `across`.
struct ResamplePasses {
  const char* name;
  DownPass down;
  AcrossPass across;
  BlockAcrossPass blockAcross;
};

// Every set of passes the processor runs, plain C++ first and the fastest
// last; all give the same bytes.
std::vector<ResamplePasses> passesThatRun(KernelSupport support = KernelSupport::ofThisProcessor());

// The fastest set of passes this processor runs.
const ResamplePasses& fastestPasses();

}  // namespace kestrio::cli
