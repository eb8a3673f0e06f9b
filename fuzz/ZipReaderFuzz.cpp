// Bytes are read as a ZIP archive, walked through their local headers where
// the directory cannot be read, and every stored member that is itself an
// archive as one too, to a few levels, with one budget. Whatever the bytes:
// no member gives more than it declares, a member read whole has exactly its
// declared size, the members that can be read lie within the archive and
// share no byte, and the budget is never passed.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "containers/NestedSource.h"
#include "containers/ZipArchive.h"
#include "containers/ZipFormat.h"
#include "containers/ZipMemberReader.h"
#include "fuzz/FuzzSupport.h"

using kestrio::fuzzing::require;
namespace containers = kestrio::containers;

namespace {

constexpr std::size_t maxDepth = 4;
constexpr auto walk = containers::WhenDamaged::walkLocalHeaders;

void checkPlacement(const containers::ZipArchive& archive) {
  std::vector<const containers::ZipMember*> placed;
  for (const containers::ZipMember& member : archive.members()) {
    if (member.fault != containers::MemberFault::none) continue;
    require(member.dataOffset <= archive.source().size() &&
                member.compressedSize <= archive.source().size() - member.dataOffset,
            "a readable member lies within the archive");
    placed.push_back(&member);
  }
  std::sort(placed.begin(), placed.end(), [](auto* a, auto* b) { return a->headerOffset < b->headerOffset; });
  for (std::size_t index = 1; index < placed.size(); ++index) {
    require(placed[index]->headerOffset >= placed[index - 1]->dataOffset + placed[index - 1]->compressedSize,
            "readable members share no byte");
  }
}

void readWhole(const containers::ZipArchive& archive, std::size_t index) {
  static std::array<std::uint8_t, 4096> piece;
  containers::ZipMemberReader reader(archive, index);
  const containers::ZipMember& member = archive.members()[index];
  while (reader.read(piece) > 0) {
    require(reader.delivered() <= member.uncompressedSize, "a member gives no more than it declares");
  }
  if (reader.outcome() == containers::MemberFault::none) {
    require(reader.delivered() == member.uncompressedSize, "a member read whole has its declared size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  containers::MemorySource top(std::span<const std::uint8_t>(data, size));
  containers::InflateBudget budget(size, {1000, 16 << 20});

  // Nested archives by a stack of our own, as a caller walks them.
  struct Level {
    std::unique_ptr<containers::RandomAccessSource> source;
    std::unique_ptr<containers::ZipArchive> archive;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back({nullptr, std::make_unique<containers::ZipArchive>(top, budget, walk)});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == 0) checkPlacement(*level.archive);
    if (level.next == level.archive->members().size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t index = level.next++;
    readWhole(*level.archive, index);
    const containers::ZipMember& member = level.archive->members()[index];
    // Stored members only: a deflated one would be spooled to a file.
    if (stack.size() < maxDepth && member.fault == containers::MemberFault::none &&
        member.method == containers::zip::methodStored) {
      containers::MemberSource nested = containers::openMemberSource(*level.archive, index);
      require(nested.source != nullptr, "a readable stored member opens as a source");
      auto archive = std::make_unique<containers::ZipArchive>(*nested.source, budget, walk);
      stack.push_back({std::move(nested.source), std::move(archive)});
    }
    require(budget.spent() <= budget.limit(), "the budget is never passed");
  }
  return 0;
}
