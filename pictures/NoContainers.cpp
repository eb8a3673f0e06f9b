// Built without libgsf: containers are left to the raw scan.
#include "pictures/Containers.h"

namespace kestrio::pictures {

std::optional<std::string> readContainer(std::span<const std::uint8_t>, ContainerKind, const OnStream&) {
  return ", but this build reads no containers";
}

}  // namespace kestrio::pictures
