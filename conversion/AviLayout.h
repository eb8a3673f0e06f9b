#pragma once

#include <cstdint>

// Every fixed size, code value and limit of the AVI files written, each size
// built from its parts, for the writer and for whoever reads its files back.
namespace kestrio::avi {

inline constexpr std::uint32_t kFourCCBytes = 4;
inline constexpr std::uint32_t kChunkHeaderBytes = 8;  // code and size

inline constexpr std::uint32_t kMainHeaderBytes = 56;    // "avih" data: 14 fields of 32 bits
inline constexpr std::uint32_t kStreamHeaderBytes = 56;  // "strh" data
inline constexpr std::uint32_t kStreamFormatBytes = 40;  // "strf" data: a bitmap info header
inline constexpr std::uint32_t kAudioFormatBytes = 18;   // the sound's "strf" data: a WAVEFORMATEX, cbSize 0
inline constexpr std::uint32_t kIndexEntryBytes = 16;    // one "idx1" entry: code, flags, offset, length

// The OpenDML (AVI 2.0) pieces of fixed size.
inline constexpr std::uint32_t kIndexHeaderBytes = 24;        // wLongsPerEntry to dwReserved, or qwBaseOffset in ix00
inline constexpr std::uint32_t kSuperIndexEntryBytes = 16;    // qwOffset, dwSize, dwDuration
inline constexpr std::uint32_t kStandardIndexEntryBytes = 8;  // dwOffset, dwSize
inline constexpr std::uint32_t kExtendedHeaderBytes = 248;    // "dmlh": dwTotalFrames and 61 reserved

inline constexpr std::uint64_t chunkBytes(std::uint64_t dataBytes) { return kChunkHeaderBytes + dataBytes; }

// "odml": its type and the extended header.
inline constexpr std::uint32_t kOdmlListSize = kFourCCBytes + chunkBytes(kExtendedHeaderBytes);

// "strl": its type, the stream header, the stream format and, in an OpenDML
// file of `segments` segments, the "indx" that lists them; 0 segments for
// AVI 1.0, which has none.
inline constexpr std::uint64_t streamListSize(std::uint64_t segments, std::uint32_t formatBytes = kStreamFormatBytes) {
  const std::uint64_t superIndex = segments == 0 ? 0 : chunkBytes(kIndexHeaderBytes + kSuperIndexEntryBytes * segments);
  return kFourCCBytes + chunkBytes(kStreamHeaderBytes) + chunkBytes(formatBytes) + superIndex;
}
// "hdrl": its type, the main header, the video's stream list, the sound's
// where there is one, and OpenDML's "odml".
inline constexpr std::uint64_t headerListSize(std::uint64_t segments, bool withAudio = false) {
  const std::uint64_t odml = segments == 0 ? 0 : chunkBytes(kOdmlListSize);
  const std::uint64_t audio = withAudio ? chunkBytes(streamListSize(segments, kAudioFormatBytes)) : 0;
  return kFourCCBytes + chunkBytes(kMainHeaderBytes) + chunkBytes(streamListSize(segments)) + audio + odml;
}

inline constexpr std::uint32_t kStreamListSize = streamListSize(0);
inline constexpr std::uint32_t kHeaderListSize = headerListSize(0);

// riffSize less the frames and the index entries: the form type, the header
// list, the "movi" list's header and the "idx1" chunk's header.
inline constexpr std::uint32_t kRiffOverhead =
    kFourCCBytes + chunkBytes(kHeaderListSize) + kChunkHeaderBytes + kChunkHeaderBytes;

// Where the "movi" list's type code stands, from which the index counts its
// offsets, and where the first frame chunk begins.
inline constexpr std::uint32_t kMoviTypeOffset =
    kChunkHeaderBytes + kFourCCBytes + chunkBytes(kHeaderListSize) + kChunkHeaderBytes;
inline constexpr std::uint32_t kFirstFrameOffset = kMoviTypeOffset + kFourCCBytes;

// A "RIFF" chunk opened by its form type and a "movi" list opened by its type.
inline constexpr std::uint32_t kSegmentOpeningBytes = kChunkHeaderBytes + kFourCCBytes;
inline constexpr std::uint32_t kMoviOpeningBytes = kChunkHeaderBytes + kFourCCBytes;

// The largest AVI 1.0 riffSize: it keeps every size field of the file,
// offsets of the index included, within 32 bits.
inline constexpr std::uint64_t kMaxRiffSize = std::uint64_t{2048} * 1024 * 1024;
// The largest OpenDML RIFF chunk, header included: old readers stop at 1 GiB.
inline constexpr std::uint64_t kSegmentLimit = std::uint64_t{1} << 30;

inline constexpr std::uint32_t kHasIndex = 0x10;            // AVIF_HASINDEX, the main header's only flag
inline constexpr std::uint32_t kKeyFrame = 0x10;            // AVIIF_KEYFRAME: every frame of uncompressed video is one
inline constexpr std::uint8_t kIndexOfIndexes = 0x00;       // AVI_INDEX_OF_INDEXES, the "indx"
inline constexpr std::uint8_t kIndexOfChunks = 0x01;        // AVI_INDEX_OF_CHUNKS, each "ix00"
inline constexpr std::uint32_t kMicrosPerSecond = 1000000;  // dwRate: the stream counts time in microseconds
inline constexpr std::uint16_t kBitsPerPixel = 24;          // blue, green, red
inline constexpr std::uint16_t kPcmFormat = 1;              // WAVE_FORMAT_PCM
inline constexpr std::uint16_t kBitsPerSample = 16;         // signed, the sound's only sample format
// 96 dots per inch, the resolution players and editors assume when a file
// gives none (96 / 0.0254 = 3779.5).
inline constexpr std::int32_t kPixelsPerMetre = 3780;

static_assert(kStreamListSize == 116);
static_assert(kHeaderListSize == 192);
static_assert(kRiffOverhead == 4 + 200 + 8 + 8 && kRiffOverhead == 220);
static_assert(kMoviTypeOffset == 220);
static_assert(kFirstFrameOffset == 224);
static_assert(kOdmlListSize == 4 + 8 + 248);
static_assert(kIndexHeaderBytes == 2 + 1 + 1 + 4 + 4 + 3 * 4);

}  // namespace kestrio::avi
