#include "containers/ZipMemberReader.h"

#include <algorithm>
#include <climits>
#include <new>

#include "containers/Crc32.h"
#include "containers/Inflater.h"
#include "containers/ZipFormat.h"

namespace kestrio::containers {

namespace {

// zlib counts in unsigned int: no piece handed to it is larger.
constexpr std::size_t maxPiece = std::size_t{1} << 30;

}  // namespace

struct ZipMemberReader::Inflation {
  Inflater raw;
  std::array<std::uint8_t, 64 * 1024> input;
  bool ended = false;  // the deflate stream's last block is done
  bool dry = false;    // the last inflation had no input and made nothing
};

ZipMemberReader::ZipMemberReader(const ZipArchive& archive, std::size_t index)
    : archive_(archive), member_(archive.members()[index]) {
  if (member_.fault != MemberFault::none) {
    fail(member_.fault);
    return;
  }
  if (member_.method != zip::methodDeflated) return;
  if (!Inflater::built()) {
    fail(MemberFault::inflateNotBuilt);
    return;
  }
  // A member that declares more than is left would be refused halfway.
  if (member_.uncompressedSize > archive_.budget().remaining()) {
    fail(MemberFault::budgetSpent);
    return;
  }
  try {
    inflater_ = std::make_unique<Inflation>();
  } catch (const std::bad_alloc&) {
    fail(MemberFault::readFailed);
    return;
  }
  if (!inflater_->raw.ready()) {
    inflater_.reset();
    fail(MemberFault::readFailed);
  }
}

ZipMemberReader::~ZipMemberReader() = default;

std::size_t ZipMemberReader::read(std::span<std::uint8_t> destination) {
  if (done_ || destination.empty()) return 0;
  destination = destination.first(std::min(destination.size(), maxPiece));
  const std::size_t count = inflater_ ? readDeflated(destination) : readStored(destination);
  crc_ = crc32Of(crc_, destination.first(count));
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
  inflater_->raw.give(std::span(inflater_->input).first(got));
  return true;
}

std::size_t ZipMemberReader::readDeflated(std::span<std::uint8_t> destination) {
  Inflater& raw = inflater_->raw;
  std::size_t produced = 0;
  while (produced < destination.size() && !inflater_->ended && !done_) {
    if (raw.inputLeft() == 0 && !refill()) {
      // The compressed bytes are spent and the stream has not ended; zlib
      // may still hold what the last of a cut member's bytes inflate to.
      if (done_) break;
      if (!member_.cut || inflater_->dry) {
        fail(member_.cut ? MemberFault::cutOff : MemberFault::cutShort);
        break;
      }
    }
    // Never more than declared: one byte past it is enough to tell that
    // the member is longer than its headers say.
    const std::uint64_t declaredLeft = member_.uncompressedSize - (delivered_ + produced);
    std::uint8_t probe = 0;
    const bool probing = declaredLeft == 0;
    const std::span<std::uint8_t> room =
        probing ? std::span(&probe, 1)
                : destination.subspan(produced, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                    destination.size() - produced, declaredLeft)));
    const Inflater::Step step = raw.inflate(room);
    if (step.status == Inflater::Status::stuck) {
      fail(MemberFault::damagedData);  // no progress with input and room: the loop would not end
      break;
    }
    if (probing && step.made > 0) {
      fail(MemberFault::sizeMismatch);
      break;
    }
    if (!archive_.budget().spend(step.made)) {
      fail(MemberFault::budgetSpent);
      break;
    }
    produced += step.made;
    inflater_->dry = raw.inputLeft() == 0 && step.made == 0;
    if (step.status == Inflater::Status::ended) {
      inflater_->ended = true;
    } else if (step.status == Inflater::Status::damaged) {
      fail(MemberFault::damagedData);
    }
  }
  return produced;
}

void ZipMemberReader::finish() {
  done_ = true;
  if (fault_ != MemberFault::none) return;
  if (member_.cut) {
    fault_ = MemberFault::cutOff;  // its bytes are all given, but they are not all of it
  } else if (delivered_ != member_.uncompressedSize) {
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
