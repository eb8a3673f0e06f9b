#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion/FadeAhead.h"

namespace kestrio::cli {

// The tool's cross-fade on several threads: each step is cut into pieces
// of a MiB that any thread blends, the converting thread included while it
// waits, into a buffer of its own and then writes itself, in the file's
// order. So the copy into the file is made from memory the writing core has
// just blended, not from a frame that another core left in its cache, and
// the blend of the next pieces goes on while one is written. The file gets
// exactly the bytes of the conversion on one thread. The libraries start no
// threads; this is the tool's alone.
class FadeThreads final : public FadeAhead {
 public:
  // `threads` in all, the converting thread included, started with the
  // first run handed over. Starts fewer helpers, none at worst, where the
  // system refuses threads.
  explicit FadeThreads(unsigned threads);
  ~FadeThreads() override;
  FadeThreads(const FadeThreads&) = delete;
  FadeThreads& operator=(const FadeThreads&) = delete;

  bool takes(std::int32_t blendedSteps) const override;
  void begin(CrossFadeFrames& frames, std::int32_t firstStep, std::int32_t count, std::int32_t stepCount) override;
  void writeNext(AviOutput& out) override;
  void writeNextWhile(AviOutput& out, const std::function<void()>& work) override;
  void end() noexcept override;

 private:
  // What one thread blends and writes: piece `index` of the run, counted
  // over its steps in order.
  struct Piece {
    std::int64_t index = 0;
    std::int32_t step = 0;
    std::size_t from = 0;
    std::size_t count = 0;
  };
  // One thread's piece buffer and the table of its last step.
  struct Worker {
    std::vector<std::uint8_t> buffer;
    StepTable table;
  };

  void startHelpers();
  void helpWhileWanted();
  bool pieceCanStart() const;
  bool turnOf(std::int64_t piece) const { return writtenPieces_ == piece && piece < openPieces_; }
  Piece takePiece();
  // Blends the piece and writes it in its turn, unless the run ends or
  // fails first; called and returning with the lock held.
  void blendAndWrite(const Piece& piece, Worker& worker, std::unique_lock<std::mutex>& lock);
  // Opens the next step for writing, with the lock held; writeOpened then,
  // on the calling thread, blends and writes its pieces that no helper has
  // taken, or waits for them.
  void openNext(AviOutput& out);
  void writeOpened(std::unique_lock<std::mutex>& lock);

  unsigned wantedHelpers_ = 0;
  bool started_ = false;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // helpers: a piece can start, or stop
  std::condition_variable turn_;  // a piece was written, a step opened, or the run failed
  const CrossFadeFrames* frames_ = nullptr;
  AviOutput* out_ = nullptr;  // where the open step's pieces go
  std::int32_t stepCount_ = 0;
  std::int32_t firstStep_ = 0;
  std::size_t stepBytes_ = 0;
  std::int64_t piecesPerStep_ = 0;
  std::int64_t pieceCount_ = 0;  // the run's
  std::int64_t nextPiece_ = 0;   // the next piece a thread takes
  std::int64_t pieceLimit_ = 0;  // pieces from this one on wait: what they read is not there yet
  // Changed under the lock, also read without it by a thread that waits awake.
  std::atomic<std::int64_t> writtenPieces_ = 0;  // the pieces in the file, in order
  std::atomic<std::int64_t> openPieces_ = 0;     // pieces below this may be written: their step's chunk is open
  Worker writerWorker_;
  std::int32_t busy_ = 0;
  bool cancelled_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace kestrio::cli
