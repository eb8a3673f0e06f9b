// Writes the seed corpus of the ZIP reader's fuzz target: make_zip_fuzz_seeds
// FOLDER fills FOLDER/zip_reader with small archives of every layout the
// reader knows, one nested in another among them, and archives cut before
// their directory, whose members are found through their local headers.
#include "fuzz/SeedMaker.h"
#include "tests/containers/ZipBuilder.h"

int main(int argc, char** argv) {
  using namespace kestrio::testing;
  const Bytes text{'s', 'e', 'e', 'd', ' ', 's', 'e', 'e', 'd', ' ', 's', 'e', 'e', 'd'};
  const auto descriptor = [](BuiltMember& m) { m.dataDescriptor = true; };
  const auto zip64 = [](BuiltMember& m) { m.zip64 = true; };
  const Bytes inner = buildZip({deflatedMember("i", text), storedMember("j", text)});
  const auto cut = [](Bytes archive, std::size_t keep) {
    archive.resize(keep);
    return archive;
  };
  const Bytes described = buildZip({with(deflatedMember("a", Bytes(300, 'x')), descriptor),
                                    with(with(deflatedMember("b", text), descriptor), zip64), storedMember("c", text)});
  return kestrio::fuzzing::writeSeeds(
      argc, argv, "make_zip_fuzz_seeds", "zip_reader",
      {
          {"stored.zip", buildZip({storedMember("a", text), storedMember("b", {})})},
          {"deflated.zip", buildZip({deflatedMember("a", text), deflatedMember("b", Bytes(300, 0))})},
          {"descriptors.zip",
           buildZip({with(deflatedMember("a", text), descriptor), with(storedMember("b", text), descriptor)})},
          {"zip64.zip", buildZip({with(deflatedMember("a", text), zip64), storedMember("b", text)}, {true, ""})},
          {"comment.zip", buildZip({storedMember("a", text)}, {false, "comment"})},
          {"nested.zip", buildZip({storedMember("inner.zip", inner), deflatedMember("z", text)})},
          {"cut.zip", cut(buildZip({deflatedMember("a", text), storedMember("b", text)}), 60)},
          {"cut-descriptors.zip", cut(described, described.size() - 40)},
          {"shared.zip",
           buildZip({storedMember("a", text), with(storedMember("b", text), [](auto& m) { m.headerOffset = 0; })})},
      });
}
