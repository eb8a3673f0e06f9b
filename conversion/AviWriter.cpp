/*
 * Computes the sizes of an uncompressed AVI file and writes its headers, chunk headers and index.
 * Everything is derived from one AviStreamParams, so the sizes stated up front match the bytes
 * that follow only while every call gets the same values. An AVI 1.0 file takes writeAviHeaders,
 * then for each frame its chunk header and pixels and, with sound, the sound's chunk, and last
 * writeAviIndex. Frame time and sound layout both come from computeMicrosPerFrame, which keeps the
 * two streams in step.
 */
#include "conversion/AviWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "conversion/AviLayout.h"

namespace kestrio {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t multiplySaturated(std::uint64_t a, std::uint64_t b) {
  // Dividing first finds the overflow without causing it; a zero a must skip the division.
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

// The room left above a is compared, because a + b may already have wrapped. A saturated operand
// stays saturated through later additions.
std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b) { return b > kSaturated - a ? kSaturated : a + b; }

// The sound's chunks, headers included; none without sound.
std::uint64_t audioChunksBytes(const AviStreamParams& p) {
  if (!p.audio) return 0;
  const auto frames = static_cast<std::uint64_t>(p.frameCount);
  // The samples before frame number frameCount are those of all chunks together. At 25 frames a
  // second and 44100 Hz stereo a frame has 1764 samples, so its chunk takes 7056 + 8 bytes.
  const std::uint64_t samples = audioChunksOf(p).samplesBefore(frames);
  return addSaturated(multiplySaturated(samples, p.audio->blockBytes()), avi::kChunkHeaderBytes * frames);
}

std::uint64_t moviListSize(const AviStreamParams& p) {
  // The list's size field counts its type code and the chunks with their headers, but not the
  // list's own 8-byte header, which the overhead in computeRiffSize covers.
  const std::uint64_t frames = addSaturated(
      avi::kFourCCBytes,
      multiplySaturated(static_cast<std::uint64_t>(p.frameCount), addSaturated(avi::kChunkHeaderBytes, p.frameBytes)));
  return addSaturated(frames, audioChunksBytes(p));
}

std::uint32_t streamCount(const AviStreamParams& p) { return p.audio ? 2 : 1; }

// Frames or sound, whichever chunk is larger, so one buffer takes any.
std::uint32_t suggestedBufferSize(const AviStreamParams& p) {
  // Where a frame's time is no whole number of samples, chunk sizes vary by one sample: at 33333
  // microseconds and 44100 Hz stereo, frame 0 gets 1469 samples and frame 1 gets 1470, so the
  // largest is 5880 bytes.
  const std::uint64_t audio = p.audio ? audioChunksOf(p).largestBytes() : 0;
  return static_cast<std::uint32_t>(std::max(p.frameBytes, audio));
}

}  // namespace

AudioChunks audioChunksOf(const AviStreamParams& params) {
  // The default format only lets callers build this without asking first; its figures mean nothing
  // for a file without sound.
  return AudioChunks(params.audio.value_or(AudioFormat{}), computeMicrosPerFrame(params.frameRate));
}

// Widened before the product, so that no positive width overflows. A width of 5 gives 15 bytes,
// padded to 16.
std::uint64_t computeFrameRowBytes(std::int32_t width) { return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4; }

std::uint64_t computeFrameBytes(std::int32_t width, std::int32_t height) {
  return multiplySaturated(computeFrameRowBytes(width), static_cast<std::uint64_t>(height));
}

std::uint64_t computeRiffSize(const AviStreamParams& params) {
  // No saturation is needed here: 32 bytes for each of fewer than 2^31 frames stays below 2^36.
  const std::uint64_t indexBytes =
      avi::kIndexEntryBytes * streamCount(params) * static_cast<std::uint64_t>(params.frameCount);
  // With sound the header list grows by a 102-byte stream list, which takes the overhead from 220
  // to 322. One silent 4-byte frame gives 220 + 16 + 16 = 252; the file is 8 bytes longer, as the
  // size leaves out the "RIFF" code and the size field itself.
  const std::uint64_t overhead =
      params.audio ? avi::kFourCCBytes + avi::chunkBytes(avi::headerListSize(0, true)) + 2 * avi::kChunkHeaderBytes
                   : avi::kRiffOverhead;
  return addSaturated(addSaturated(overhead, moviListSize(params)), indexBytes);
}

std::uint32_t computeMicrosPerFrame(double frameRate) {
  const double micros = avi::kMicrosPerSecond / frameRate;
  // Below about 0.000233 frames per second the quotient leaves 32 bits.
  if (!(micros < 4294967296.0)) return std::numeric_limits<std::uint32_t>::max();
  // Truncated: 30 frames a second become 33333 microseconds. The headers and the sound's chunks
  // must all use this whole number, not the frame rate, or they would drift apart.
  return static_cast<std::uint32_t>(micros);
}

// The array type admits only four-letter literals; their terminating zero is not written.
void writeFourCC(AviOutput& out, const char (&code)[5]) { out.write(code, 4); }

void writeU32(AviOutput& out, std::uint32_t value) {
  // Shifts put the low byte first on any host: 40000, or 0x9C40, goes out as 40 9C 00 00.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out.write(bytes, 4);
}

void writeU16(AviOutput& out, std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  out.write(bytes, 2);
}

void writeChunkHeader(AviOutput& out, const char (&code)[5], std::uint32_t size) {
  writeFourCC(out, code);
  writeU32(out, size);
}

void writeListHeader(AviOutput& out, const char (&code)[5], std::uint32_t size, const char (&type)[5]) {
  // The size must already include the four bytes of the type that follows.
  writeChunkHeader(out, code, size);
  writeFourCC(out, type);
}

void writeMainHeader(AviOutput& out, const AviStreamParams& p, std::uint32_t totalFrames) {
  // The fields below must add up to the size stated here, as in each header function; a field
  // added or dropped would shift everything after it.
  writeChunkHeader(out, "avih", avi::kMainHeaderBytes);
  writeU32(out, computeMicrosPerFrame(p.frameRate));                  // dwMicroSecPerFrame
  writeU32(out, 0);                                                   // dwMaxBytesPerSec
  writeU32(out, 0);                                                   // dwPaddingGranularity
  writeU32(out, avi::kHasIndex);                                      // dwFlags
  // Passed in rather than read from p, since the layouts share this function; AVI 1.0 gives the
  // whole frame count.
  writeU32(out, totalFrames);                                         // dwTotalFrames
  writeU32(out, 0);                                                   // dwInitialFrames
  writeU32(out, streamCount(p));                                      // dwStreams
  writeU32(out, suggestedBufferSize(p));                              // dwSuggestedBufferSize
  writeU32(out, static_cast<std::uint32_t>(p.frameWidth));            // dwWidth
  writeU32(out, static_cast<std::uint32_t>(p.frameHeight));           // dwHeight
  for (int reserved = 0; reserved < 4; ++reserved) writeU32(out, 0);  // dwReserved
}

void writeStreamHeader(AviOutput& out, const AviStreamParams& p) {
  const auto width = static_cast<std::uint32_t>(p.frameWidth);
  const auto height = static_cast<std::uint32_t>(p.frameHeight);
  writeChunkHeader(out, "strh", avi::kStreamHeaderBytes);
  writeFourCC(out, "vids");                                 // fccType
  writeFourCC(out, "DIB ");                                 // fccHandler
  writeU32(out, 0);                                         // dwFlags
  writeU32(out, 0);                                         // wPriority, wLanguage
  writeU32(out, 0);                                         // dwInitialFrames
  // dwRate / dwScale is the frame rate, so one unit of stream time is one frame and dwLength
  // counts frames.
  writeU32(out, computeMicrosPerFrame(p.frameRate));        // dwScale
  writeU32(out, avi::kMicrosPerSecond);                     // dwRate
  writeU32(out, 0);                                         // dwStart
  writeU32(out, static_cast<std::uint32_t>(p.frameCount));  // dwLength
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));  // dwSuggestedBufferSize
  writeU32(out, 0);                                         // dwQuality
  writeU32(out, 0);                                         // dwSampleSize
  writeU32(out, 0);                                         // rcFrame left, top
  writeU16(out, static_cast<std::uint16_t>(width));         // rcFrame right
  writeU16(out, static_cast<std::uint16_t>(height));        // rcFrame bottom
}

void writeStreamFormat(AviOutput& out, const AviStreamParams& p) {
  writeChunkHeader(out, "strf", avi::kStreamFormatBytes);
  writeU32(out, avi::kStreamFormatBytes);                    // biSize
  writeU32(out, static_cast<std::uint32_t>(p.frameWidth));   // biWidth
  writeU32(out, static_cast<std::uint32_t>(p.frameHeight));  // biHeight: positive, rows bottom row first
  writeU16(out, 1);                                          // biPlanes
  writeU16(out, avi::kBitsPerPixel);                         // biBitCount
  writeU32(out, 0);                                          // biCompression: BI_RGB
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));   // biSizeImage
  writeU32(out, avi::kPixelsPerMetre);                       // biXPelsPerMeter
  writeU32(out, avi::kPixelsPerMetre);                       // biYPelsPerMeter
  writeU32(out, 0);                                          // biClrUsed
  writeU32(out, 0);                                          // biClrImportant
}

// 16-bit PCM as players expect it in an AVI: time counted in samples of
// every channel, dwRate of them a second, each dwSampleSize bytes.
void writeAudioStreamHeader(AviOutput& out, const AviStreamParams& p) {
  // The sound must be present; writeAviHeaders checks that before it calls this function and the
  // next.
  const AudioFormat& audio = *p.audio;
  const AudioChunks chunks = audioChunksOf(p);
  writeChunkHeader(out, "strh", avi::kStreamHeaderBytes);
  writeFourCC(out, "auds");         // fccType
  writeU32(out, 0);                 // fccHandler
  writeU32(out, 0);                 // dwFlags
  writeU32(out, 0);                 // wPriority, wLanguage
  writeU32(out, 0);                 // dwInitialFrames
  writeU32(out, 1);                 // dwScale
  writeU32(out, audio.sampleRate);  // dwRate
  writeU32(out, 0);                 // dwStart
  // The sum of all the chunks' samples, so the length stated equals what the chunks hold.
  writeU32(out,
           static_cast<std::uint32_t>(chunks.samplesBefore(static_cast<std::uint64_t>(p.frameCount))));  // dwLength
  writeU32(out, static_cast<std::uint32_t>(chunks.largestBytes()));  // dwSuggestedBufferSize
  writeU32(out, 0);                                                  // dwQuality
  writeU32(out, audio.blockBytes());                                 // dwSampleSize
  writeU32(out, 0);                                                  // rcFrame left, top
  writeU32(out, 0);                                                  // rcFrame right, bottom
}

void writeAudioStreamFormat(AviOutput& out, const AviStreamParams& p) {
  const AudioFormat& audio = *p.audio;
  writeChunkHeader(out, "strf", avi::kAudioFormatBytes);
  writeU16(out, avi::kPcmFormat);                        // wFormatTag
  writeU16(out, audio.channels);                         // nChannels
  writeU32(out, audio.sampleRate);                       // nSamplesPerSec
  // Fits 32 bits at the format's limits: 2^20 samples of 510 bytes are 534773760.
  writeU32(out, audio.sampleRate * audio.blockBytes());  // nAvgBytesPerSec
  writeU16(out, audio.blockBytes());                     // nBlockAlign
  writeU16(out, avi::kBitsPerSample);                    // wBitsPerSample
  writeU16(out, 0);                                      // cbSize
}

// Every size below fits 32 bits: the caller refuses a riffSize over 2048 MiB.
void writeAviHeaders(AviOutput& out, const AviStreamParams& p) {
  writeListHeader(out, "RIFF", static_cast<std::uint32_t>(computeRiffSize(p)), "AVI ");
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(avi::headerListSize(0, p.audio.has_value())), "hdrl");
  writeMainHeader(out, p, static_cast<std::uint32_t>(p.frameCount));
  // Stream order fixes the chunk codes: the video comes first and is stream 00 of "00db", the
  // sound second and 01 of "01wb".
  writeListHeader(out, "LIST", avi::kStreamListSize, "strl");
  writeStreamHeader(out, p);
  writeStreamFormat(out, p);
  if (p.audio) {
    writeListHeader(out, "LIST", static_cast<std::uint32_t>(avi::streamListSize(0, avi::kAudioFormatBytes)), "strl");
    writeAudioStreamHeader(out, p);
    writeAudioStreamFormat(out, p);
  }
  // Only the list's opening is written, so the output now stands where the first frame chunk
  // begins: byte 224 without sound, 326 with it.
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(moviListSize(p)), "movi");
}

void writeFrameChunkHeader(AviOutput& out, const AviStreamParams& p) {
  // The size leaves out this header, and exactly that many bytes of pixels must follow.
  writeChunkHeader(out, "00db", static_cast<std::uint32_t>(p.frameBytes));
}

void writeAudioChunkHeader(AviOutput& out, const AviStreamParams& p, std::int32_t frame) {
  writeChunkHeader(out, "01wb",
                   static_cast<std::uint32_t>(audioChunksOf(p).bytesOf(static_cast<std::uint64_t>(frame))));
}

void writeLegacyIndex(AviOutput& out, const AviStreamParams& p, std::int32_t frames) {
  // One entry for each stream and frame, the same count that computeRiffSize reserves when frames
  // is the whole frameCount.
  writeChunkHeader(out, "idx1", avi::kIndexEntryBytes * streamCount(p) * static_cast<std::uint32_t>(frames));
  const AudioChunks audio = audioChunksOf(p);
  // Starts at 4 because the first chunk follows the type code. With 4-byte frames and 7056-byte
  // sound chunks, frame 0 is at 4, its sound at 16 and frame 1 at 7080.
  std::uint64_t offset = avi::kFourCCBytes;  // from the "movi" type code
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    writeFourCC(out, "00db");                                 // ckid
    writeU32(out, avi::kKeyFrame);                            // dwFlags
    writeU32(out, static_cast<std::uint32_t>(offset));        // dwChunkOffset
    writeU32(out, static_cast<std::uint32_t>(p.frameBytes));  // dwChunkLength
    // Entries point at chunk headers while their lengths leave them out, so the header is added
    // here. No pad bytes are counted: rows are padded to 4 bytes and sound blocks are even.
    offset += avi::kChunkHeaderBytes + p.frameBytes;
    if (!p.audio) continue;
    const std::uint64_t bytes = audio.bytesOf(static_cast<std::uint64_t>(frame));
    writeFourCC(out, "01wb");                           // ckid
    writeU32(out, avi::kKeyFrame);                      // dwFlags: every PCM chunk starts afresh
    writeU32(out, static_cast<std::uint32_t>(offset));  // dwChunkOffset
    writeU32(out, static_cast<std::uint32_t>(bytes));   // dwChunkLength
    offset += avi::kChunkHeaderBytes + bytes;
  }
}

void writeAviIndex(AviOutput& out, const AviStreamParams& p) { writeLegacyIndex(out, p, p.frameCount); }

}  // namespace kestrio
