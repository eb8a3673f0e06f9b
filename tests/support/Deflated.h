#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kestrio::testing {

// How zlib wraps a deflate stream: bare (a ZIP member), in zlib's header
// and Adler-32 (PNG data, Office's compressed metafiles), or in gzip's (EMZ).
enum class DeflateWrapping : int { raw = -MAX_WBITS, zlib = MAX_WBITS, gzip = 16 + MAX_WBITS };

// `bytes` deflated in one call; for code that links zlib.
inline std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> bytes, DeflateWrapping wrapping,
                                          int level = Z_DEFAULT_COMPRESSION, int memoryLevel = 8) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, static_cast<int>(wrapping), memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace kestrio::testing
