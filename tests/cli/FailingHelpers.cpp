// Linked into a copy of bmp2avi whose helper threads fail: the third piece
// of work a helper takes throws, std::bad_alloc or, with
// KESTRIO_HELPER_FAILURE=other, another exception.
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

#include "cli/HelperFault.h"

namespace {

std::atomic<int> piecesTaken{0};

void failOnTheThirdPiece() {
  if (piecesTaken.fetch_add(1) != 2) return;
  const char* kind = std::getenv("KESTRIO_HELPER_FAILURE");
  if (kind != nullptr && std::string_view(kind) == "other") throw std::runtime_error("a helper thread failed");
  throw std::bad_alloc();
}

const bool hooked = (kestrio::cli::helperFault = failOnTheThirdPiece, true);

}  // namespace
