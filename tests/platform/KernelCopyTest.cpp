#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/KernelCopy.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

// Copies in the kernel reach the input's end within one file system and
// across two, where copy_file_range refuses the pair.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

dev_t deviceOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

TEST(KernelCopy, ReachesTheEndOnOneFileSystemAndAcrossTwo) {
  testing::ScratchFolder folder;
  Bytes input(3 * 1024 * 1024 + 77);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  const std::string inputPath = folder.file("input.bin");
  testing::writeFileBytes(inputPath, input);
  // /dev/shm is a tmpfs wherever it exists: another file system than the disk.
  const std::string otherFileSystem = "/dev/shm/kestrio-kernel-copy-" + std::to_string(getpid()) + ".bin";
  for (const std::string& outputPath : {folder.file("output.bin"), otherFileSystem}) {
    SCOPED_TRACE(outputPath);
    const bool acrossTwo = deviceOf("/dev/shm") != 0 && deviceOf("/dev/shm") != deviceOf(folder.path());
    if (outputPath == otherFileSystem && !acrossTwo) {
      GTEST_SKIP() << "no tmpfs at /dev/shm on another device than " << folder.path();
    }
    std::FILE* from = std::fopen(inputPath.c_str(), "rb");
    std::FILE* to = std::fopen(outputPath.c_str(), "wb");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    constexpr std::int64_t kStart = 1000;
    const platform::KernelCopy copy = platform::copyInKernel(from, kStart, to);
    std::fclose(from);
    std::fclose(to);
    const Bytes output = testing::readFileBytes(outputPath);
    std::remove(outputPath.c_str());
    EXPECT_TRUE(copy.reachedEnd);
    EXPECT_EQ(copy.copied, input.size() - kStart);
    EXPECT_TRUE(output == Bytes(input.begin() + kStart, input.end()));
  }
}

}  // namespace
}  // namespace kestrio
