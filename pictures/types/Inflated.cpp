/*
 * Inflates a zlib or gzip stream piece by piece into a growing buffer, stopping at the stream's
 * end, at an error or at the caller's limit.
 */
#include "pictures/types/Inflated.h"

#include <zlib.h>

#include <algorithm>

namespace kestrio::pictures {

Inflation inflated(std::span<const std::uint8_t> deflated, DeflateWrapping wrapping, std::size_t most) {
  constexpr std::size_t kPiece = 1 << 20;
  Inflation out;
  z_stream stream{};
  if (inflateInit2(&stream, wrapping == DeflateWrapping::gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return out;
  stream.next_in = const_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(deflated.size(), 0xFFFFFFFFu));
  int status = Z_OK;
  while (status == Z_OK && out.bytes.size() < most) {
    const std::size_t done = out.bytes.size();
    // Grown by at most 1 MiB a turn, then cut back below to what inflate really wrote.
    out.bytes.resize(done + std::min(kPiece, most - done));
    stream.next_out = out.bytes.data() + done;
    stream.avail_out = static_cast<uInt>(out.bytes.size() - done);
    status = inflate(&stream, Z_NO_FLUSH);
    out.bytes.resize(out.bytes.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  // Stays false when the limit is reached before zlib reports the end.
  out.ended = status == Z_STREAM_END;
  return out;
}

}  // namespace kestrio::pictures
