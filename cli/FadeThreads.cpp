#include "cli/FadeThreads.h"

#include "cli/HelperFault.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__linux__)
#  include <sched.h>
#endif

namespace kestrio::cli {
namespace {

// A piece of a step: small enough that the writing core still holds the
// piece it blended in its cache, as large as the output's own writes
// (platform/BufferedOutput.h).
constexpr std::size_t kPieceBytes = platform::BufferedOutput::kDefaultCapacity;

// Blended steps a run needs before helpers pay (bench/run.sh: a fade of
// one in-between frame a pair went from 0.86 to 1.06 s with two helpers).
constexpr std::int32_t kFewestStepsForHelpers = 2;

// The cores this process may run on, 0 where unknown: threads beyond them
// only take turns with the writer (pinned to two cores, three threads were
// slower than one).
unsigned usableCores() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
  return std::thread::hardware_concurrency();
}

// How long a thread waits awake for its turn before it sleeps: a turn is
// mostly a piece's write away, a fraction of this, and in a virtual machine
// waking a sleeping thread on another core costs about as much as the write.
constexpr auto kAwakeWait = std::chrono::milliseconds(2);

template <typename Ready>
void waitAwakeBriefly(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

}  // namespace

FadeThreads::FadeThreads(unsigned threads) {
  const unsigned cores = usableCores();
  if (cores != 0) threads = std::min(threads, cores);
  wantedHelpers_ = threads > 1 ? threads - 1 : 0;
  helpers_.reserve(wantedHelpers_);
}

// The helpers start with the first run handed over: a conversion that never
// hands one over stays a process of one thread, whose freed memory needs no
// other core told of it (dear in a virtual machine).
void FadeThreads::startHelpers() {
  for (unsigned i = 0; i < wantedHelpers_; ++i) {
    try {
      helpers_.emplace_back([this] { helpWhileWanted(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers give the same bytes
    }
  }
  started_ = true;
}

FadeThreads::~FadeThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

bool FadeThreads::takes(std::int32_t blendedSteps) const {
  return wantedHelpers_ > 0 && blendedSteps >= kFewestStepsForHelpers;
}

bool FadeThreads::pieceCanStart() const {
  return frames_ != nullptr && !cancelled_ && !failure_ && nextPiece_ < pieceCount_ && nextPiece_ < pieceLimit_;
}

FadeThreads::Piece FadeThreads::takePiece() {
  Piece piece;
  piece.index = nextPiece_++;
  piece.step = firstStep_ + static_cast<std::int32_t>(piece.index / piecesPerStep_);
  piece.from = static_cast<std::size_t>(piece.index % piecesPerStep_) * kPieceBytes;
  piece.count = std::min(kPieceBytes, stepBytes_ - piece.from);
  return piece;
}

void FadeThreads::blendAndWrite(const Piece& piece, Worker& worker, std::unique_lock<std::mutex>& lock) {
  ++busy_;
  lock.unlock();
  std::exception_ptr failure;
  try {
    mayFailOnHelper();
    // The buffer is this thread's alone; its memory is touched here, on the
    // core that writes from it.
    if (worker.buffer.size() < kPieceBytes) worker.buffer.resize(kPieceBytes);
    frames_->blendInto(piece.step, stepCount_, piece.from, piece.count, worker.buffer.data(), worker.table);
  } catch (...) {
    failure = std::current_exception();  // a step's table may not get its memory
  }
  if (!failure) waitAwakeBriefly([&] { return turnOf(piece.index); });
  lock.lock();
  if (failure && !failure_) failure_ = failure;
  turn_.wait(lock, [&] { return cancelled_ || failure_ || turnOf(piece.index); });
  if (!cancelled_ && !failure_) {
    AviOutput& out = *out_;
    lock.unlock();
    // The file's order keeps every other thread off the output meanwhile.
    out.writeThrough(worker.buffer.data(), piece.count);
    lock.lock();
    ++writtenPieces_;
  }
  --busy_;
  turn_.notify_all();
}

void FadeThreads::helpWhileWanted() {
  Worker worker;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pieceCanStart(); });
    if (stopping_) return;
    blendAndWrite(takePiece(), worker, lock);
  }
}

void FadeThreads::begin(CrossFadeFrames& frames, std::int32_t firstStep, std::int32_t count, std::int32_t stepCount) {
  if (!started_) startHelpers();
  frames.prepareSteps(stepCount);  // every kernel chosen before any helper blends
  {
    std::lock_guard lock(mutex_);
    frames_ = &frames;
    stepCount_ = stepCount;
    firstStep_ = firstStep;
    stepBytes_ = frames.blendedBytes();
    piecesPerStep_ = static_cast<std::int64_t>((stepBytes_ + kPieceBytes - 1) / kPieceBytes);
    pieceCount_ = piecesPerStep_ * count;
    nextPiece_ = 0;
    // Until the next image is in, only step 0, the current image alone.
    pieceLimit_ = frames.nextRowsIn() ? pieceCount_ : piecesPerStep_;
    writtenPieces_ = 0;
    openPieces_ = 0;
    cancelled_ = false;
    failure_ = nullptr;
  }
  wake_.notify_all();
}

void FadeThreads::openNext(AviOutput& out) {
  out_ = &out;
  openPieces_ += piecesPerStep_;
  turn_.notify_all();
}

void FadeThreads::writeOpened(std::unique_lock<std::mutex>& lock) {
  while (!failure_ && writtenPieces_ < openPieces_) {
    if (pieceCanStart() && nextPiece_ < openPieces_) {
      blendAndWrite(takePiece(), writerWorker_, lock);
    } else {
      lock.unlock();
      waitAwakeBriefly([this] { return writtenPieces_ >= openPieces_; });
      lock.lock();
      turn_.wait(lock, [this] {
        return failure_ || writtenPieces_ >= openPieces_ || (pieceCanStart() && nextPiece_ < openPieces_);
      });
    }
  }
  if (failure_) std::rethrow_exception(failure_);
}

void FadeThreads::writeNext(AviOutput& out) {
  std::unique_lock lock(mutex_);
  openNext(out);
  writeOpened(lock);
}

void FadeThreads::writeNextWhile(AviOutput& out, const std::function<void()>& work) {
  std::unique_lock lock(mutex_);
  openNext(out);
  lock.unlock();
  work();  // should it throw, end() stops the pieces it held back
  lock.lock();
  pieceLimit_ = pieceCount_;
  wake_.notify_all();
  writeOpened(lock);
}

void FadeThreads::end() noexcept {
  // No helper may still read this pair once it goes.
  std::unique_lock lock(mutex_);
  cancelled_ = true;
  turn_.notify_all();
  turn_.wait(lock, [this] { return busy_ == 0; });
  frames_ = nullptr;
  out_ = nullptr;
}

}  // namespace kestrio::cli
