#include "cli/RowBlockAcross.h"

#include <algorithm>

namespace kestrio::cli {
namespace {

// Values laid out at a time: their lanes, 32 KiB, stay in the first level
// cache while the stretch's pixels read them.
constexpr std::size_t kStretchValues = 512;

std::size_t stretchValues(std::size_t taps) { return std::max(kStretchValues, 3 * taps); }

}  // namespace

// A stretch and the group of eight past it, in pairs.
std::size_t laneValues(std::size_t taps) { return 2 * kBlockRows * (stretchValues(taps) + 8); }

}  // namespace kestrio::cli

#if defined(__x86_64__) || defined(__i386__)

#  include <immintrin.h>

#  include <cstring>

#  include "cli/ResamplePasses.h"

namespace kestrio::cli {
namespace {

constexpr int kAcrossShift = kWeightBits + kBetweenBits;
constexpr std::size_t kLanes = kBlockRows;
// Output pixels made before their levels are turned back into rows: 96
// levels, three whole groups of 32, in the first level cache.
constexpr std::int32_t kChunk = 32;

// A value's 16 rows interleaved with the same channel's next pixel, as the
// multiply-adds of tap pairs take them: rows 0-3 and 8-11, then 4-7 and
// 12-15.
__attribute__((target("avx2"))) inline void storePair(std::int16_t* lanes, std::size_t v, __m256i value, __m256i next) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 2 * kLanes * v), _mm256_unpacklo_epi16(value, next));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 2 * kLanes * v + kLanes), _mm256_unpackhi_epi16(value, next));
}

// Eight values of the block's 16 rows become eight vectors of one value's
// 16 rows: rows 0-7 in the low halves, 8-15 in the high, then an 8 x 8
// turn in each half. Each round of unpacks moves one bit of the row number
// into the value's place, so three rounds turn the halves over. The last
// three values of a group pair with the next group's first.
__attribute__((target("avx2"))) void layOutLanes(const std::int16_t* between, std::size_t rowValues, std::size_t values,
                                                 std::int16_t* lanes) {
  __m256i last[3] = {};
  for (std::size_t v = 0; v < values; v += 8) {
    __m256i x[8];
    for (std::size_t r = 0; r < 8; ++r) {
      const std::int16_t* low = between + rowValues * r + v;
      const std::int16_t* high = between + rowValues * (r + 8) + v;
      x[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }
    for (int round = 0; round < 3; ++round) {
      __m256i n[8];
      for (std::size_t i = 0; i < 4; ++i) {
        n[2 * i] = _mm256_unpacklo_epi16(x[i], x[i + 4]);
        n[2 * i + 1] = _mm256_unpackhi_epi16(x[i], x[i + 4]);
      }
      std::copy(n, n + 8, x);
    }
    if (v != 0) {
      for (std::size_t k = 0; k < 3; ++k) storePair(lanes, v - 3 + k, last[k], x[k]);
    }
    for (std::size_t k = 0; k < 5; ++k) storePair(lanes, v + k, x[k], x[k + 3]);
    std::copy(x + 5, x + 8, last);
  }
}

// 32 levels of 16 rows each become the 16 rows' runs of those levels, by
// the same rounds of unpacks as above, four for 16 x 16 bytes, in each
// half at once: levels 0-15 in the low halves, 16-31 in the high. Only the
// block's first `rows` rows, and `count` levels of each, are stored.
__attribute__((target("avx2"))) void storeRows(const std::uint8_t* levels, std::int32_t rows, std::size_t count,
                                               std::uint8_t* target, std::size_t stride) {
  __m256i x[16];
  for (std::size_t j = 0; j < 16; ++j) {
    x[j] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + kLanes * j))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + kLanes * (j + 16))), 1);
  }
  for (int round = 0; round < 4; ++round) {
    __m256i n[16];
    for (std::size_t i = 0; i < 8; ++i) {
      n[2 * i] = _mm256_unpacklo_epi8(x[i], x[i + 8]);
      n[2 * i + 1] = _mm256_unpackhi_epi8(x[i], x[i + 8]);
    }
    std::copy(n, n + 16, x);
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    std::uint8_t* row = target + stride * static_cast<std::size_t>(r);
    if (count == 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), x[r]);
    } else {
      std::uint8_t bytes[32];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), x[r]);
      std::memcpy(row, bytes, count);
    }
  }
}

// Sums of rows 0-3 and 8-11, and of 4-7 and 12-15, as the pairs hold
// them, already holding the half for rounding, to levels: the pack puts
// the rows back in order.
__attribute__((target("avx2"))) inline __m256i levelsOf(__m256i low, __m256i high) {
  return _mm256_packs_epi32(_mm256_srai_epi32(low, kAcrossShift), _mm256_srai_epi32(high, kAcrossShift));
}

// A pixel's blue, green and red for the block's rows: each tap pair's
// weights broadcast once for the three channels' pairs.
template <std::size_t kTaps>
__attribute__((target("avx2"))) inline void pixelLevels(const std::int16_t* weights, std::size_t taps,
                                                        const std::int16_t* pixel, std::uint8_t* levels) {
  const std::size_t count = kTaps != 0 ? kTaps : taps;
  __m256i low[3], high[3];
  for (std::size_t ch = 0; ch < 3; ++ch) low[ch] = high[ch] = _mm256_set1_epi32(1 << (kAcrossShift - 1));
  for (std::size_t k = 0; k < count; k += 2, pixel += 12 * kLanes) {
    std::int32_t pair;
    std::memcpy(&pair, weights + k, sizeof pair);
    const __m256i w = _mm256_set1_epi32(pair);
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const __m256i* pairs = reinterpret_cast<const __m256i*>(pixel + 2 * kLanes * ch);
      low[ch] = _mm256_add_epi32(low[ch], _mm256_madd_epi16(_mm256_loadu_si256(pairs), w));
      high[ch] = _mm256_add_epi32(high[ch], _mm256_madd_epi16(_mm256_loadu_si256(pairs + 1), w));
    }
  }
  // Bytes of blue and green, then of red: the pack interleaves 8-row
  // halves, the permute puts each channel's 16 rows together.
  const __m256i blueGreen = _mm256_packus_epi16(levelsOf(low[0], high[0]), levelsOf(low[1], high[1]));
  const __m256i red = levelsOf(low[2], high[2]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), _mm256_permute4x64_epi64(blueGreen, 0xD8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + 2 * kLanes),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(red, red), 0xD8)));
}

template <std::size_t kTaps>
__attribute__((target("avx2"))) void acrossBlock(const std::int16_t* weights, std::size_t taps,
                                                 const std::int32_t* starts, std::int32_t width, std::int32_t origin,
                                                 const std::int16_t* lanes, std::int32_t rows, std::uint8_t* target,
                                                 std::size_t stride) {
  alignas(32) std::uint8_t levels[3 * kChunk * kLanes] = {};
  for (std::int32_t x = 0; x < width; x += kChunk) {
    const std::int32_t pixels = std::min(kChunk, width - x);
    for (std::int32_t p = 0; p < pixels; ++p) {
      const auto at = static_cast<std::size_t>(x + p);
      pixelLevels<kTaps>(weights + taps * at, taps, lanes + 2 * kLanes * static_cast<std::size_t>(starts[at] - origin),
                         levels + 3 * kLanes * static_cast<std::size_t>(p));
    }
    const std::size_t values = 3 * static_cast<std::size_t>(pixels);
    for (std::size_t j = 0; j < values; j += 32) {
      storeRows(levels + kLanes * j, rows, std::min<std::size_t>(32, values - j),
                target + 3 * static_cast<std::size_t>(x) + j, stride);
    }
  }
}

}  // namespace

void acrossRowBlockAvx2(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts, std::int32_t width,
                        const std::int16_t* between, std::size_t rowValues, std::int32_t rows, std::int16_t* lanes,
                        std::uint8_t* target, std::size_t stride) {
  // A stretch of pixels at a time, as many as their values fit in the
  // lanes, so that the multiply-adds read them from the first level cache:
  // a photo-wide row's lanes laid out whole took half a MiB.
  const std::size_t reach = 3 * taps;
  const std::size_t room = stretchValues(taps);
  for (std::int32_t first = 0, end = 0; first < width; first = end) {
    const std::int32_t origin = starts[first];
    for (end = first + 1; end < width && starts[end] + reach <= origin + room;) ++end;
    // Each pair needs the value three on, which whole groups of eight hold
    // for all but the last three.
    const std::size_t values = (starts[end - 1] + reach - origin + 7) / 8 * 8;
    layOutLanes(between + origin, rowValues, values, lanes);
    const std::size_t at = static_cast<std::size_t>(first);
    const auto part = [&](auto block) {
      block(weights + taps * at, taps, starts + first, end - first, origin, lanes, rows, target + 3 * at, stride);
    };
    switch (taps) {
      case 6: part(acrossBlock<6>); break;
      case 8: part(acrossBlock<8>); break;
      case 10: part(acrossBlock<10>); break;
      default: part(acrossBlock<0>); break;
    }
  }
}

}  // namespace kestrio::cli

#endif
