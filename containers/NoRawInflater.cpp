// Built without zlib: no deflated member is inflated.
#include "containers/RawInflater.h"

namespace kestrio::containers {

struct RawInflater::State {};

bool RawInflater::built() { return false; }

RawInflater::RawInflater() = default;
RawInflater::~RawInflater() = default;

void RawInflater::give(std::span<const std::uint8_t>) {}

std::size_t RawInflater::inputLeft() const { return 0; }

RawInflater::Step RawInflater::inflate(std::span<std::uint8_t>) { return {0, Status::damaged}; }

}  // namespace kestrio::containers
