// Built without zlib: nothing deflated is inflated.
#include "containers/Inflater.h"

namespace kestrio::containers {

struct Inflater::State {};

bool Inflater::built() { return false; }

Inflater::Inflater(Wrapping) {}
Inflater::~Inflater() = default;

void Inflater::give(std::span<const std::uint8_t>) {}

std::size_t Inflater::inputLeft() const { return 0; }

Inflater::Step Inflater::inflate(std::span<std::uint8_t>) { return {0, Status::damaged}; }

}  // namespace kestrio::containers
