#include "extract/PictureCopy.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "extract/BlockSize.h"
#include "platform/FileHandles.h"
#include "platform/FilePosition.h"
#include "platform/KernelCopy.h"
#include "platform/StreamIo.h"

namespace kestrio {
namespace {

StepResult copyThroughStdio(std::FILE* input, std::FILE* output) {
  // Its own block, so that the scan's block survives the copy.
  std::vector<std::uint8_t> copyBlock(kBlockSize);
  for (;;) {
    const std::size_t count = platform::readBytes(input, copyBlock.data(), copyBlock.size());
    if (std::ferror(input)) return {ExtractionStatus::inputReadFailed, errno};
    if (count == 0) return {};
    if (!platform::writeBytes(output, copyBlock.data(), count)) return {ExtractionStatus::outputWriteFailed, errno};
  }
}

}  // namespace

StepResult copyRestToFile(const platform::FileName& outputName, std::FILE* input, std::int64_t position) {
  platform::FileHandle output = platform::openByFileName(outputName, "wb");
  if (!output) return {ExtractionStatus::outputNotCreated, errno};

  // In the kernel where it can be; whatever is left, and any failure, is for
  // plain reads and writes to meet and report.
  const platform::KernelCopy kernel = platform::copyInKernel(input, position, output.get());
  if (!kernel.reachedEnd) {
    if (kernel.copied > 0 && !platform::seekFromStart(input, position + static_cast<std::int64_t>(kernel.copied))) {
      return {ExtractionStatus::inputSeekFailed, errno};
    }
    const StepResult rest = copyThroughStdio(input, output.get());
    if (rest.status != ExtractionStatus::completed) return rest;
  }
  if (!platform::closeChecked(output)) return {ExtractionStatus::outputWriteFailed, errno};
  return {};
}

}  // namespace kestrio
