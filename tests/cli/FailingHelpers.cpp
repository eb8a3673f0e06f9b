// Linked into a copy of bmp2avi whose helper threads fail: every piece of
// work helpers take from the third on throws, std::bad_alloc or, with
// KESTRIO_HELPER_FAILURE=other, another exception. Every piece, not the
// third alone: a pan-zoom frame made ahead may go unused, and its failure
// with it.
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

#include "cli/HelperFault.h"

namespace {

std::atomic<int> piecesTaken{0};

void failFromTheThirdPiece() {
  if (piecesTaken.fetch_add(1) < 2) return;
  const char* kind = std::getenv("KESTRIO_HELPER_FAILURE");
  if (kind != nullptr && std::string_view(kind) == "other") throw std::runtime_error("a helper thread failed");
  throw std::bad_alloc();
}

const bool hooked = (kestrio::cli::helperFault = failFromTheThirdPiece, true);

}  // namespace
