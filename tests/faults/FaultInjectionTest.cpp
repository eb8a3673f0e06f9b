// Each export run again and again with one call below it failed or cut
// short: the N-th stdio or kernel-copy call, for every N that a typical
// conversion or extraction makes, with each kind of fault. A run may succeed
// only with exactly the bytes of the run without a fault; otherwise it must
// give the result that the faulted call calls for, leave no descriptor open
// and not crash. The interposer (LD_PRELOAD) does the faulting.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KESTRIOAVI.h"
#include "KESTRIOPPTEXTRACT.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/SampleBmps.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

using ArmFunction = void (*)(long, int);
using DisarmFunction = long (*)();
using FaultedCallFunction = const char* (*)();
using RefuseFunction = void (*)(int);

struct Interposer {
  ArmFunction arm = reinterpret_cast<ArmFunction>(dlsym(RTLD_DEFAULT, "kestrioFaultArm"));
  DisarmFunction disarm = reinterpret_cast<DisarmFunction>(dlsym(RTLD_DEFAULT, "kestrioFaultDisarm"));
  FaultedCallFunction faultedCall = reinterpret_cast<FaultedCallFunction>(dlsym(RTLD_DEFAULT, "kestrioFaultedCall"));
  RefuseFunction refuseKernelCopy =
      reinterpret_cast<RefuseFunction>(dlsym(RTLD_DEFAULT, "kestrioFaultRefuseKernelCopy"));
  bool present() const { return arm && disarm && faultedCall && refuseKernelCopy; }
};

struct Fault {
  const char* name;
  int error;  // 0: the call comes back short instead
};
const Fault kFaults[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EINTR", EINTR},
                         {"EMFILE", EMFILE}, {"ENOMEM", ENOMEM}, {"short", 0}};

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// What one faulted run reports from its own process.
struct Report {
  std::int32_t result = 0;
  long calls = 0;
  int descriptorsLeft = 0;
  char faultedCall[1100] = {};
};

struct Run {
  Report report;
  bool crashed = false;
};

// Runs `call` in a child process with call n faulted (n 0: none).
Run runFaulted(const Interposer& interposer, long n, int error, const std::function<std::int32_t()>& call) {
  int channel[2];
  if (pipe(channel) != 0) return {{}, true};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);  // "cannot open file." a thousand times is noise
    close(quiet);
    Report report;
    const int before = openDescriptors();
    interposer.arm(n, error);
    report.result = call();
    report.calls = interposer.disarm();
    report.descriptorsLeft = openDescriptors() - before;
    std::snprintf(report.faultedCall, sizeof report.faultedCall, "%s", interposer.faultedCall());
    const bool sent = write(channel[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Run run;
  const bool received = read(channel[0], &run.report, sizeof run.report) == static_cast<ssize_t>(sizeof run.report);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.crashed = !received || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  return run;
}

// The call faulted, as "function path", and what that call's failure must give.
using Oracle = std::function<std::int32_t(const std::string& function, const std::string& path, const Fault& fault)>;

struct Tally {
  std::map<std::int32_t, int> byResult;
  int runs = 0;
};

// For every fault kind and every call of the unfaulted run: the loop.
// `outputs` reads what the call left; `reset` clears it before each run.
void faultEveryCall(const Interposer& interposer, const std::function<std::int32_t()>& call,
                    const std::function<std::map<std::string, Bytes>()>& outputs, const std::function<void()>& reset,
                    const Oracle& expectedResult, std::int32_t success, Tally& tally) {
  reset();
  const Run clean = runFaulted(interposer, 0, EIO, call);
  ASSERT_FALSE(clean.crashed);
  ASSERT_EQ(clean.report.result, success);
  ASSERT_EQ(clean.report.descriptorsLeft, 0);
  const std::map<std::string, Bytes> expectedBytes = outputs();
  ASSERT_GT(clean.report.calls, 20);
  std::cout << "  " << clean.report.calls << " calls without a fault\n";
  for (const Fault& fault : kFaults) {
    for (long n = 1; n <= clean.report.calls; ++n) {
      reset();
      const Run run = runFaulted(interposer, n, fault.error, call);
      const std::string where = run.report.faultedCall;
      SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(n) + ": " + where);
      ASSERT_FALSE(run.crashed);
      ++tally.runs;
      ++tally.byResult[run.report.result];
      EXPECT_EQ(run.report.descriptorsLeft, 0);
      const std::size_t space = where.find(' ');
      const std::int32_t expected = expectedResult(where.substr(0, space), where.substr(space + 1), fault);
      EXPECT_EQ(run.report.result, expected);
      if (run.report.result == success) {
        EXPECT_TRUE(outputs() == expectedBytes) << "success with other bytes than the run without a fault";
      }
    }
  }
}

void printTally(const char* name, const Tally& tally) {
  std::cout << "  " << name << ": " << tally.runs << " faulted runs, results:";
  for (const auto& [result, count] : tally.byResult) std::cout << " result " << result << ": " << count;
  std::cout << "\n";
}

bool retriedOrCompleted(const Fault& fault) { return fault.error == 0 || fault.error == EINTR; }

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!interposer.present()) GTEST_SKIP() << "run without the fault interposer (LD_PRELOAD)";
  }
  Interposer interposer;
  testing::ScratchFolder scratch;
};

TEST_F(FaultInjection, EveryCallOfAConversion) {
  testing::LoadedLibrary library(KESTRIOAVI_LIBRARY_PATH);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto bmp2avi = library.find<decltype(&BMP2AVI)>("BMP2AVI");
  ASSERT_NE(bmp2avi, nullptr);

  // Images of every depth, some named by paths padded to nearly 999 bytes,
  // and entries that name nothing, so that the list passes 64 KiB.
  std::vector<std::string> images;
  for (const testing::SampleBmp& sample : testing::sampleBmps()) {
    images.push_back(scratch.file(sample.name));
    testing::writeFileBytes(images.back(), sample.bytes);
  }
  std::string padding;
  while (padding.size() + scratch.path().size() < 960) padding += "./";
  std::string list;
  for (std::size_t k = 0; list.size() < 66000; ++k) {
    const std::string name = k % 5 != 0 ? "missing.bmp" : fs::path(images[k / 5 % images.size()]).filename().string();
    list += scratch.path() + "/" + padding + name + "\n";
  }
  const std::string listPath = scratch.file("list.txt");
  testing::writeFileBytes(listPath, Bytes(list.begin(), list.end()));
  const std::string aviPath = scratch.file("out.avi");
  const std::wstring wideList = testing::wideFromUtf8(listPath), wideAvi = testing::wideFromUtf8(aviPath);

  const Oracle expected = [&](const std::string& function, const std::string& path, const Fault& fault) {
    if (function.empty() || retriedOrCompleted(fault)) return KESTRIOAVI_SUCCESS;
    if (path == aviPath) return function == "fopen" ? KESTRIOAVI_CANNOT_CREATE : KESTRIOAVI_WRITE_FAILED;
    // Closing an input that was read in full matters to nothing.
    if (function == "fclose") return KESTRIOAVI_SUCCESS;
    if (fault.error == ENOMEM) return KESTRIOAVI_OUT_OF_MEMORY;
    // An image: the system failed its open or a read, which a white pixel
    // would hide.
    return path == listPath ? KESTRIOAVI_LIST_UNUSABLE : KESTRIOAVI_SYSTEM_FAILURE;
  };
  Tally tally;
  for (const std::int32_t inBetween : {1, 3}) {
    SCOPED_TRACE("in-between count " + std::to_string(inBetween));
    faultEveryCall(
        interposer, [&] { return bmp2avi(wideAvi.c_str(), wideList.c_str(), 2500, inBetween); },
        [&] {
          return std::map<std::string, Bytes>{{"out.avi", testing::readFileBytes(aviPath)}};
        },
        [&] { fs::remove(aviPath); }, expected, KESTRIOAVI_SUCCESS, tally);
  }
  printTally("BMP2AVI", tally);
}

TEST_F(FaultInjection, EveryCallOfAnExtraction) {
  testing::LoadedLibrary library(KESTRIOPPTEXTRACT_PATH);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto extractPpt = library.find<decltype(&ExtractPPT)>("ExtractPPT");
  ASSERT_NE(extractPpt, nullptr);

  // Five pictures, three of them past the first 64 KiB block.
  Bytes input;
  for (const std::size_t start : {100u, 30000u, 70000u, 140000u, 199000u}) {
    input.resize(start, 0x5A);
    const Bytes header = testing::jfifHeader();
    input.insert(input.end(), header.begin(), header.end());
  }
  input.resize(200000, 0xA5);
  const std::string inputPath = scratch.file("deck.ppt"), outFolder = scratch.file("out");
  testing::writeFileBytes(inputPath, input);
  const std::wstring wideInput = testing::wideFromUtf8(inputPath), widePrefix = testing::wideFromUtf8(outFolder + "/p");

  const Oracle expected = [&](const std::string& function, const std::string& path, const Fault& fault) {
    // A failed kernel copy goes on through stdio, which a single fault spares.
    if (function.empty() || retriedOrCompleted(fault) || function == "copy_file_range") return EXTRACTPPT_SUCCESS;
    if (path == inputPath) {
      if (function == "fclose") return EXTRACTPPT_SUCCESS;
      return function == "fopen" ? EXTRACTPPT_CANNOT_OPEN_FILE : EXTRACTPPT_INCOMPLETE;
    }
    return function == "fopen" ? EXTRACTPPT_CANNOT_OPEN_FILE : EXTRACTPPT_INCOMPLETE;
  };
  Tally tally;
  for (const bool kernelCopy : {true, false}) {
    SCOPED_TRACE(kernelCopy ? "copies in the kernel" : "copies through stdio");
    interposer.refuseKernelCopy(kernelCopy ? 0 : 1);
    faultEveryCall(
        interposer, [&] { return extractPpt(wideInput.c_str(), widePrefix.c_str()); },
        [&] {
          std::map<std::string, Bytes> files = testing::filesIn(outFolder);
          files["input"] = testing::readFileBytes(inputPath);
          return files;
        },
        [&] {
          fs::remove_all(outFolder);
          fs::create_directory(outFolder);
        },
        expected, EXTRACTPPT_SUCCESS, tally);
  }
  interposer.refuseKernelCopy(0);
  printTally("ExtractPPT", tally);
}

}  // namespace
}  // namespace kestrio
