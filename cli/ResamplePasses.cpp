#include "cli/ResamplePasses.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>
#  define KESTRIO_X86_PASSES 1
#endif

namespace kestrio::cli {
namespace {

constexpr int kDownShift = kWeightBits - kBetweenBits;
constexpr int kAcrossShift = kWeightBits + kBetweenBits;

std::int16_t betweenValue(std::int32_t sum) {
  return static_cast<std::int16_t>(std::clamp((sum + (1 << (kDownShift - 1))) >> kDownShift, -32768, 32767));
}

std::uint8_t level(std::int32_t sum) {
  return static_cast<std::uint8_t>(std::clamp((sum + (1 << (kAcrossShift - 1))) >> kAcrossShift, 0, 255));
}

// In blocks of sums, so that the compiler may vectorise each row's part.
void downPlain(const std::int16_t* weights, std::size_t taps, const std::uint8_t* pixels, std::size_t rowBytes,
               std::size_t span, std::int16_t* between) {
  constexpr std::size_t kBlock = 64;
  std::int32_t sums[kBlock];
  for (std::size_t at = 0; at < span; at += kBlock) {
    const std::size_t count = std::min(kBlock, span - at);
    std::fill_n(sums, count, 0);
    for (std::size_t k = 0; k < taps; ++k) {
      const std::uint8_t* row = pixels + rowBytes * k + at;
      const std::int32_t weight = weights[k];
      for (std::size_t i = 0; i < count; ++i) sums[i] += weight * row[i];
    }
    for (std::size_t i = 0; i < count; ++i) between[at + i] = betweenValue(sums[i]);
  }
}

void acrossPlain(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts, std::int32_t width,
                 const std::int16_t* between, std::uint8_t* target) {
  for (std::int32_t x = 0; x < width; ++x) {
    const std::int16_t* w = weights + taps * static_cast<std::size_t>(x);
    const std::int16_t* pixel = between + starts[x];
    std::int32_t blue = 0, green = 0, red = 0;
    for (std::size_t k = 0; k < taps; ++k, pixel += 3) {
      blue += w[k] * pixel[0];
      green += w[k] * pixel[1];
      red += w[k] * pixel[2];
    }
    target[3 * x] = level(blue);
    target[3 * x + 1] = level(green);
    target[3 * x + 2] = level(red);
  }
}

#if defined(KESTRIO_X86_PASSES)

// Two neighbouring weights as one 32-bit lane, the first in its low half:
// what a multiply-add of interleaved pairs takes.
std::int32_t weightPair(const std::int16_t* weights) {
  std::int32_t pair;
  std::memcpy(&pair, weights, sizeof pair);
  return pair;
}

__attribute__((target("avx2"))) inline __m256i roundedBetween(__m256i sum) {
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kDownShift - 1))), kDownShift);
}

// Thirty-two values a step, two rows a multiply-add: their bytes
// interleaved, widened, and weighed as pairs. The unpacks work within each
// 128-bit half, so the halves are put back in order before they are stored.
// (Without AVX2 the plain pass serves: the compiler makes it SSE2.)
__attribute__((target("avx2"))) void downAvx2(const std::int16_t* weights, std::size_t taps, const std::uint8_t* pixels,
                                              std::size_t rowBytes, std::size_t span, std::int16_t* between) {
  const __m256i zero = _mm256_setzero_si256();
  constexpr std::size_t kPrefetchAhead = 512;
  const std::uint8_t* newest = pixels + rowBytes * (taps - 1);
  const std::uint8_t* older = taps >= 2 ? newest - rowBytes : newest;
  std::size_t i = 0;
  for (; i + 32 <= span; i += 32) {
    // The run's last two rows are the ones the previous output row did not
    // read, so the cache does not yet hold them; the processor's own
    // prefetch, following eight rows at once, falls behind.
    if (i + kPrefetchAhead < span) {
      _mm_prefetch(reinterpret_cast<const char*>(newest + i + kPrefetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(older + i + kPrefetchAhead), _MM_HINT_T0);
    }
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (std::size_t k = 0; k < taps; k += 2) {
      const std::uint8_t* lower = pixels + rowBytes * k + i;
      const std::uint8_t* upper = k + 1 < taps ? lower + rowBytes : lower;  // its weight 0
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
      const __m256i w = _mm256_set1_epi32(weightPair(weights + k));
      const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
      s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
      s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
      s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
      s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
    }
    // Halves: values 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i first = _mm256_packs_epi32(roundedBetween(s0), roundedBetween(s1));
    const __m256i second = _mm256_packs_epi32(roundedBetween(s2), roundedBetween(s3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(between + i), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(between + i + 16), _mm256_permute2x128_si256(first, second, 0x31));
  }
  downPlain(weights, taps, pixels + i, rowBytes, span - i, between + i);
}

// Sums of blue, green, red and a spare lane, rounded to levels, clamped,
// and packed into the low bytes.
__attribute__((target("sse2"))) inline __m128i levelsOf(__m128i sums) {
  const __m128i levels = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kAcrossShift - 1))), kAcrossShift);
  return _mm_packus_epi16(_mm_packs_epi32(levels, levels), levels);
}

// A pixel's levels; four bytes where a pixel follows, to be overwritten by
// it, as one store is cheaper than two.
__attribute__((target("sse2"))) inline void storeLevels(__m128i sums, std::uint8_t* target, bool last) {
  const std::int32_t bytes = _mm_cvtsi128_si32(levelsOf(sums));
  std::memcpy(target, &bytes, last ? 3 : 4);
}

// One pixel's sums, two taps a multiply-add: the two pixels' channels
// interleaved, the spare lane a neighbour's blue, never stored.
template <std::size_t kTaps>
__attribute__((target("sse2"))) inline __m128i pixelSums(const std::int16_t* weights, std::size_t taps,
                                                         const std::int16_t* pixel) {
  const std::size_t count = kTaps != 0 ? kTaps : taps;
  __m128i sum = _mm_setzero_si128();
  for (std::size_t k = 0; k < count; k += 2) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 3 * k));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 3 * k + 3));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(weightPair(weights + k))));
  }
  return sum;
}

// A pixel a step; with the taps known at compile time for the common
// scales, so the loop unrolls.
template <std::size_t kTaps>
struct AcrossSse2 {
  __attribute__((target("sse2"))) static void run(const std::int16_t* weights, std::size_t taps,
                                                  const std::int32_t* starts, std::int32_t width,
                                                  const std::int16_t* between, std::uint8_t* target) {
    for (std::int32_t x = 0; x < width; ++x) {
      storeLevels(pixelSums<kTaps>(weights + taps * static_cast<std::size_t>(x), taps, between + starts[x]),
                  target + 3 * x, x + 1 == width);
    }
  }
};

// Two pixels a step, one in each 128-bit half: eight values from each
// pixel's tap pair on, shuffled into the pair's channels side by side.
template <std::size_t kTaps>
struct AcrossAvx2 {
  __attribute__((target("avx2"))) static void run(const std::int16_t* weights, std::size_t taps,
                                                  const std::int32_t* starts, std::int32_t width,
                                                  const std::int16_t* between, std::uint8_t* target) {
    const std::size_t count = kTaps != 0 ? kTaps : taps;
    const __m256i sideBySide = _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1,  //
                                                0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
    std::int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
      const std::int16_t* w = weights + count * static_cast<std::size_t>(x);
      const std::int16_t* one = between + starts[x];
      const std::int16_t* other = between + starts[x + 1];
      __m256i sum = _mm256_setzero_si256();
      for (std::size_t k = 0; k < count; k += 2) {
        const __m256i pixels = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(one + 3 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + 3 * k)), 1);
        const __m256i pair = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(weightPair(w + k))),
                                                     _mm_set1_epi32(weightPair(w + count + k)), 1);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, sideBySide), pair));
      }
      // Both pixels' levels in six bytes, eight stored where a pixel follows.
      const __m128i levels =
          _mm_unpacklo_epi32(levelsOf(_mm256_castsi256_si128(sum)), levelsOf(_mm256_extracti128_si256(sum, 1)));
      const __m128i packed =
          _mm_shuffle_epi8(levels, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 3, 7, -1, -1, -1, -1, -1, -1, -1, -1));
      if (x + 2 < width) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + 3 * x), packed);
      } else {
        std::uint8_t bytes[8];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
        std::memcpy(target + 3 * x, bytes, 6);
      }
    }
    if (x < width) {
      storeLevels(pixelSums<kTaps>(weights + count * static_cast<std::size_t>(x), count, between + starts[x]),
                  target + 3 * x, true);
    }
  }
};

// The common tap counts of a frame made from a picture up to about twice
// its size, else the count read at run time.
template <template <std::size_t> class Pass>
void acrossByTaps(const std::int16_t* weights, std::size_t taps, const std::int32_t* starts, std::int32_t width,
                  const std::int16_t* between, std::uint8_t* target) {
  switch (taps) {
    case 6: return Pass<6>::run(weights, taps, starts, width, between, target);
    case 8: return Pass<8>::run(weights, taps, starts, width, between, target);
    case 10: return Pass<10>::run(weights, taps, starts, width, between, target);
    default: return Pass<0>::run(weights, taps, starts, width, between, target);
  }
}

#endif

}  // namespace

std::vector<ResamplePasses> passesThatRun([[maybe_unused]] KernelSupport support) {
  std::vector<ResamplePasses> passes{{"plain", downPlain, acrossPlain, nullptr}};
#if defined(KESTRIO_X86_PASSES)
  if (support.sse2) passes.push_back({"SSE2", downPlain, acrossByTaps<AcrossSse2>, nullptr});
  if (support.avx2) {
    passes.push_back({"AVX2", downAvx2, acrossByTaps<AcrossAvx2>, nullptr});
    passes.push_back({"AVX2 in blocks of rows", downAvx2, acrossByTaps<AcrossAvx2>, acrossRowBlockAvx2});
  }
#endif
  return passes;
}

const ResamplePasses& fastestPasses() {
  static const ResamplePasses fastest = passesThatRun().back();
  return fastest;
}

}  // namespace kestrio::cli
