// Archives written by other programs (Python's zipfile, Info-ZIP's zip) and
// one of more than 4 GiB in a sparse file, read through a file source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "containers/ZipArchive.h"
#include "platform/FileHandles.h"
#include "platform/FilePosition.h"
#include "tests/containers/MemberContents.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::testing {
namespace {

using containers::ArchiveFault;
using containers::FileSource;
using containers::InflateBudget;
using containers::MemberFault;
using containers::ZipArchive;

// The bytes of a member both sides make: i * 7 % 251 for i below size.
Bytes patternBytes(std::size_t size) {
  Bytes bytes(size);
  // The values run from 0 to 250 and so fit a byte. The pattern repeats every 251 bytes, out of
  // step with buffers sized in powers of two, so a block that is lost or read twice shows. For
  // example, byte 36 is 252 % 251 = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return bytes;
}

struct ExpectedMember {
  std::string name;
  std::size_t size;
  // The ZIP method number: 0 for stored, 8 for deflated.
  std::uint16_t method;
};

// Reads a whole archive and compares it with the list, which must be in the archive's order. A
// failed assertion here leaves only this function, and the calling test goes on.
void expectArchive(const std::string& path, const std::vector<ExpectedMember>& expected) {
  FileSource source(platform::openByNarrowPath(path.c_str(), "rb"));
  InflateBudget budget(source.size());
  const ZipArchive archive(source, budget);
  ASSERT_EQ(archive.fault(), ArchiveFault::none) << containers::describe(archive.fault());
  ASSERT_EQ(archive.members().size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(expected[index].name);
    EXPECT_EQ(archive.members()[index].name, expected[index].name);
    EXPECT_EQ(archive.members()[index].method, expected[index].method);
    const MemberContents contents = readMember(archive, index, 65536);
    EXPECT_EQ(contents.outcome, MemberFault::none) << containers::describe(contents.outcome);
    // Compared as a truth value so that a mismatch does not print hundreds of thousands of bytes.
    EXPECT_TRUE(contents.bytes == patternBytes(expected[index].size));
  }
}

TEST(ZipPeersTest, PythonZipfileThroughAPipe) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const ScratchFolder folder;
  // Written to a pipe, zipfile cannot go back: every member gets a data
  // descriptor, and force_zip64 gives one ZIP64 fields in its local header
  // and its descriptor.
  const std::string script =
      "import sys, zipfile\n"
      "def pattern(n): return bytes(i * 7 % 251 for i in range(n))\n"
      "with zipfile.ZipFile(sys.stdout.buffer, 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('stored.bin'), pattern(5000))\n"
      "    z.writestr('deflated.bin', pattern(300000), compress_type=zipfile.ZIP_DEFLATED)\n"
      "    with z.open('zip64.bin', 'w', force_zip64=True) as m: m.write(pattern(70000))\n"
      "    z.writestr('empty', b'')\n";
  const std::string path = folder.file("python.zip");
  // The cat in between is what makes the output a pipe; redirected straight to a file, zipfile
  // could seek back and would fill in the headers instead.
  const CommandResult run =
      runCommand("/usr/bin/python3 -c " + shellQuoted(script) + " | cat > " + shellQuoted(path) + " 2>&1");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  // Members without a compression type of their own are stored, zipfile's default. Stored members
  // with descriptors can be read here because the directory gives their sizes.
  expectArchive(path, {{"stored.bin", 5000, 0}, {"deflated.bin", 300000, 8}, {"zip64.bin", 70000, 0}, {"empty", 0, 0}});
}

TEST(ZipPeersTest, InfoZipStoredDeflatedAndForcedZip64) {
  if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed (Debian: zip)";
  const ScratchFolder folder;
  for (const auto& [name, size] : {std::pair{"small", 2000}, std::pair{"large", 400000}}) {
    // Both the stream and the pattern are temporaries that live to the end of the statement, so
    // the data is valid while it is written, and the file is closed before zip runs.
    std::ofstream(folder.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(patternBytes(size).data()), size);
  }
  struct Run {
    const char* options;
    std::uint16_t method;
  };
  // Stored, deflated, and deflated with ZIP64 fields forced on small files, so that those fields
  // are read where the sizes do not need them.
  for (const Run& run : {Run{"-0", 0}, Run{"-9", 8}, Run{"-9 -fz", 8}}) {
    SCOPED_TRACE(run.options);
    const std::string path = folder.file("info.zip");
    // Given an existing archive, zip updates it, so the one from the previous round has to go
    // first.
    std::remove(path.c_str());
    // Changing into the folder keeps its path out of the member names, and the order of the
    // arguments is the order that the expected list follows.
    const CommandResult made =
        runCommand("cd " + shellQuoted(folder.path()) + " && zip -q -X " + run.options + " info.zip large small 2>&1");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    expectArchive(path, {{"large", 400000, run.method}, {"small", 2000, run.method}});
  }
}

TEST(ZipPeersTest, MemberOfMoreThanFourGibibytes) {
  const ScratchFolder folder;
  // 5368709123 does not fit 32 bits; cut down to them it would read as 1073741827, so a lost upper
  // half shows in the size check below.
  const std::uint64_t size = (std::uint64_t{5} << 30) + 3;
  // Built without data. The sizes and the CRC are then set by hand, so the records describe 5 GiB
  // that are never held in memory.
  BuiltMember member = storedMember("huge.bin", {});
  member.zip64 = true;
  member.statedSize = size;
  member.compressedSize = size;
  member.crc = crcOfZeros(size);
  // With no bytes in the member this is the header alone, so its length is also where the data
  // begins.
  const Bytes header = localRecord(member);
  const std::uint64_t dataEnd = header.size() + size;
  const Bytes directory = directoryRecords({member}, {0}, dataEnd, {true, ""});
  const std::string path = folder.file("huge.zip");
  {
    // The zeros are a hole in the file: nothing is written for them.
    platform::FileHandle file = platform::openByNarrowPath(path.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file.get()), header.size());
    // Seeking past the end and writing there extends the file, and the gap reads back as zeros,
    // which is what the CRC was computed for.
    ASSERT_TRUE(platform::seekFromStart(file.get(), static_cast<std::int64_t>(dataEnd)));
    ASSERT_EQ(std::fwrite(directory.data(), 1, directory.size(), file.get()), directory.size());
    // Closed and checked before the file is opened again, so buffered bytes have reached it and a
    // failed write is noticed.
    ASSERT_TRUE(platform::closeChecked(file));
  }
  FileSource source(platform::openByNarrowPath(path.c_str(), "rb"));
  // Confirms that the file has its full length before the reader's answers are judged by it.
  ASSERT_EQ(source.size(), dataEnd + directory.size());
  InflateBudget budget(source.size());
  const ZipArchive archive(source, budget);
  ASSERT_EQ(archive.fault(), ArchiveFault::none) << containers::describe(archive.fault());
  ASSERT_EQ(archive.members().size(), 1u);
  EXPECT_EQ(archive.members()[0].uncompressedSize, size);
  EXPECT_EQ(archive.members()[0].dataOffset, header.size());

  // The directory past 4 GiB was read: the start of the data is enough to
  // read, for the whole would take seconds.
  containers::ZipMemberReader reader(archive, 0);
  Bytes piece(1 << 20);
  // Sixteen pieces of 1 MiB, a small part of the member; each has to be filled completely, as the
  // end is far off.
  for (int count = 0; count < 16; ++count) {
    ASSERT_EQ(reader.read(piece), piece.size());
    ASSERT_TRUE(std::all_of(piece.begin(), piece.end(), [](std::uint8_t byte) { return byte == 0; }));
  }
  // Means only that no fault has come up so far: the CRC covers the whole member and cannot be
  // judged from its start.
  EXPECT_EQ(reader.outcome(), MemberFault::none);
}

}  // namespace
}  // namespace kestrio::testing
