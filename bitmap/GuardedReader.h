#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/BmpFault.h"
#include "bitmap/ByteSource.h"

namespace kestrio {

// Every read of a BMP file goes through here, so that a file that ends early
// leaves the same result wherever it ends: a read that asks for more bytes
// than are left takes what there is and marks the end; every read after that
// is refused and leaves its destination as it was. Taking exactly the last
// bytes does not mark the end. A read error counts as the end; one where the
// system failed (EIO, no memory) is also kept as the source's fault.
class GuardedReader {
 public:
  explicit GuardedReader(ByteSource& source) : source_(&source) {}

  // False when the end was already marked; otherwise reads up to `count`
  // bytes into `destination` and reports true, however many arrived.
  bool readUnlessAtEnd(void* destination, std::size_t count);

  // Reads and drops `count` bytes under the same rule, without holding them.
  bool skipUnlessAtEnd(std::uint64_t count);

  // Bytes that the last accepted read delivered.
  std::size_t lastCount() const { return lastCount_; }
  bool atEnd() const { return atEnd_; }
  BmpFault fault() const { return source_->fault(); }

 private:
  ByteSource* source_;
  std::size_t lastCount_ = 0;
  bool atEnd_ = false;
};

}  // namespace kestrio
