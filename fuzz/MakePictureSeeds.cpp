// Writes the seed corpus of the picture search's fuzz target:
// make_picture_fuzz_seeds FOLDER fills FOLDER/picture_search with pictures
// in containers nested in containers: ZIP in ZIP, an OLE compound file in a
// ZIP, stored and deflated, and a bare picture.
#include "fuzz/SeedMaker.h"
#include "tests/containers/CompoundFileBuilder.h"
#include "tests/containers/ZipBuilder.h"
#include "tests/support/ExtractTestSupport.h"

int main(int argc, char** argv) {
  using namespace kestrio::testing;
  const Bytes picture = joined({jfifHeader(), Bytes(40, 0x33), {0xFF, 0xD9}});
  const Bytes padded = joined({Bytes(100, 0x20), picture, Bytes(4000, 0x20)});
  const Bytes compound = compoundFile({{"Pictures", padded}}, SectorOrder::forwards);
  const Bytes inner = buildZip({storedMember("ppt/media/image1.jpeg", picture), deflatedMember("a.xml", padded)});
  return kestrio::fuzzing::writeSeeds(
      argc, argv, "make_picture_fuzz_seeds", "picture_search",
      {
          {"picture.jpg", picture},
          {"zip-in-zip.zip", buildZip({storedMember("inner.zip", inner), deflatedMember("deflated.zip", inner)})},
          {"ole2-in-zip.docx", buildZip({deflatedMember("word/embeddings/oleObject1.bin", compound),
                                         storedMember("word/media/image1.jpeg", picture)})},
          {"ole2.ppt", compound},
      });
}
