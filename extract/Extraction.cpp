#include "extract/Extraction.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "extract/BlockSize.h"
#include "extract/PictureCopy.h"
#include "extract/SignatureMatcher.h"
#include "platform/FileHandles.h"
#include "platform/FileIdentity.h"
#include "platform/FilePosition.h"
#include "platform/StreamIo.h"

namespace kestrio {
namespace {

StepResult seekTo(std::FILE* input, std::int64_t position) {
  if (platform::seekFromStart(input, position)) return {};
  return {ExtractionStatus::inputSeekFailed, errno};
}

ExtractionOutcome stopWith(ExtractionOutcome outcome, StepResult step) {
  outcome.status = step.status;
  outcome.systemError = step.systemError;
  return outcome;
}

}  // namespace

ExtractionOutcome extractPictures(std::FILE* input, const platform::FileName& prefix, const PictureWritten& onWritten) {
  constexpr auto ok = ExtractionStatus::completed;
  ExtractionOutcome outcome;
  SignatureMatcher matcher;
  std::vector<std::uint8_t> scanBlock(kBlockSize);
  std::int64_t blockOffset = 0;
  std::uint64_t pictureNumber = 1;
  // An output name may lead to the input (a link, another spelling, a prefix
  // that makes its name): creating it would destroy what is being scanned.
  const std::optional<platform::FileIdentity> inputIdentity = platform::identityOfStream(input);
  for (;;) {
    const std::size_t count = platform::readBytes(input, scanBlock.data(), scanBlock.size());
    if (std::ferror(input)) return stopWith(std::move(outcome), {ExtractionStatus::inputReadFailed, errno});
    if (count == 0) return outcome;

    const std::span<const std::uint8_t> block(scanBlock.data(), count);
    const std::int64_t nextBlockOffset = blockOffset + static_cast<std::int64_t>(count);
    std::size_t index = 0;
    while (const auto zeroIndex = matcher.findSignatureEnd(block.subspan(index))) {
      const auto zeroPosition = blockOffset + static_cast<std::int64_t>(index + *zeroIndex);
      index += *zeroIndex + 1;
      // A signature too near the start has its picture begin at the input's
      // first byte rather than before it.
      const std::int64_t pictureStart = std::max<std::int64_t>(0, zeroPosition - kZeroByteDistance);
      platform::FileName outputName = prefix;
      platform::appendAscii(outputName, std::to_string(pictureNumber++) + ".jpg");

      StepResult step;
      if (inputIdentity && platform::identityOfFileName(outputName) == inputIdentity)
        step.status = ExtractionStatus::outputIsInput;
      if (step.status == ok) step = seekTo(input, pictureStart);
      if (step.status == ok) step = copyRestToFile(outputName, input, pictureStart);
      if (step.status == ok) {
        ++outcome.picturesWritten;
        if (onWritten) onWritten(outputName);
        // The scan reads on after the block it holds: nothing is skipped or
        // read twice.
        step = seekTo(input, nextBlockOffset);
      }
      if (step.status != ok) {
        outcome.outputName = std::move(outputName);
        return stopWith(std::move(outcome), step);
      }
    }
    blockOffset = nextBlockOffset;
  }
}

ExtractionOutcome extractPictures(const wchar_t* inputPath, const wchar_t* namePrefix,
                                  const PictureWritten& onWritten) {
  const platform::FileHandle input = platform::openByWidePath(inputPath, "rb");
  if (!input) return stopWith({}, {ExtractionStatus::inputNotOpened, errno});
  return extractPictures(input.get(), platform::fileNameFromWide(namePrefix), onWritten);
}

}  // namespace kestrio
