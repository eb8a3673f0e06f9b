#include <gtest/gtest.h>

#include "conversion/CrossFadeKernels.h"

// Every kernel that a step may blend with, against the scalar double blend
// on all 65,536 pairs, for every step of every in-between count from 2 to 64.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pairs {
  Bytes u, v;
};

// All pairs, placed one byte off alignment and followed by a short tail, so
// the vector loops and their scalar ends both run.
Pairs allPairs() {
  Pairs pairs{Bytes(1), Bytes(1)};
  for (unsigned i = 0; i < BlendTable::kEntries + 13; ++i) {
    pairs.u.push_back(static_cast<std::uint8_t>((i % BlendTable::kEntries) >> 8));
    pairs.v.push_back(static_cast<std::uint8_t>(i));
  }
  return pairs;
}

Bytes blended(BlendKernel kernel, std::int32_t step, std::int32_t stepCount, const Pairs& pairs) {
  const BlendTable table{ChannelBlend(step, stepCount)};
  Bytes to(pairs.u.size());
  blendWith(kernel, step, stepCount, table.byPair(), pairs.u.data() + 1, pairs.v.data() + 1, to.data() + 1,
            to.size() - 1);
  return to;
}

Bytes byFormula(std::int32_t step, std::int32_t stepCount, const Pairs& pairs) {
  const ChannelBlend blend(step, stepCount);
  Bytes to(pairs.u.size());
  for (std::size_t i = 1; i < to.size(); ++i) to[i] = blend(pairs.u[i], pairs.v[i]);
  return to;
}

TEST(CrossFadeKernels, EachKernelIsExactWhereverItIsChosen) {
  const Pairs pairs = allPairs();
  const KernelSupport here = KernelSupport::ofThisProcessor();
  // This processor, and the processors that lack AVX2 or any vector unit,
  // as far as this one can stand in for them.
  const std::vector<KernelSupport> processors{here, {here.sse2, false}, {false, false}};
  for (std::int32_t stepCount = 2; stepCount <= 64; ++stepCount) {
    for (std::int32_t step = 1; step < stepCount; ++step) {
      SCOPED_TRACE("step " + std::to_string(step) + " of " + std::to_string(stepCount));
      const Bytes exact = byFormula(step, stepCount, pairs);
      // Exact by construction, so exact on every step.
      for (const BlendKernel kernel : {BlendKernel::table, BlendKernel::doubleAvx2}) {
        if (kernelRuns(kernel)) {
          ASSERT_EQ(blended(kernel, step, stepCount, pairs), exact);
        }
      }
      const bool integerExact =
          kernelRuns(BlendKernel::integerSse2) && blended(BlendKernel::integerSse2, step, stepCount, pairs) == exact;
      // With w a power of two every product and sum is exact, so the
      // truncated blend is the integer quotient.
      if (kernelRuns(BlendKernel::integerSse2) && (stepCount & (stepCount - 1)) == 0) {
        EXPECT_TRUE(integerExact);
      }
      for (const KernelSupport& processor : processors) {
        SCOPED_TRACE("sse2 " + std::to_string(processor.sse2) + ", avx2 " + std::to_string(processor.avx2));
        const BlendKernel chosen = chooseKernel(step, stepCount, processor);
        ASSERT_TRUE(kernelRuns(chosen, processor)) << "chosen kernel " << static_cast<int>(chosen);
        ASSERT_EQ(blended(chosen, step, stepCount, pairs), exact) << "chosen kernel " << static_cast<int>(chosen);
        // The integer kernel is chosen exactly where it is exact, else AVX2
        // where the processor has it, else the table.
        const BlendKernel expected = processor.sse2 && integerExact ? BlendKernel::integerSse2
                                     : processor.avx2               ? BlendKernel::doubleAvx2
                                                                    : BlendKernel::table;
        EXPECT_EQ(chosen, expected);
      }
    }
  }
}

TEST(CrossFadeKernels, LongFadesFallBackFromTheIntegerKernel) {
  // Beyond 257 steps u (N - s) + v s no longer fits 16 bits.
  const Pairs pairs = allPairs();
  for (const auto& [step, stepCount] :
       {std::pair{1, 256}, std::pair{128, 256}, std::pair{1, 300}, std::pair{299, 300}, std::pair{512, 1024}}) {
    const BlendKernel chosen = chooseKernel(step, stepCount);
    if (stepCount > kMaxIntegerStepCount) {
      EXPECT_NE(chosen, BlendKernel::integerSse2);
    }
    EXPECT_EQ(blended(chosen, step, stepCount, pairs), byFormula(step, stepCount, pairs))
        << step << " of " << stepCount;
  }
}

}  // namespace
}  // namespace kestrio
