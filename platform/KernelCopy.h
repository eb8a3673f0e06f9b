#pragma once

#include <cstdint>
#include <cstdio>

namespace kestrio::platform {

struct KernelCopy {
  std::uint64_t copied = 0;  // bytes that reached `output`
  bool reachedEnd = false;   // the input's end was reached
};

// Appends `input`'s bytes from `position` to its end to `output`, a file
// opened for writing with nothing buffered, inside the kernel where the
// system can (copy_file_range on Linux; sendfile where that refuses the two
// files, as across file systems), so that no byte passes through the
// process. It stops at the first call that fails, or at once where the
// system offers no such copy; the caller then goes on through stdio from
// position + copied, which also tells what failed. `input`'s own position
// is not used or moved.
KernelCopy copyInKernel(std::FILE* input, std::int64_t position, std::FILE* output);

}  // namespace kestrio::platform
