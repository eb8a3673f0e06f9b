#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrio::testing {

// What a walk over every chunk and every index entry of an AVI file found.
// `problem` is empty when every size, count and offset agrees with the
// chunks as they lie in the file, and the file holds the chunks of one
// uncompressed video stream and nothing else, or those and a stream of
// 16-bit PCM sound whose chunk follows every frame.
struct AviStructure {
  std::string problem;
  std::uint32_t segments = 0;  // RIFF chunks: "AVI ", then "AVIX"
  std::uint64_t frames = 0;    // "00db" chunks in all "movi" lists
  std::vector<std::uint64_t> framesPerSegment;
  std::uint32_t width = 0, height = 0;
  std::uint32_t frameBytes = 0;
  bool openDml = false;  // carries "indx" and "dmlh"
  std::uint64_t fileBytes = 0;
  // The sound, where the file has it.
  bool audio = false;
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;
  std::uint64_t audioSamples = 0;  // in all "01wb" chunks, one per channel each
};

// A RIFF segment's largest size, header included: old readers stop at 1 GiB.
inline constexpr std::uint64_t kOpenDmlSegmentLimit = std::uint64_t{1} << 30;

// Each reads the file front to back, once, however large it is. Every
// segment must stay within segmentLimit bytes when the file is OpenDML.
AviStructure walkAviFile(const std::string& path, std::uint64_t segmentLimit = kOpenDmlSegmentLimit);
AviStructure walkAviBytes(std::span<const std::uint8_t> file, std::uint64_t segmentLimit = kOpenDmlSegmentLimit);

}  // namespace kestrio::testing
