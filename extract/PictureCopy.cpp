#include "extract/PictureCopy.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "extract/BlockSize.h"
#include "platform/FileHandles.h"

namespace kestrio {

StepResult copyRestToFile(const platform::FileName& outputName, std::FILE* input) {
  platform::FileHandle output = platform::openByFileName(outputName, "wb");
  if (!output) return {ExtractionStatus::outputNotCreated, errno};

  // Its own block, so that the scan's block survives the copy.
  std::vector<std::uint8_t> copyBlock(kBlockSize);
  for (;;) {
    const std::size_t count = std::fread(copyBlock.data(), 1, copyBlock.size(), input);
    if (std::ferror(input)) return {ExtractionStatus::inputReadFailed, errno};
    if (count == 0) break;
    if (std::fwrite(copyBlock.data(), 1, count, output.get()) != count) {
      return {ExtractionStatus::outputWriteFailed, errno};
    }
  }
  if (!platform::closeChecked(output)) return {ExtractionStatus::outputWriteFailed, errno};
  return {};
}

}  // namespace kestrio
