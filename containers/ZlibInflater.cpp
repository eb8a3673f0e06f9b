/*
 * Streams compressed data through zlib: give() lends an input span, and inflate() then fills one
 * output span per call and reports how far it got. The z_stream keeps its place between calls and
 * points into the caller's input, which must therefore stay alive until inputLeft() is 0.
 */
#include <zlib.h>

#include <new>

#include "containers/Inflater.h"

namespace kestrio::containers {

struct Inflater::State {
  z_stream stream{};
};

bool Inflater::built() { return true; }

Inflater::Inflater(Wrapping wrapping) {
  auto state = std::unique_ptr<State>(new (std::nothrow) State);
  // zlib tells the wrapping by its window bits: negative for none, +16 for gzip.
  const int windowBits = wrapping == Wrapping::none   ? -MAX_WBITS
                         : wrapping == Wrapping::gzip ? 16 + MAX_WBITS
                                                      : MAX_WBITS;
  // Only an initialised stream reaches state_, so the destructor never ends one that zlib refused;
  // give, inputLeft and inflate need it set.
  if (state && inflateInit2(&state->stream, windowBits) == Z_OK) state_ = std::move(state);
}

Inflater::~Inflater() {
  if (state_) inflateEnd(&state_->stream);
}

void Inflater::give(std::span<const std::uint8_t> input) {
  state_->stream.next_in = const_cast<Bytef*>(input.data());
  state_->stream.avail_in = static_cast<uInt>(input.size());
}

std::size_t Inflater::inputLeft() const { return state_->stream.avail_in; }

Inflater::Step Inflater::inflate(std::span<std::uint8_t> output) {
  z_stream& stream = state_->stream;
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  const uInt room = stream.avail_out;
  const uInt given = stream.avail_in;
  const int status = ::inflate(&stream, Z_NO_FLUSH);
  Step step{room - stream.avail_out, Status::going};
  if (status == Z_STREAM_END) {
    step.status = Status::ended;
  } else if (status == Z_BUF_ERROR && step.made == 0 && stream.avail_in == given && given > 0) {
    // Input is on hand, yet nothing was consumed or made. Without input the same code leaves the
    // step going, since more may be given.
    step.status = Status::stuck;
  } else if (status != Z_OK && status != Z_BUF_ERROR) {
    step.status = Status::damaged;
  }
  return step;
}

}  // namespace kestrio::containers
