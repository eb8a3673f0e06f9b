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
std::uint64_t headerBytes(std::uint64_t segments, bool withAudio) {
  return avi::kSegmentOpeningBytes + chunkBytes(avi::headerListSize(segments, withAudio)) + avi::kMoviOpeningBytes;
}

std::uint64_t standardIndexChunkBytes(std::uint64_t frames) {
  return avi::kChunkHeaderBytes + avi::kIndexHeaderBytes + avi::kStandardIndexEntryBytes * frames;
}

void writeU64(AviOutput& out, std::uint64_t value) {
  writeU32(out, static_cast<std::uint32_t>(value));
  writeU32(out, static_cast<std::uint32_t>(value >> 32));
}

void writeIndexHeader(AviOutput& out, std::uint16_t longsPerEntry, std::uint8_t type, std::uint32_t entries,
                      const char (&chunkId)[5]) {
  writeU16(out, longsPerEntry);                      // wLongsPerEntry
  const std::uint8_t subTypeAndType[2] = {0, type};  // bIndexSubType, bIndexType
  out.write(subTypeAndType, 2);
  writeU32(out, entries);     // nEntriesInUse
  writeFourCC(out, chunkId);  // dwChunkId
}

const char (&chunkIdOf(std::uint32_t stream))[5] { return stream == 0 ? "00db" : "01wb"; }

}  // namespace

std::optional<OpenDmlLayout> OpenDmlLayout::plan(const AviStreamParams& p, std::uint64_t segmentLimit) {
  if (p.frameCount < 1 || p.frameBytes >= segmentLimit) return std::nullopt;
  const auto frames = static_cast<std::uint64_t>(p.frameCount);
  const std::uint64_t streams = p.audio ? 2 : 1;
  // The sound's chunks differ by a sample at most: planned at the largest,
  // every segment stays within the limit.
  const std::uint64_t audioChunk = p.audio ? chunkBytes(0) + audioChunksOf(p).largestBytes() : 0;
  if (audioChunk >= segmentLimit) return std::nullopt;
  const std::uint64_t frameChunk = chunkBytes(0) + p.frameBytes + audioChunk;
  const std::uint64_t laterOverhead =
      avi::kSegmentOpeningBytes + avi::kMoviOpeningBytes + streams * standardIndexChunkBytes(0);
  const std::uint64_t perLaterFrame = frameChunk + streams * avi::kStandardIndexEntryBytes;
  const std::uint64_t perFirstFrame = perLaterFrame + streams * avi::kIndexEntryBytes;
  if (segmentLimit < laterOverhead + perLaterFrame) return std::nullopt;
  const std::uint64_t laterFrames = (segmentLimit - laterOverhead) / perLaterFrame;

  // More segments leave the first one less room, which may take more
  // segments: from one, the count only grows until it settles.
  std::uint64_t segments = 1;
  for (std::uint32_t round = 0; round < kMaxPlanRounds; ++round) {
    const std::uint64_t firstOverhead =
        headerBytes(segments, p.audio.has_value()) + streams * standardIndexChunkBytes(0) + avi::kChunkHeaderBytes;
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
  return static_cast<std::uint32_t>(avi::headerListSize(segmentCount_, params_.audio.has_value()));
}

std::uint32_t OpenDmlLayout::streamCount() const { return params_.audio ? 2 : 1; }

std::uint64_t OpenDmlLayout::chunksBytes(std::int32_t firstFrame, std::int32_t endFrame) const {
  const auto first = static_cast<std::uint64_t>(firstFrame);
  const auto frames = static_cast<std::uint64_t>(endFrame - firstFrame);
  const std::uint64_t video = frames * (chunkBytes(0) + params_.frameBytes);
  if (!params_.audio) return video;
  const AudioChunks audio = audioChunksOf(params_);
  return video + frames * chunkBytes(0) + audio.bytesBefore(first + frames) - audio.bytesBefore(first);
}

std::uint64_t OpenDmlLayout::moviChunksBytes(std::uint32_t segment) const {
  return chunksBytes(firstFrameOf(segment), firstFrameOf(segment) + framesIn(segment));
}

std::uint32_t OpenDmlLayout::standardIndexBytes(std::uint32_t segment) const {
  return static_cast<std::uint32_t>(standardIndexChunkBytes(static_cast<std::uint64_t>(framesIn(segment))));
}

std::uint64_t OpenDmlLayout::segmentBytes(std::uint32_t segment) const {
  const auto frames = static_cast<std::uint64_t>(framesIn(segment));
  const std::uint64_t chunks = moviChunksBytes(segment) + std::uint64_t{streamCount()} * standardIndexBytes(segment);
  if (segment == 0) {
    return headerBytes(segmentCount_, params_.audio.has_value()) + chunks + chunkBytes(0) +
           avi::kIndexEntryBytes * streamCount() * frames;
  }
  return avi::kSegmentOpeningBytes + avi::kMoviOpeningBytes + chunks;
}

// The segments between the first and this one differ only in their
// chunks, the sound's lengths varying: their index and opening bytes are
// alike, and their chunks add up in one sum.
std::uint64_t OpenDmlLayout::segmentOffset(std::uint32_t segment) const {
  if (segment == 0) return 0;
  const std::uint64_t framing = avi::kSegmentOpeningBytes + avi::kMoviOpeningBytes +
                                std::uint64_t{streamCount()} * (segment > 1 ? standardIndexBytes(1) : 0);
  return segmentBytes(0) + std::uint64_t{segment - 1} * framing + chunksBytes(firstFrames_, firstFrameOf(segment));
}

std::uint64_t OpenDmlLayout::moviTypeOffset(std::uint32_t segment) const {
  if (segment == 0) return headerBytes(segmentCount_, params_.audio.has_value()) - avi::kFourCCBytes;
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

  writeSuperIndex(out, 0);
  if (p.audio) {
    writeListHeader(out, "LIST", static_cast<std::uint32_t>(avi::streamListSize(segmentCount_, avi::kAudioFormatBytes)),
                    "strl");
    writeAudioStreamHeader(out, p);
    writeAudioStreamFormat(out, p);
    writeSuperIndex(out, 1);
  }

  writeListHeader(out, "LIST", avi::kOdmlListSize, "odml");
  writeChunkHeader(out, "dmlh", avi::kExtendedHeaderBytes);
  writeU32(out, static_cast<std::uint32_t>(p.frameCount));  // dwTotalFrames
  out.writeZeros(avi::kExtendedHeaderBytes - 4);            // dwFuture

  writeSegmentOpening(out, 0);
}

// Stream 0's "indx" points at each segment's "ix00", the sound's at the
// "ix01" right after it; each counts its stream's time in the segment.
void OpenDmlLayout::writeSuperIndex(AviOutput& out, std::uint32_t stream) const {
  writeChunkHeader(out, "indx", avi::kIndexHeaderBytes + avi::kSuperIndexEntryBytes * segmentCount_);
  writeIndexHeader(out, avi::kSuperIndexEntryBytes / 4, avi::kIndexOfIndexes, segmentCount_, chunkIdOf(stream));
  for (int reserved = 0; reserved < 3; ++reserved) writeU32(out, 0);  // dwReserved
  const AudioChunks audio = audioChunksOf(params_);
  for (std::uint32_t segment = 0; segment < segmentCount_; ++segment) {
    const auto first = static_cast<std::uint64_t>(firstFrameOf(segment));
    const auto frames = static_cast<std::uint64_t>(framesIn(segment));
    const std::uint64_t duration =
        stream == 0 ? frames : audio.samplesBefore(first + frames) - audio.samplesBefore(first);
    writeU64(out, moviTypeOffset(segment) + avi::kFourCCBytes + moviChunksBytes(segment) +
                      std::uint64_t{stream} * standardIndexBytes(segment));  // qwOffset
    writeU32(out, standardIndexBytes(segment));                              // dwSize
    writeU32(out, static_cast<std::uint32_t>(duration));                     // dwDuration
  }
}

void OpenDmlLayout::writeSegmentOpening(AviOutput& out, std::uint32_t segment) const {
  if (segment > 0) {
    writeListHeader(out, "RIFF", static_cast<std::uint32_t>(segmentBytes(segment) - avi::kChunkHeaderBytes), "AVIX");
  }
  const std::uint64_t moviSize =
      avi::kFourCCBytes + moviChunksBytes(segment) + std::uint64_t{streamCount()} * standardIndexBytes(segment);
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(moviSize), "movi");
}

void OpenDmlLayout::writeSegmentClose(AviOutput& out, std::uint32_t segment) const {
  for (std::uint32_t stream = 0; stream < streamCount(); ++stream) writeStandardIndex(out, segment, stream);
  if (segment == 0) writeLegacyIndex(out, params_, framesIn(segment));
}

void OpenDmlLayout::writeStandardIndex(AviOutput& out, std::uint32_t segment, std::uint32_t stream) const {
  const std::int32_t first = firstFrameOf(segment);
  const std::int32_t frames = framesIn(segment);
  writeChunkHeader(out, stream == 0 ? "ix00" : "ix01", standardIndexBytes(segment) - avi::kChunkHeaderBytes);
  writeIndexHeader(out, avi::kStandardIndexEntryBytes / 4, avi::kIndexOfChunks, static_cast<std::uint32_t>(frames),
                   chunkIdOf(stream));
  writeU64(out, moviTypeOffset(segment));  // qwBaseOffset
  writeU32(out, 0);                        // dwReserved
  // Offsets lead to each chunk's data, past its header; a clear top bit of
  // the size marks a key frame. The sound's chunk follows its frame's.
  const AudioChunks audio = audioChunksOf(params_);
  std::uint64_t offset = avi::kFourCCBytes + avi::kChunkHeaderBytes;
  for (std::int32_t frame = first; frame < first + frames; ++frame) {
    const std::uint64_t audioBytes = params_.audio ? audio.bytesOf(static_cast<std::uint64_t>(frame)) : 0;
    const std::uint64_t dataOffset = stream == 0 ? offset : offset + params_.frameBytes + avi::kChunkHeaderBytes;
    writeU32(out, static_cast<std::uint32_t>(dataOffset));                                     // dwOffset
    writeU32(out, static_cast<std::uint32_t>(stream == 0 ? params_.frameBytes : audioBytes));  // dwSize
    offset += chunkBytes(0) + params_.frameBytes + (params_.audio ? chunkBytes(0) + audioBytes : 0);
  }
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
