// Faults that real files seldom show on demand: a read that fails part-way
// and an input that cannot be repositioned, from a stream over memory.
#include "extract/Extraction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "extract/BlockSize.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::Bytes;
using testing::joined;

struct MemoryInput {
  Bytes bytes;
  std::size_t failReadsAt;  // reading the byte at this position fails
  bool seekable;
  std::size_t position = 0;
};

ssize_t readMemory(void* cookie, char* buffer, std::size_t size) {
  auto& input = *static_cast<MemoryInput*>(cookie);
  if (input.position >= input.failReadsAt) {
    errno = EIO;
    return -1;
  }
  const std::size_t count = std::min({size, input.bytes.size() - input.position, input.failReadsAt - input.position});
  std::memcpy(buffer, input.bytes.data() + input.position, count);
  input.position += count;
  return static_cast<ssize_t>(count);
}

int seekMemory(void* cookie, off64_t* offset, int whence) {
  auto& input = *static_cast<MemoryInput*>(cookie);
  if (!input.seekable || whence != SEEK_SET) {
    errno = ESPIPE;
    return -1;
  }
  input.position = static_cast<std::size_t>(*offset);
  return 0;
}

struct FaultCase {
  const char* label;
  std::size_t pictureAt;
  std::size_t failReadsAt;
  bool seekable;
  ExtractionStatus status;
  std::string outputName;  // in hand at the failure; empty for the scan
  int systemError;
};

const FaultCase kFaultCases[] = {
    {"scan read fails", 9000, 5000, true, ExtractionStatus::inputReadFailed, "", EIO},
    // After the scan's first block, so that the copy meets the failure first.
    {"copy read fails", 100, kBlockSize + 2000, true, ExtractionStatus::inputReadFailed, "p1.jpg", EIO},
    {"input cannot be repositioned", 100, 1 << 20, false, ExtractionStatus::inputSeekFailed, "p1.jpg", ESPIPE},
};

TEST(ExtractionFaultTest, StopsAtTheFirstFailureAndSaysWhere) {
  for (const FaultCase& fault : kFaultCases) {
    SCOPED_TRACE(fault.label);
    testing::ScratchFolder out;
    const Bytes picture = joined({testing::jfifHeader(), Bytes(20, 0x55)});
    MemoryInput input{joined({Bytes(fault.pictureAt, 0x55), picture, picture, Bytes(kBlockSize + 10000, 0x55)}),
                      fault.failReadsAt, fault.seekable};
    std::FILE* stream = fopencookie(&input, "rb", {readMemory, nullptr, seekMemory, nullptr});
    ASSERT_NE(stream, nullptr);
    const ExtractionOutcome outcome = extractPictures(stream, out.path() + "/p");
    std::fclose(stream);

    EXPECT_EQ(outcome.status, fault.status);
    EXPECT_EQ(outcome.systemError, fault.systemError);
    EXPECT_EQ(outcome.outputName, fault.outputName.empty() ? "" : out.path() + "/" + fault.outputName);
    EXPECT_EQ(outcome.picturesWritten, 0U);
    // Nothing after the failure is written: never the second picture, and
    // not the first when the input could not be positioned at it.
    EXPECT_FALSE(std::filesystem::exists(out.file("p2.jpg")));
    EXPECT_EQ(std::filesystem::exists(out.file("p1.jpg")),
              fault.status == ExtractionStatus::inputReadFailed && !fault.outputName.empty());
  }
}

}  // namespace
}  // namespace kestrio
