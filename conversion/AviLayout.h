#pragma once

#include <cstdint>

// The fixed sizes of the AVI file, each built from its parts, for the writer
// and for whoever reads its files back.
namespace kestrio::avi {

inline constexpr std::uint32_t kFourCCBytes = 4;
inline constexpr std::uint32_t kChunkHeaderBytes = 8;  // code and size

inline constexpr std::uint32_t kMainHeaderBytes = 56;    // "avih" data: 14 fields of 32 bits
inline constexpr std::uint32_t kStreamHeaderBytes = 56;  // "strh" data
inline constexpr std::uint32_t kStreamFormatBytes = 40;  // "strf" data: a bitmap info header
inline constexpr std::uint32_t kIndexEntryBytes = 16;    // one "idx1" entry: code, flags, offset, length

inline constexpr std::uint32_t chunkBytes(std::uint32_t dataBytes) { return kChunkHeaderBytes + dataBytes; }

// "strl": its type, the stream header and the stream format.
inline constexpr std::uint32_t kStreamListSize =
    kFourCCBytes + chunkBytes(kStreamHeaderBytes) + chunkBytes(kStreamFormatBytes);
// "hdrl": its type, the main header and the stream list.
inline constexpr std::uint32_t kHeaderListSize =
    kFourCCBytes + chunkBytes(kMainHeaderBytes) + chunkBytes(kStreamListSize);

// riffSize less the frames and the index entries: the form type, the header
// list, the "movi" list's header and the "idx1" chunk's header.
inline constexpr std::uint32_t kRiffOverhead =
    kFourCCBytes + chunkBytes(kHeaderListSize) + kChunkHeaderBytes + kChunkHeaderBytes;

// Where the "movi" list's type code stands, from which the index counts its
// offsets, and where the first frame chunk begins.
inline constexpr std::uint32_t kMoviTypeOffset =
    kChunkHeaderBytes + kFourCCBytes + chunkBytes(kHeaderListSize) + kChunkHeaderBytes;
inline constexpr std::uint32_t kFirstFrameOffset = kMoviTypeOffset + kFourCCBytes;

static_assert(kStreamListSize == 116);
static_assert(kHeaderListSize == 192);
static_assert(kRiffOverhead == 4 + 200 + 8 + 8 && kRiffOverhead == 220);
static_assert(kMoviTypeOffset == 220);
static_assert(kFirstFrameOffset == 224);

}  // namespace kestrio::avi
