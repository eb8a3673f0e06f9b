// Writes the seed corpus of the ZIP reader's fuzz target: make_zip_fuzz_seeds
// FOLDER fills FOLDER/zip_reader with small archives of every layout the
// reader knows, one nested in another among them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/containers/ZipBuilder.h"

int main(int argc, char** argv) {
  using namespace kestrio::testing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_zip_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "zip_reader";
  std::filesystem::create_directories(folder);
  const Bytes text{'s', 'e', 'e', 'd', ' ', 's', 'e', 'e', 'd', ' ', 's', 'e', 'e', 'd'};
  const auto descriptor = [](BuiltMember& m) { m.dataDescriptor = true; };
  const auto zip64 = [](BuiltMember& m) { m.zip64 = true; };
  const Bytes inner = buildZip({deflatedMember("i", text), storedMember("j", text)});
  const std::vector<std::pair<std::string, Bytes>> seeds{
      {"stored", buildZip({storedMember("a", text), storedMember("b", {})})},
      {"deflated", buildZip({deflatedMember("a", text), deflatedMember("b", Bytes(300, 0))})},
      {"descriptors",
       buildZip({with(deflatedMember("a", text), descriptor), with(storedMember("b", text), descriptor)})},
      {"zip64", buildZip({with(deflatedMember("a", text), zip64), storedMember("b", text)}, {true, ""})},
      {"comment", buildZip({storedMember("a", text)}, {false, "comment"})},
      {"nested", buildZip({storedMember("inner.zip", inner), deflatedMember("z", text)})},
      {"shared",
       buildZip({storedMember("a", text), with(storedMember("b", text), [](auto& m) { m.headerOffset = 0; })})},
  };
  for (const auto& [name, bytes] : seeds) kestrio::fuzzing::writeFile((folder / (name + ".zip")).string(), bytes);
  return 0;
}
