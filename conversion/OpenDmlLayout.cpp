#include "conversion/OpenDmlLayout.h"

#include <algorithm>
#include <limits>

namespace kestrio {
namespace {

using avi::chunkBytes;

// Each segment more costs the first one a 16-byte "indx" entry, so the
// count settles in a round or two; the bound only makes sure the loop ends.
constexpr std::uint32_t kMaxPlanRounds = 64;

// The first segment up to its first frame chunk.
std::uint64_t headerBytes(std::uint64_t segments) {
  return avi::kSegmentOpeningBytes + chunkBytes(avi::headerListSize(segments)) + avi::kMoviOpeningBytes;
}

std::uint64_t standardIndexChunkBytes(std::uint64_t frames) {
  return avi::kChunkHeaderBytes + avi::kIndexHeaderBytes + avi::kStandardIndexEntryBytes * frames;
}

void writeU64(AviOutput& out, std::uint64_t value) {
  writeU32(out, static_cast<std::uint32_t>(value));
  writeU32(out, static_cast<std::uint32_t>(value >> 32));
}

void writeIndexHeader(AviOutput& out, std::uint16_t longsPerEntry, std::uint8_t type, std::uint32_t entries) {
  writeU16(out, longsPerEntry);                      // wLongsPerEntry
  const std::uint8_t subTypeAndType[2] = {0, type};  // bIndexSubType, bIndexType
  out.write(subTypeAndType, 2);
  writeU32(out, entries);    // nEntriesInUse
  writeFourCC(out, "00db");  // dwChunkId
}

}  // namespace

std::optional<OpenDmlLayout> OpenDmlLayout::plan(const AviStreamParams& p, std::uint64_t segmentLimit) {
  if (p.frameCount < 1 || p.frameBytes >= segmentLimit) return std::nullopt;
  const auto frames = static_cast<std::uint64_t>(p.frameCount);
  const std::uint64_t frameChunk = chunkBytes(0) + p.frameBytes;
  const std::uint64_t laterOverhead = avi::kSegmentOpeningBytes + avi::kMoviOpeningBytes + standardIndexChunkBytes(0);
  const std::uint64_t perLaterFrame = frameChunk + avi::kStandardIndexEntryBytes;
  const std::uint64_t perFirstFrame = perLaterFrame + avi::kIndexEntryBytes;
  if (segmentLimit < laterOverhead + perLaterFrame) return std::nullopt;
  const std::uint64_t laterFrames = (segmentLimit - laterOverhead) / perLaterFrame;

  // More segments leave the first one less room, which may take more
  // segments: from one, the count only grows until it settles.
  std::uint64_t segments = 1;
  for (std::uint32_t round = 0; round < kMaxPlanRounds; ++round) {
    const std::uint64_t firstOverhead = headerBytes(segments) + standardIndexChunkBytes(0) + avi::kChunkHeaderBytes;
    if (segmentLimit < firstOverhead + perFirstFrame) return std::nullopt;
    const std::uint64_t firstFrames = std::min(frames, (segmentLimit - firstOverhead) / perFirstFrame);
    const std::uint64_t needed = 1 + (frames - firstFrames + laterFrames - 1) / laterFrames;
    if (needed == segments) {
      return OpenDmlLayout(p, static_cast<std::int32_t>(firstFrames),
                           static_cast<std::int32_t>(std::min<std::uint64_t>(laterFrames, frames)),
                           static_cast<std::uint32_t>(segments));
    }
    segments = needed;
  }
  return std::nullopt;
}

OpenDmlLayout::OpenDmlLayout(const AviStreamParams& params, std::int32_t firstFrames, std::int32_t laterFrames,
                             std::uint32_t segments)
    : params_(params), firstFrames_(firstFrames), laterFrames_(laterFrames), segmentCount_(segments) {}

std::int32_t OpenDmlLayout::firstFrameOf(std::uint32_t segment) const {
  if (segment == 0) return 0;
  return static_cast<std::int32_t>(firstFrames_ + std::int64_t{segment - 1} * laterFrames_);
}

std::int32_t OpenDmlLayout::framesIn(std::uint32_t segment) const {
  if (segment == 0) return firstFrames_;
  if (segment + 1 < segmentCount_) return laterFrames_;
  return params_.frameCount - firstFrameOf(segment);
}

std::uint32_t OpenDmlLayout::headerListSize() const {
  return static_cast<std::uint32_t>(avi::headerListSize(segmentCount_));
}

std::uint32_t OpenDmlLayout::standardIndexBytes(std::uint32_t segment) const {
  return static_cast<std::uint32_t>(standardIndexChunkBytes(static_cast<std::uint64_t>(framesIn(segment))));
}

std::uint64_t OpenDmlLayout::segmentBytes(std::uint32_t segment) const {
  const auto frames = static_cast<std::uint64_t>(framesIn(segment));
  const std::uint64_t chunks = frames * (chunkBytes(0) + params_.frameBytes) + standardIndexBytes(segment);
  if (segment == 0) return headerBytes(segmentCount_) + chunks + chunkBytes(0) + avi::kIndexEntryBytes * frames;
  return avi::kSegmentOpeningBytes + avi::kMoviOpeningBytes + chunks;
}

std::uint64_t OpenDmlLayout::segmentOffset(std::uint32_t segment) const {
  if (segment == 0) return 0;
  return segmentBytes(0) + std::uint64_t{segment - 1} * segmentBytes(1);
}

std::uint64_t OpenDmlLayout::moviTypeOffset(std::uint32_t segment) const {
  if (segment == 0) return headerBytes(segmentCount_) - avi::kFourCCBytes;
  return segmentOffset(segment) + avi::kSegmentOpeningBytes + avi::kChunkHeaderBytes;
}

std::uint64_t OpenDmlLayout::fileBytes() const {
  return segmentOffset(segmentCount_ - 1) + segmentBytes(segmentCount_ - 1);
}

// Each segment's size fits 32 bits: plan() keeps it within the segment limit.
void OpenDmlLayout::writeHeaders(AviOutput& out) const {
  const AviStreamParams& p = params_;
  writeListHeader(out, "RIFF", static_cast<std::uint32_t>(segmentBytes(0) - avi::kChunkHeaderBytes), "AVI ");
  writeListHeader(out, "LIST", headerListSize(), "hdrl");
  // The main header counts the first segment's frames, "dmlh" the whole file's.
  writeMainHeader(out, p, static_cast<std::uint32_t>(firstFrames_));
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(avi::streamListSize(segmentCount_)), "strl");
  writeStreamHeader(out, p);
  writeStreamFormat(out, p);

  writeChunkHeader(out, "indx", avi::kIndexHeaderBytes + avi::kSuperIndexEntryBytes * segmentCount_);
  writeIndexHeader(out, avi::kSuperIndexEntryBytes / 4, avi::kIndexOfIndexes, segmentCount_);
  for (int reserved = 0; reserved < 3; ++reserved) writeU32(out, 0);  // dwReserved
  for (std::uint32_t segment = 0; segment < segmentCount_; ++segment) {
    const std::uint64_t frames = static_cast<std::uint64_t>(framesIn(segment));
    writeU64(out, moviTypeOffset(segment) + avi::kFourCCBytes + frames * (chunkBytes(0) + p.frameBytes));  // qwOffset
    writeU32(out, standardIndexBytes(segment));                                                            // dwSize
    writeU32(out, static_cast<std::uint32_t>(frames));                                                     // dwDuration
  }

  writeListHeader(out, "LIST", avi::kOdmlListSize, "odml");
  writeChunkHeader(out, "dmlh", avi::kExtendedHeaderBytes);
  writeU32(out, static_cast<std::uint32_t>(p.frameCount));  // dwTotalFrames
  out.writeZeros(avi::kExtendedHeaderBytes - 4);            // dwFuture

  writeSegmentOpening(out, 0);
}

void OpenDmlLayout::writeSegmentOpening(AviOutput& out, std::uint32_t segment) const {
  if (segment > 0) {
    writeListHeader(out, "RIFF", static_cast<std::uint32_t>(segmentBytes(segment) - avi::kChunkHeaderBytes), "AVIX");
  }
  const auto frames = static_cast<std::uint64_t>(framesIn(segment));
  const std::uint64_t moviSize =
      avi::kFourCCBytes + frames * (chunkBytes(0) + params_.frameBytes) + standardIndexBytes(segment);
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(moviSize), "movi");
}

void OpenDmlLayout::writeSegmentClose(AviOutput& out, std::uint32_t segment) const {
  const auto frames = framesIn(segment);
  writeChunkHeader(out, "ix00", standardIndexBytes(segment) - avi::kChunkHeaderBytes);
  writeIndexHeader(out, avi::kStandardIndexEntryBytes / 4, avi::kIndexOfChunks, static_cast<std::uint32_t>(frames));
  const std::uint64_t base = moviTypeOffset(segment);
  writeU64(out, base);  // qwBaseOffset
  writeU32(out, 0);     // dwReserved
  // Offsets lead to each frame's data, past its chunk header; a clear top
  // bit of the size marks a key frame.
  std::uint64_t offset = avi::kFourCCBytes + avi::kChunkHeaderBytes;
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    writeU32(out, static_cast<std::uint32_t>(offset));              // dwOffset
    writeU32(out, static_cast<std::uint32_t>(params_.frameBytes));  // dwSize
    offset += chunkBytes(0) + params_.frameBytes;
  }
  if (segment == 0) writeLegacyIndex(out, params_, frames);
}

void OpenDmlLayout::writeBeforeFrame(AviOutput& out, std::int32_t frame) const {
  if (frame < firstFrames_) return;
  const auto later = static_cast<std::uint32_t>((frame - firstFrames_) / laterFrames_);
  const std::uint32_t segment = later + 1;
  if (frame != firstFrameOf(segment)) return;
  writeSegmentClose(out, segment - 1);
  writeSegmentOpening(out, segment);
}

void OpenDmlLayout::writeEnd(AviOutput& out) const { writeSegmentClose(out, segmentCount_ - 1); }

}  // namespace kestrio
