/*
 * Puts an AVI on disk as headers, then picture and sound for each frame in turn, then the end; a
 * frame size the image refuses fails before the file is created.
 */
#include "tests/support/AviWithSound.h"

#include <cstdio>

#include "tests/support/BitmapImage.h"
#include "tests/support/FrameChunkOfImage.h"

namespace kestrio {

bool writeBlackFramesWithSound(const std::string& path, const AviFileLayout& layout, const AviStreamParams& params,
                               AudioSamples& samples) {
  BitmapImage image;
  if (!image.setSize(params.frameWidth, params.frameHeight)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  {
    AviOutput out(file, 4096);
    layout.writeHeaders(out);
    samples.start(audioChunksOf(params).samplesBefore(static_cast<std::uint64_t>(params.frameCount)));
    for (std::int32_t j = 0; j < params.frameCount; ++j) {
      layout.writeBeforeFrame(out, j);
      writeFrameChunk(out, image, params);
      // The call stands left of && so that sound is still written after an earlier failure.
      written = writeAudioChunk(out, params, j, samples) && written;
    }
    layout.writeEnd(out);
    written = out.flush() && written;
  }
  // fclose comes first so that it runs even after a failed write.
  return std::fclose(file) == 0 && written;
}

}  // namespace kestrio
