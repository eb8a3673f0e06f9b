#include "containers/ZipMemberReader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "containers/ZipFormat.h"

namespace kestrio::containers {

namespace {

// zlib counts in unsigned int: no piece handed to it is larger.
constexpr std::size_t maxPiece = std::size_t{1} << 30;

}  // namespace

struct ZipMemberReader::Inflater {
  z_stream stream{};
  std::array<std::uint8_t, 64 * 1024> input;
  bool ended = false;  // the deflate stream's last block is done
};

ZipMemberReader::ZipMemberReader(const ZipArchive& archive, std::size_t index)
    : archive_(archive), member_(archive.members()[index]), crc_(static_cast<std::uint32_t>(crc32(0, nullptr, 0))) {
  if (member_.fault != MemberFault::none) {
    fail(member_.fault);
    return;
  }
  if (member_.method != zip::methodDeflated) return;
  // A member that declares more than is left would be refused halfway.
  if (member_.uncompressedSize > archive_.budget().remaining()) {
    fail(MemberFault::budgetSpent);
    return;
  }
  try {
    inflater_ = std::make_unique<Inflater>();
  } catch (const std::bad_alloc&) {
    fail(MemberFault::readFailed);
    return;
  }
  // Raw deflate: a ZIP member has no zlib header.
  if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) {
    inflater_.reset();
    fail(MemberFault::readFailed);
  }
}

ZipMemberReader::~ZipMemberReader() {
  if (inflater_) inflateEnd(&inflater_->stream);
}

std::size_t ZipMemberReader::read(std::span<std::uint8_t> destination) {
  if (done_ || destination.empty()) return 0;
  destination = destination.first(std::min(destination.size(), maxPiece));
  const std::size_t count = inflater_ ? readDeflated(destination) : readStored(destination);
  crc_ = static_cast<std::uint32_t>(crc32(crc_, destination.data(), static_cast<uInt>(count)));
  delivered_ += count;
  if (count == 0 && !done_) finish();
  return count;
}

std::size_t ZipMemberReader::readStored(std::span<std::uint8_t> destination) {
  const std::uint64_t left = member_.uncompressedSize - delivered_;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(destination.size(), left));
  if (wanted == 0) return 0;
  const std::size_t got = archive_.source().readAt(member_.dataOffset + delivered_, destination.first(wanted));
  if (got < wanted) fail(MemberFault::readFailed);
  return got;
}

bool ZipMemberReader::refill() {
  z_stream& stream = inflater_->stream;
  const std::uint64_t left = member_.compressedSize - consumed_;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(inflater_->input.size(), left));
  if (wanted == 0) return false;
  const std::size_t got =
      archive_.source().readAt(member_.dataOffset + consumed_, std::span(inflater_->input).first(wanted));
  if (got < wanted) {
    fail(MemberFault::readFailed);
    return false;
  }
  consumed_ += got;
  stream.next_in = inflater_->input.data();
  stream.avail_in = static_cast<uInt>(got);
  return true;
}

std::size_t ZipMemberReader::readDeflated(std::span<std::uint8_t> destination) {
  z_stream& stream = inflater_->stream;
  std::size_t produced = 0;
  while (produced < destination.size() && !inflater_->ended && !done_) {
    if (stream.avail_in == 0 && !refill()) {
      // The compressed bytes are spent and the stream has not ended.
      if (!done_) fail(MemberFault::cutShort);
      break;
    }
    // Never more than declared: one byte past it is enough to tell that
    // the member is longer than its headers say.
    const std::uint64_t declaredLeft = member_.uncompressedSize - (delivered_ + produced);
    std::uint8_t probe = 0;
    const bool probing = declaredLeft == 0;
    stream.next_out = probing ? &probe : destination.data() + produced;
    stream.avail_out =
        probing ? 1 : static_cast<uInt>(std::min<std::uint64_t>(destination.size() - produced, declaredLeft));
    const uInt room = stream.avail_out;
    const uInt given = stream.avail_in;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = room - stream.avail_out;
    if (status == Z_BUF_ERROR && made == 0 && stream.avail_in == given && given > 0) {
      fail(MemberFault::damagedData);  // no progress with input and room: the loop would not end
      break;
    }
    if (probing && made > 0) {
      fail(MemberFault::sizeMismatch);
      break;
    }
    if (!archive_.budget().spend(made)) {
      fail(MemberFault::budgetSpent);
      break;
    }
    produced += made;
    if (status == Z_STREAM_END) {
      inflater_->ended = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      fail(MemberFault::damagedData);
    }
  }
  return produced;
}

void ZipMemberReader::finish() {
  done_ = true;
  if (fault_ != MemberFault::none) return;
  if (delivered_ != member_.uncompressedSize) {
    fault_ = MemberFault::sizeMismatch;
  } else if (crc_ != member_.crc32) {
    fault_ = MemberFault::crcMismatch;
  }
}

void ZipMemberReader::fail(MemberFault fault) {
  fault_ = fault;
  done_ = true;
}

}  // namespace kestrio::containers
