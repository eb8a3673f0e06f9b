#include "conversion/CrossFadeKernels.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>
#  define KESTRIO_X86_KERNELS 1
#endif

namespace kestrio {
namespace {

// Every (u, v) pair once: u is the high byte of the pair's index.
struct AllPairs {
  std::array<std::uint8_t, BlendTable::kEntries> u, v;
  AllPairs() {
    for (std::size_t i = 0; i < BlendTable::kEntries; ++i) {
      u[i] = static_cast<std::uint8_t>(i >> 8);
      v[i] = static_cast<std::uint8_t>(i);
    }
  }
};

void blendByFormula(std::int32_t step, std::int32_t stepCount, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint8_t* to, std::size_t count) {
  const ChannelBlend blend(step, stepCount);
  for (std::size_t i = 0; i < count; ++i) to[i] = blend(u[i], v[i]);
}

void blendByTable(const std::uint8_t* table, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* to,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) to[i] = table[static_cast<unsigned>(u[i]) << 8 | v[i]];
}

#if defined(KESTRIO_X86_KERNELS)

// x / N as the high half of x × multiplier, shifted: exact for the
// stepCounts and values that the check lets through.
struct Divider {
  std::uint16_t multiplier;
  int shift;
};

Divider dividerFor(std::int32_t stepCount) {
  int log2 = 0;
  while ((2 << log2) <= stepCount) ++log2;
  if ((1 << log2) == stepCount) return {static_cast<std::uint16_t>(1u << (16 - log2)), 0};
  const std::uint32_t scaled = std::uint32_t{1} << (16 + log2);
  return {static_cast<std::uint16_t>((scaled + static_cast<std::uint32_t>(stepCount) - 1) /
                                     static_cast<std::uint32_t>(stepCount)),
          log2};
}

// Eight lanes of u (N - s) + v s, divided.
__attribute__((target("sse2"))) inline __m128i divideSum(__m128i us, __m128i vs, __m128i keep, __m128i take,
                                                         __m128i multiplier, __m128i shift) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(us, keep), _mm_mullo_epi16(vs, take));
  return _mm_srl_epi16(_mm_mulhi_epu16(sum, multiplier), shift);
}

__attribute__((target("sse2"))) void blendIntegerSse2(std::int32_t step, std::int32_t stepCount, const std::uint8_t* u,
                                                      const std::uint8_t* v, std::uint8_t* to, std::size_t count) {
  const Divider divider = dividerFor(stepCount);
  const __m128i keep = _mm_set1_epi16(static_cast<short>(stepCount - step));
  const __m128i take = _mm_set1_epi16(static_cast<short>(step));
  const __m128i multiplier = _mm_set1_epi16(static_cast<short>(divider.multiplier));
  const __m128i shift = _mm_cvtsi32_si128(divider.shift);
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    const __m128i low =
        divideSum(_mm_unpacklo_epi8(us, zero), _mm_unpacklo_epi8(vs, zero), keep, take, multiplier, shift);
    const __m128i high =
        divideSum(_mm_unpackhi_epi8(us, zero), _mm_unpackhi_epi8(vs, zero), keep, take, multiplier, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
  }
  const auto keepScalar = static_cast<std::uint32_t>(stepCount - step), takeScalar = static_cast<std::uint32_t>(step);
  for (; i < count; ++i) {
    const std::uint32_t sum = u[i] * keepScalar + v[i] * takeScalar;
    to[i] = static_cast<std::uint8_t>(((sum * divider.multiplier) >> 16) >> divider.shift);
  }
}

// Four channel bytes as exact doubles: each byte widened into the low bits
// of 2^52, which then is taken away again.
__attribute__((target("avx2"))) inline __m256d fourAsDoubles(const std::uint8_t* bytes) {
  std::int32_t four;
  std::memcpy(&four, bytes, 4);
  const __m256i magic = _mm256_set1_epi64x(0x4330000000000000);
  const __m256i widened = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(widened, magic)), _mm256_castsi256_pd(magic));
}

// Four lanes of u × keep + v × w, truncated.
__attribute__((target("avx2"))) inline __m128i blendFour(const std::uint8_t* u, const std::uint8_t* v, __m256d keep,
                                                         __m256d take) {
  const __m256d sum = _mm256_add_pd(_mm256_mul_pd(fourAsDoubles(u), keep), _mm256_mul_pd(fourAsDoubles(v), take));
  return _mm256_cvttpd_epi32(sum);
}

// The same exact conversions, products and sum as ChannelBlend, in the same
// order and rounding, four lanes at a time.
__attribute__((target("avx2"))) void blendDoubleAvx2(std::int32_t step, std::int32_t stepCount, const std::uint8_t* u,
                                                     const std::uint8_t* v, std::uint8_t* to, std::size_t count) {
  const ChannelBlend blend(step, stepCount);
  const __m256d keep = _mm256_set1_pd(blend.keep);
  const __m256d take = _mm256_set1_pd(blend.w);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i r0 = blendFour(u + i, v + i, keep, take);
    const __m128i r1 = blendFour(u + i + 4, v + i + 4, keep, take);
    const __m128i r2 = blendFour(u + i + 8, v + i + 8, keep, take);
    const __m128i r3 = blendFour(u + i + 12, v + i + 12, keep, take);
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(r0, r1), _mm_packus_epi32(r2, r3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
  }
  for (; i < count; ++i) to[i] = blend(u[i], v[i]);
}

#endif

}  // namespace

KernelSupport KernelSupport::ofThisProcessor() {
#if defined(KESTRIO_X86_KERNELS)
  // Also true only where the system saves the AVX registers on a switch.
  static const KernelSupport support{__builtin_cpu_supports("sse2") != 0, __builtin_cpu_supports("avx2") != 0};
  return support;
#else
  return {};
#endif
}

bool kernelRuns(BlendKernel kernel, KernelSupport support) {
  switch (kernel) {
    case BlendKernel::formula:
    case BlendKernel::table: return true;
    case BlendKernel::integerSse2: return support.sse2;
    case BlendKernel::doubleAvx2: return support.avx2;
  }
  return false;
}

void blendWith(BlendKernel kernel, std::int32_t step, std::int32_t stepCount, const std::uint8_t* table,
               const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* to, std::size_t count) {
  switch (kernel) {
    case BlendKernel::formula: return blendByFormula(step, stepCount, u, v, to, count);
    case BlendKernel::table: return blendByTable(table, u, v, to, count);
#if defined(KESTRIO_X86_KERNELS)
    case BlendKernel::integerSse2: return blendIntegerSse2(step, stepCount, u, v, to, count);
    case BlendKernel::doubleAvx2: return blendDoubleAvx2(step, stepCount, u, v, to, count);
#else
    default: return blendByFormula(step, stepCount, u, v, to, count);
#endif
  }
}

BlendKernel chooseKernel(std::int32_t step, std::int32_t stepCount, KernelSupport support) {
  static const AllPairs pairs;
  const BlendTable exact{ChannelBlend(step, stepCount)};
  std::array<std::uint8_t, BlendTable::kEntries> tried;
  auto exactOnEveryPair = [&](BlendKernel kernel) {
    if (!kernelRuns(kernel, support)) return false;
    blendWith(kernel, step, stepCount, nullptr, pairs.u.data(), pairs.v.data(), tried.data(), tried.size());
    return std::memcmp(tried.data(), exact.byPair(), tried.size()) == 0;
  };
  if (stepCount <= kMaxIntegerStepCount && exactOnEveryPair(BlendKernel::integerSse2)) return BlendKernel::integerSse2;
  if (exactOnEveryPair(BlendKernel::doubleAvx2)) return BlendKernel::doubleAvx2;
  return BlendKernel::table;
}

const std::vector<BlendKernel>& StepKernels::forStepCount(std::int32_t stepCount) {
  if (stepCount != stepCount_) {
    kernels_.assign(1, BlendKernel::formula);
    for (std::int32_t step = 1; step < stepCount; ++step) kernels_.push_back(chooseKernel(step, stepCount));
    stepCount_ = stepCount;
  }
  return kernels_;
}

}  // namespace kestrio
