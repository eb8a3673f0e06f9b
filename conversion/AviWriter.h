#pragma once

#include <cstdint>
#include <optional>

#include "conversion/AudioChunks.h"
#include "conversion/AviLayout.h"
#include "platform/BufferedOutput.h"

namespace kestrio {

// What the headers and the index of the AVI file state.
struct AviStreamParams {
  std::int32_t frameWidth = 1;
  std::int32_t frameHeight = 1;
  std::int32_t frameCount = 1;
  double frameRate = 25.0;  // frames per second, above 0
  std::uint64_t frameBytes = 4;
  // A second stream of sound, its chunks after every frame's (the tool's
  // alone: the library's files hold the video only).
  std::optional<AudioFormat> audio;
};

// The sound's chunks of a file that has sound.
AudioChunks audioChunksOf(const AviStreamParams& params);

using AviOutput = platform::BufferedOutput;

// Sizes saturate at UINT64_MAX instead of wrapping, so an impossible file is
// always too large rather than small by accident.
std::uint64_t computeFrameRowBytes(std::int32_t width);  // 3 bytes a pixel, padded to 4
std::uint64_t computeFrameBytes(std::int32_t width, std::int32_t height);
std::uint64_t computeRiffSize(const AviStreamParams& params);
std::uint32_t computeMicrosPerFrame(double frameRate);

// The file is written front to back in one pass: every size is known before
// the first byte, so nothing is ever patched afterwards.
void writeAviHeaders(AviOutput& out, const AviStreamParams& params);

// The "00db" code and size that open every frame chunk.
void writeFrameChunkHeader(AviOutput& out, const AviStreamParams& params);
// The "01wb" code and size that open the sound's chunk after frame `frame`.
void writeAudioChunkHeader(AviOutput& out, const AviStreamParams& params, std::int32_t frame);

void writeAviIndex(AviOutput& out, const AviStreamParams& params);

// The pieces that the AVI 1.0 and the OpenDML layouts share.
void writeChunkHeader(AviOutput& out, const char (&code)[5], std::uint32_t size);
void writeListHeader(AviOutput& out, const char (&code)[5], std::uint32_t size, const char (&type)[5]);
void writeMainHeader(AviOutput& out, const AviStreamParams& params, std::uint32_t totalFrames);  // "avih"
void writeStreamHeader(AviOutput& out, const AviStreamParams& params);                           // "strh"
void writeStreamFormat(AviOutput& out, const AviStreamParams& params);                           // "strf"
void writeAudioStreamHeader(AviOutput& out, const AviStreamParams& params);                      // the sound's "strh"
void writeAudioStreamFormat(AviOutput& out, const AviStreamParams& params);                      // the sound's "strf"
// An "idx1" chunk for the first `frames` frames, every one a key frame,
// and the sound's chunk after each, where the file has sound.
void writeLegacyIndex(AviOutput& out, const AviStreamParams& params, std::int32_t frames);

void writeFourCC(AviOutput& out, const char (&code)[5]);
void writeU32(AviOutput& out, std::uint32_t value);
void writeU16(AviOutput& out, std::uint16_t value);

}  // namespace kestrio
