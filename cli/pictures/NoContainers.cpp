// Built without libgsf: containers are left to the raw scan.
#include "cli/pictures/Containers.h"

namespace kestrio::pictures {

ContainerRead readContainer(std::span<const std::uint8_t>, ContainerKind, const OnStream&) {
  return ContainerRead::unsupported;
}

}  // namespace kestrio::pictures
