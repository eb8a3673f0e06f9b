#include "tests/support/AviWalker.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestrio::testing {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

std::uint32_t u32In(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("a field lies past its chunk");
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint64_t u64In(const std::vector<std::uint8_t>& b, std::size_t at) {
  return u32In(b, at) | std::uint64_t{u32In(b, at + 4)} << 32;
}
std::string codeIn(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("a code lies past its chunk");
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Where the walk takes its bytes from: a file or memory, read in order.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual bool take(std::uint8_t* into, std::size_t count) = 0;
  virtual bool pass(std::uint64_t count) = 0;
  virtual bool atEnd() = 0;
};

// Sequential reads only, so the walk needs no 64-bit seek and also shows
// that the file makes sense read as a stream.
class FileStream final : public ByteStream {
 public:
  explicit FileStream(std::FILE* file) : file_(file) {}
  bool take(std::uint8_t* into, std::size_t count) override { return std::fread(into, 1, count, file_) == count; }
  bool pass(std::uint64_t count) override {
    while (count > 0) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch_.size()));
      if (!take(scratch_.data(), piece)) return false;
      count -= piece;
    }
    return true;
  }
  bool atEnd() override {
    const int c = std::fgetc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
  }

 private:
  std::FILE* file_;
  std::vector<std::uint8_t> scratch_ = std::vector<std::uint8_t>(kPieceBytes);
};

class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  bool take(std::uint8_t* into, std::size_t count) override {
    if (count > rest_.size()) return false;
    std::copy_n(rest_.begin(), count, into);
    rest_ = rest_.subspan(count);
    return true;
  }
  bool pass(std::uint64_t count) override {
    if (count > rest_.size()) return false;
    rest_ = rest_.subspan(static_cast<std::size_t>(count));
    return true;
  }
  bool atEnd() override { return rest_.empty(); }

 private:
  std::span<const std::uint8_t> rest_;
};

// The stream and how far into it the walk is.
class Reader {
 public:
  explicit Reader(ByteStream& stream) : stream_(stream) {}
  std::uint64_t position() const { return position_; }
  bool atEnd() { return stream_.atEnd(); }
  // Grown a piece at a time, so a size no file could fill allocates no more
  // than the bytes that are there.
  std::vector<std::uint8_t> bytes(std::uint64_t count) {
    std::vector<std::uint8_t> data;
    while (data.size() < count) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - data.size(), kPieceBytes));
      data.resize(data.size() + piece);
      if (!stream_.take(data.data() + data.size() - piece, piece)) fail("the file ends early");
    }
    position_ += count;
    return data;
  }
  void skip(std::uint64_t count) {
    if (!stream_.pass(count)) fail("the file ends early");
    position_ += count;
  }
  std::uint32_t u32() { return u32In(bytes(4), 0); }
  std::string code() { return codeIn(bytes(4), 0); }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " (at byte " + std::to_string(position_) + ")");
  }

 private:
  ByteStream& stream_;
  std::uint64_t position_ = 0;
};

void require(bool fact, const std::string& what) {
  if (!fact) throw std::runtime_error(what);
}

struct Headers {
  std::uint32_t mainTotalFrames = 0;
  std::uint32_t mainBufferBytes = 0;
  std::uint32_t mainStreams = 0;
  std::uint32_t streamLength = 0;
  std::uint32_t streamBufferBytes = 0;
  std::uint32_t extendedTotalFrames = 0;
  struct SuperEntry {
    std::uint64_t offset;
    std::uint32_t size, duration;
  };
  std::vector<SuperEntry> superIndex;
  bool haveMain = false, haveStreamHeader = false, haveFormat = false;
  bool haveSuperIndex = false, haveExtended = false;
  // The sound's stream list, the second.
  bool inAudio = false, haveAudioFormat = false;
  std::uint32_t audioLength = 0;
  std::uint32_t audioBufferBytes = 0;
  std::uint16_t blockBytes = 0;
  std::vector<SuperEntry> audioSuperIndex;
  bool haveAudioSuperIndex = false;
};

// The super index entries of an "indx" whose chunks are `chunkId`.
std::vector<Headers::SuperEntry> superIndexIn(const std::vector<std::uint8_t>& data, std::uint32_t size,
                                              const std::string& chunkId) {
  require(data.at(0) == 4 && data.at(1) == 0 && data.at(2) == 0 && data.at(3) == 0, "indx: an index of indexes");
  const std::uint32_t entries = u32In(data, 4);
  require(codeIn(data, 8) == chunkId && size == 24 + 16 * std::uint64_t{entries}, "indx: its entries fill it");
  std::vector<Headers::SuperEntry> index;
  for (std::uint32_t e = 0; e < entries; ++e) {
    index.push_back({u64In(data, 24 + 16 * e), u32In(data, 32 + 16 * e), u32In(data, 36 + 16 * e)});
  }
  return index;
}

// The sound's "strh", "strf" and "indx".
void readAudioChunk(const std::string& id, const std::vector<std::uint8_t>& data, std::uint32_t size,
                    AviStructure& found, Headers& headers) {
  if (id == "strh") {
    require(false, "one strh a stream list");
  } else if (id == "strf") {
    require(!headers.haveAudioFormat && size == 18 && data.at(0) == 1 && data.at(1) == 0 && data.at(16) == 0 &&
                data.at(17) == 0,
            "the sound's strf: a WAVEFORMATEX of PCM, cbSize 0");
    found.channels = static_cast<std::uint16_t>(data.at(2) | data.at(3) << 8);
    found.sampleRate = u32In(data, 4);
    headers.blockBytes = static_cast<std::uint16_t>(data.at(12) | data.at(13) << 8);
    require(found.channels > 0 && headers.blockBytes == 2 * found.channels &&
                u32In(data, 8) == found.sampleRate * headers.blockBytes && (data.at(14) | data.at(15) << 8) == 16,
            "the sound's strf: 16 bits a sample, its bytes a second and a block agree");
    headers.haveAudioFormat = true;
  } else if (id == "indx") {
    require(!headers.haveAudioSuperIndex, "one indx for the sound");
    headers.audioSuperIndex = superIndexIn(data, size, "01wb");
    headers.haveAudioSuperIndex = true;
  } else {
    require(false, "an unexpected chunk " + id + " in the sound's strl");
  }
}

// The chunks of "hdrl", held whole: they are small.
void readHeaderList(const std::vector<std::uint8_t>& list, AviStructure& found, Headers& headers) {
  std::size_t at = 4;
  while (at < list.size()) {
    const std::string id = codeIn(list, at);
    const std::uint32_t size = u32In(list, at + 4);
    require(at + 8 + size <= list.size(), "a header chunk runs past its list");
    const std::vector<std::uint8_t> data(list.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                         list.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
    if (id == "LIST") {
      const std::string type = codeIn(data, 0);
      require(type == "strl" || type == "odml", "an unexpected list " + type + " in hdrl");
      // A second stream list is the sound's, opened by its "strh".
      if (type == "strl" && headers.haveStreamHeader) {
        require(!found.audio && data.size() >= 4 + 8 + 56 && codeIn(data, 4) == "strh" && u32In(data, 8) == 56 &&
                    codeIn(data, 12) == "auds",
                "a second stream list: one of sound");
        found.audio = true;
        require(u32In(data, 12 + 20) == 1 && u32In(data, 12 + 44) != 0,
                "the sound's strh: time in samples, each dwSampleSize bytes");
        headers.audioLength = u32In(data, 12 + 32);
        headers.audioBufferBytes = u32In(data, 12 + 36);
        const std::uint32_t rate = u32In(data, 12 + 24);
        const std::uint32_t sampleSize = u32In(data, 12 + 44);
        std::vector<std::uint8_t> rest(data.begin() + 4 + 8 + 56, data.end());
        rest.insert(rest.begin(), {'s', 't', 'r', 'l'});
        headers.inAudio = true;
        readHeaderList(rest, found, headers);
        headers.inAudio = false;
        require(headers.haveAudioFormat && rate == found.sampleRate && sampleSize == headers.blockBytes,
                "the sound's strh and strf agree on its rate and sample size");
        at += 8 + size;
        continue;
      }
      readHeaderList(data, found, headers);
    } else if (headers.inAudio) {
      readAudioChunk(id, data, size, found, headers);
    } else if (id == "avih") {
      require(size == 56 && !headers.haveMain, "one avih of 56 bytes");
      headers.mainTotalFrames = u32In(data, 16);
      headers.mainBufferBytes = u32In(data, 28);
      headers.mainStreams = u32In(data, 24);
      found.width = u32In(data, 32);
      found.height = u32In(data, 36);
      headers.haveMain = true;
    } else if (id == "strh") {
      require(size == 56 && codeIn(data, 0) == "vids" && codeIn(data, 4) == "DIB " && !headers.haveStreamHeader,
              "strh: one uncompressed video stream");
      headers.streamLength = u32In(data, 32);
      headers.streamBufferBytes = u32In(data, 36);
      headers.haveStreamHeader = true;
    } else if (id == "strf") {
      require(headers.haveMain && !headers.haveFormat, "one strf, after avih");
      require(size == 40 && u32In(data, 4) == found.width && u32In(data, 8) == found.height, "strf: the frame size");
      found.frameBytes = u32In(data, 20);
      require(found.frameBytes == (3 * std::uint64_t{found.width} + 3) / 4 * 4 * found.height,
              "strf: the frame's bytes");
      headers.haveFormat = true;
    } else if (id == "indx") {
      require(!headers.haveSuperIndex, "one indx");
      headers.superIndex = superIndexIn(data, size, "00db");
      headers.haveSuperIndex = true;
    } else if (id == "dmlh") {
      require(size >= 4 && !headers.haveExtended, "one dmlh, holding the total frame count");
      headers.extendedTotalFrames = u32In(data, 0);
      headers.haveExtended = true;
    } else {
      require(false, "an unexpected chunk " + id + " in hdrl");
    }
    at += 8 + size;
  }
  require(at == list.size(), "the header chunks fill their list");
}

// A chunk of the "movi" list: where its data stands and how long it is.
struct Chunk {
  std::uint64_t dataAt;
  std::uint32_t size;
};

struct StandardIndex {
  std::uint64_t offset = 0;  // of its chunk header
  std::uint32_t bytes = 0;   // 0: none
};

struct Movi {
  std::uint64_t typeOffset = 0;  // of the "movi" code
  std::uint64_t frames = 0;
  std::vector<Chunk> frameChunks, audioChunks;
  StandardIndex standardIndex, audioIndex;  // "ix00", "ix01"
  std::uint64_t audioSamples = 0;
};

// An "ix00" or "ix01": an index of chunks that lists, in order, every chunk
// of its stream in the segment.
void checkStandardIndex(const std::vector<std::uint8_t>& data, std::uint32_t size, const std::string& name,
                        const std::string& chunkId, const std::vector<Chunk>& chunks) {
  require(data.at(0) == 2 && data.at(1) == 0 && data.at(2) == 0 && data.at(3) == 1, name + ": an index of chunks");
  const std::uint32_t entries = u32In(data, 4);
  require(entries == chunks.size(), name + " lists every chunk of its stream in its segment");
  require(codeIn(data, 8) == chunkId && size == 24 + 8 * std::uint64_t{entries}, name + ": its entries fill it");
  const std::uint64_t base = u64In(data, 12);
  for (std::uint32_t e = 0; e < entries; ++e) {
    require(base + u32In(data, 24 + 8 * e) == chunks[e].dataAt,
            name + " entry " + std::to_string(e) + " leads to its chunk's data");
    require(u32In(data, 28 + 8 * e) == chunks[e].size, name + ": every chunk a key frame of its own size");
  }
}

Movi walkMovi(Reader& in, std::uint64_t end, const AviStructure& found, std::uint16_t blockBytes) {
  Movi movi;
  movi.typeOffset = in.position() - 4;
  while (in.position() < end) {
    const std::uint64_t chunkStart = in.position();
    const std::string id = in.code();
    const std::uint32_t size = in.u32();
    require(chunkStart + 8 + size <= end, "a chunk runs past its movi list");
    const bool indexed = movi.standardIndex.bytes != 0;
    if (id == "00db") {
      require(!indexed, "frames follow the segment's ix00");
      require(size == found.frameBytes, "a frame chunk of one frame");
      require(!found.audio || movi.audioChunks.size() == movi.frameChunks.size(), "a sound chunk after every frame");
      movi.frameChunks.push_back({chunkStart + 8, size});
      in.skip(size);
      ++movi.frames;
    } else if (id == "01wb") {
      require(found.audio && !indexed, "sound chunks in a file with sound, before the segment's ix00");
      require(movi.audioChunks.size() + 1 == movi.frameChunks.size(), "one sound chunk after each frame");
      require(size % blockBytes == 0, "a sound chunk of whole samples");
      movi.audioChunks.push_back({chunkStart + 8, size});
      movi.audioSamples += size / blockBytes;
      in.skip(size);
    } else if (id == "ix00") {
      require(!indexed, "one ix00 a segment");
      require(!found.audio || movi.audioChunks.size() == movi.frameChunks.size(),
              "the segment's last frame has its sound");
      movi.standardIndex = {chunkStart, 8 + size};
      checkStandardIndex(in.bytes(size), size, "ix00", "00db", movi.frameChunks);
    } else if (id == "ix01") {
      require(found.audio && indexed && movi.audioIndex.bytes == 0, "one ix01 a segment, after its ix00");
      movi.audioIndex = {chunkStart, 8 + size};
      checkStandardIndex(in.bytes(size), size, "ix01", "01wb", movi.audioChunks);
    } else {
      require(false, "an unexpected chunk " + id + " in movi");
    }
  }
  require(in.position() == end, "the chunks fill their movi list");
  return movi;
}

// In file order: each frame, then its sound where the file has it.
void checkLegacyIndex(const std::vector<std::uint8_t>& index, const Movi& movi, const AviStructure& found) {
  const std::uint64_t streams = found.audio ? 2 : 1;
  require(index.size() == 16 * streams * movi.frames, "idx1 lists every chunk of the first movi list");
  for (std::uint64_t e = 0; e < streams * movi.frames; ++e) {
    const auto at = static_cast<std::size_t>(16 * e);
    const bool sound = e % streams == 1;
    const Chunk& chunk = (sound ? movi.audioChunks : movi.frameChunks)[e / streams];
    require(codeIn(index, at) == (sound ? "01wb" : "00db") && u32In(index, at + 4) == 0x10 &&
                u32In(index, at + 8) == chunk.dataAt - 8 - movi.typeOffset && u32In(index, at + 12) == chunk.size,
            "idx1 entry " + std::to_string(e) + " points at its key frame");
  }
}

// The size of the next chunk, which must be `code` and lie within the
// segment that ends at `end`.
std::uint32_t openChunk(Reader& in, const std::string& code, std::uint64_t end) {
  const std::string id = in.code();
  require(id == code, "a chunk " + id + " where " + code + " belongs");
  const std::uint32_t size = in.u32();
  require(in.position() + size <= end, "a chunk runs past its RIFF segment");
  return size;
}

// The size of the next list after its type, which must be `type`.
std::uint32_t openList(Reader& in, const std::string& type, std::uint64_t end) {
  const std::uint32_t size = openChunk(in, "LIST", end);
  require(size >= 4, "a list holds its type");
  const std::string found = in.code();
  require(found == type, "a list " + found + " where " + type + " belongs");
  return size - 4;
}

void walk(Reader& in, std::uint64_t segmentLimit, AviStructure& found) {
  Headers headers;
  std::vector<Movi> movis;
  std::vector<std::uint64_t> segmentBytes;
  do {
    const std::uint64_t segmentStart = in.position();
    require(in.code() == "RIFF", "a RIFF chunk");
    const std::uint32_t size = in.u32();
    const std::string form = in.code();
    require(form == (found.segments == 0 ? "AVI " : "AVIX"),
            "the form type of segment " + std::to_string(found.segments));
    const std::uint64_t end = segmentStart + 8 + size;
    // The first segment holds the headers, the frames and the index, each
    // later one frames alone.
    if (found.segments == 0) {
      auto list = in.bytes(openList(in, "hdrl", end));
      list.insert(list.begin(), {'h', 'd', 'r', 'l'});
      readHeaderList(list, found, headers);
      require(headers.haveMain && headers.haveStreamHeader && headers.haveFormat, "hdrl holds avih, strh and strf");
    }
    const std::uint32_t moviBytes = openList(in, "movi", end);
    movis.push_back(walkMovi(in, in.position() + moviBytes, found, headers.blockBytes));
    if (found.segments == 0) checkLegacyIndex(in.bytes(openChunk(in, "idx1", end)), movis.front(), found);
    require(in.position() == end, "the chunks fill their RIFF segment");
    segmentBytes.push_back(end - segmentStart);
    ++found.segments;
  } while (!in.atEnd());
  found.fileBytes = in.position();
  std::uint32_t largestSound = 0;
  for (const Movi& movi : movis) {
    found.framesPerSegment.push_back(movi.frames);
    found.frames += movi.frames;
    found.audioSamples += movi.audioSamples;
    for (const Chunk& chunk : movi.audioChunks) largestSound = std::max(largestSound, chunk.size);
  }
  found.openDml = headers.haveSuperIndex;
  require(headers.haveSuperIndex == headers.haveExtended, "indx and dmlh come together");
  require(headers.mainStreams == (found.audio ? 2u : 1u), "avih counts the streams");
  require(headers.streamLength == found.frames, "strh counts every frame");
  // With sound, a chunk of one more sample than any the file holds would do too.
  const std::uint32_t mainBuffer = std::max(found.frameBytes, largestSound);
  require((headers.mainBufferBytes == mainBuffer ||
           (found.audio && headers.mainBufferBytes == largestSound + headers.blockBytes)) &&
              headers.streamBufferBytes == found.frameBytes,
          "avih and strh suggest a buffer of one frame, or of the largest chunk");
  require(!found.audio || (headers.audioLength == found.audioSamples && headers.audioBufferBytes >= largestSound &&
                           headers.audioBufferBytes <= largestSound + headers.blockBytes),
          "the sound's strh counts its samples and suggests a buffer for any of its chunks");
  if (!found.openDml) {
    require(movis.front().standardIndex.bytes == 0, "an AVI 1.0 file holds no ix00");
    require(found.segments == 1 && headers.mainTotalFrames == found.frames,
            "an AVI 1.0 file: one segment, avih counts every frame");
    return;
  }
  require(headers.extendedTotalFrames == found.frames, "dmlh counts every frame");
  require(headers.mainTotalFrames == movis.front().frames, "avih counts the first segment's frames");
  require(headers.superIndex.size() == movis.size(), "indx has one entry per segment");
  require(
      found.audio == headers.haveAudioSuperIndex && (!found.audio || headers.audioSuperIndex.size() == movis.size()),
      "the sound's indx has one entry per segment");
  for (std::size_t s = 0; s < movis.size(); ++s) {
    const auto& entry = headers.superIndex[s];
    require(entry.offset == movis[s].standardIndex.offset && entry.size == movis[s].standardIndex.bytes &&
                entry.duration == movis[s].frames,
            "indx entry " + std::to_string(s) + " leads to its segment's ix00");
    if (!found.audio) continue;
    const auto& sound = headers.audioSuperIndex[s];
    require(sound.offset == movis[s].audioIndex.offset && sound.size == movis[s].audioIndex.bytes &&
                sound.duration == movis[s].audioSamples,
            "the sound's indx entry " + std::to_string(s) + " leads to its segment's ix01");
  }
  for (const std::uint64_t bytes : segmentBytes) require(bytes <= segmentLimit, "every segment within its limit");
}

// A walk that ends early leaves its reason; what it found so far stays.
AviStructure walkStream(ByteStream& stream, std::uint64_t segmentLimit) {
  AviStructure found;
  try {
    Reader in(stream);
    walk(in, segmentLimit, found);
  } catch (const std::exception& e) {
    found.problem = e.what();
  }
  return found;
}

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

AviStructure walkAviFile(const std::string& path, std::uint64_t segmentLimit) {
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    AviStructure unread;
    unread.problem = "cannot open " + path;
    return unread;
  }
  FileStream stream(file.get());
  return walkStream(stream, segmentLimit);
}

AviStructure walkAviBytes(std::span<const std::uint8_t> file, std::uint64_t segmentLimit) {
  MemoryStream stream(file);
  return walkStream(stream, segmentLimit);
}

}  // namespace kestrio::testing
