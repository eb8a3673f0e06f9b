#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/ChannelBlend.h"

namespace kestrio {

// The ways one step of a cross-fade can blend whole runs of channel bytes.
// Only `formula` and `table` are exact by construction; the others are used
// for a step only after they have given ChannelBlend's byte for each of the
// 65,536 pairs.
enum class BlendKernel : std::uint8_t {
  formula,      // ChannelBlend itself, byte by byte
  table,        // one lookup a byte in the step's 64K table
  integerSse2,  // floor((u (N - s) + v s) / N), 16 lanes at a time
  doubleAvx2,   // ChannelBlend's own IEEE operations, 4 doubles at a time
};

// The vector units that the kernels need, as the processor reports them at
// run time: the build targets plain x86-64 (or i686 with SSE2), so AVX2 code
// runs only where the processor has it.
struct KernelSupport {
  bool sse2 = false;
  bool avx2 = false;
  static KernelSupport ofThisProcessor();
};

// Whether a processor with `support` runs the kernel (the table and the
// formula run everywhere).
bool kernelRuns(BlendKernel kernel, KernelSupport support = KernelSupport::ofThisProcessor());

// Blends `count` bytes of `u` towards `v` into `to` with the kernel, for step
// `step` of `stepCount`; `table` is the step's BlendTable for the table
// kernel and unused by the others. The integer kernel takes stepCount up to
// kMaxIntegerStepCount, where u (N - s) + v s fits 16 bits.
void blendWith(BlendKernel kernel, std::int32_t step, std::int32_t stepCount, const std::uint8_t* table,
               const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* to, std::size_t count);

inline constexpr std::int32_t kMaxIntegerStepCount = 257;

// The fastest kernel that gives every pair exactly ChannelBlend's byte for
// this step, found by trying each on all 65,536 pairs: the integer kernel,
// else the double kernel where the processor has AVX2, else the table.
BlendKernel chooseKernel(std::int32_t step, std::int32_t stepCount,
                         KernelSupport support = KernelSupport::ofThisProcessor());

// The kernel of every step of one stepCount, chosen once: the check costs
// about one 64K blend, which a conversion of many pairs would otherwise pay
// for every frame.
class StepKernels {
 public:
  const std::vector<BlendKernel>& forStepCount(std::int32_t stepCount);

 private:
  std::int32_t stepCount_ = 0;
  std::vector<BlendKernel> kernels_;  // by step; step 0 is the current image itself
};

}  // namespace kestrio
