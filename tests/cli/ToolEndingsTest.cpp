// How both tools end when their output goes away, a signal stops them, a
// summary cannot be written or a name would reach the terminal: one line
// and a status, never a kill by SIGPIPE, never a half picture left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Every child is ended by then, whatever it does.
constexpr auto kLongest = std::chrono::seconds(20);

enum class Output {
  file,         // standard output into a file
  closedPipe,   // standard output into a pipe nobody reads
  fullDevice,   // standard output on /dev/full
  drainedPipe,  // standard output read to its end
  drainedFifo,  // the output file is a FIFO, read to its end; standard output into a file
};

struct Case {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;
  Output output;
  int signal;             // sent once the first bytes have arrived; 0: none
  int exitStatus;         // 128 + a signal's number where one ended it
  std::string error;      // all of standard error
  std::string fifo = "";  // with drainedFifo: the output file made a FIFO, gone afterwards
};

struct Ending {
  int exitStatus = -1;
  std::string error;
  std::uint64_t received = 0;  // bytes read from the pipe or FIFO
};

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads `reader` until the writer closes it; the signal goes to the child
// once the first bytes arrived, so the job is stopped while it writes.
std::uint64_t drain(int reader, pid_t child, int signal, Clock::time_point deadline) {
  std::uint64_t received = 0;
  char block[65536];
  while (Clock::now() < deadline) {
    pollfd ready{reader, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(reader, block, sizeof block);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A FIFO opened without blocking reads as ended until its writer opens it.
    if (got <= 0 && received > 0) break;
    if (got <= 0) continue;
    if (received == 0 && signal != 0) kill(child, signal);
    received += static_cast<std::uint64_t>(got);
  }
  return received;
}

int waitBounded(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Ending runCase(const Case& c, const std::string& folder) {
  const auto deadline = Clock::now() + kLongest;
  int out = -1;
  int reader = -1;
  int pipeEnds[2] = {-1, -1};
  switch (c.output) {
    case Output::file:
    case Output::drainedFifo: out = open((folder + "/tool.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
    case Output::fullDevice: out = open("/dev/full", O_WRONLY); break;
    case Output::closedPipe:
    case Output::drainedPipe:
      if (pipe(pipeEnds) != 0) return {};
      out = pipeEnds[1];
      reader = pipeEnds[0];
      fcntl(reader, F_SETFD, FD_CLOEXEC);
      break;
  }
  if (c.output == Output::closedPipe) {
    close(reader);
    reader = -1;
  }
  if (c.output == Output::drainedFifo) {
    const std::string fifo = folder + "/" + c.fifo;
    if (mkfifo(fifo.c_str(), 0644) != 0) {
      ADD_FAILURE() << "mkfifo " << fifo << ": " << std::strerror(errno);
      return {};
    }
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  const int error = open((folder + "/tool.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{c.tool};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // As a shell starts it: SIGPIPE as the system has it, whatever the test runner does.
    std::signal(SIGPIPE, SIG_DFL);
    const int nothing = open("/dev/null", O_RDONLY);
    if (chdir(folder.c_str()) != 0 || dup2(nothing, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) _exit(126);
    execv(c.tool, argv.data());
    _exit(127);
  }
  close(out);
  close(error);
  Ending ending;
  if (reader >= 0) {
    ending.received = drain(reader, child, c.signal, deadline);
    close(reader);
  }
  ending.exitStatus = waitBounded(child, deadline);
  ending.error = textOf(testing::readFileBytes(folder + "/tool.err"));
  return ending;
}

// A JPEG of about 20 MiB, its length in comment segments after its JFIF
// header: written in several pieces, so a stop falls between two.
Bytes bigPicture(const Bytes& small) {
  Bytes big(small.begin(), small.begin() + 20);  // SOI and the JFIF segment
  const Bytes comment = [] {
    Bytes segment{0xFF, 0xFE, 0xFF, 0xFF};
    segment.resize(2 + 0xFFFF, 'c');
    return segment;
  }();
  for (int i = 0; i < 320; ++i) big.insert(big.end(), comment.begin(), comment.end());
  big.insert(big.end(), small.begin() + 20, small.end());
  return big;
}

TEST(ToolEndings, EveryEndIsOneLineAndAStatus) {
  testing::ScratchFolder scratch;
  const Bytes small = testing::readFileBytes(SMALL_PICTURE);
  testing::writeFileBytes(scratch.file("a.bmp"), testing::encodeBmp(testing::patterned(300, 300, 24, 1)));
  testing::writeFileBytes(scratch.file("big.jpg"), bigPicture(small));
  Bytes many;
  for (int i = 0; i < 2000; ++i) many.insert(many.end(), small.begin(), small.end());
  testing::writeFileBytes(scratch.file("many.jpg"), many);
  // Small JFIF starts, so that --to-end's copies to the end stay small.
  Bytes headers;
  for (int i = 0; i < 200; ++i) headers.insert(headers.end(), small.begin(), small.begin() + 20);
  testing::writeFileBytes(scratch.file("headers.ppt"), headers);
  const std::string control = "\x1B]0;owned\x07.bmp";

  const std::vector<Case> cases{
      {"extractppt, its list into a closed pipe",
       EXTRACTPPT_TOOL,
       {"-y", "many.jpg", "m-"},
       Output::closedPipe,
       0,
       1,
       "extractppt: writing the list of pictures to standard output failed: output closed (1 picture written)\n"},
      {"extractppt --to-end, its list into a closed pipe",
       EXTRACTPPT_TOOL,
       {"--to-end", "headers.ppt", "h"},
       Output::closedPipe,
       0,
       1,
       "extractppt: writing the list of pictures to standard output failed: output closed (1 picture written)\n"},
      {"extractppt, SIGTERM halfway through a picture",
       EXTRACTPPT_TOOL,
       {"-y", "big.jpg", "b-"},
       Output::drainedFifo,
       SIGTERM,
       143,
       "extractppt: stopped by SIGTERM: 'b-1.jpg', half-written, is removed (0 pictures written before)\n",
       "b-1.jpg"},
      {"extractppt --to-end, SIGINT halfway through a picture",
       EXTRACTPPT_TOOL,
       {"--to-end", "big.jpg", "e"},
       Output::drainedFifo,
       SIGINT,
       130,
       "extractppt: stopped by SIGINT: 'e1.jpg', half-written, is removed (0 pictures written before)\n",
       "e1.jpg"},
      {"bmp2avi, the video into a closed pipe",
       BMP2AVI_TOOL_PATH,
       {"-o", "-", "a.bmp"},
       Output::closedPipe,
       0,
       1,
       "bmp2avi: writing the video to standard output failed: output closed; it is incomplete\n"},
      {"bmp2avi, its summary on a full disk",
       BMP2AVI_TOOL_PATH,
       {"-o", "s.avi", "a.bmp"},
       Output::fullDevice,
       0,
       1,
       "bmp2avi: the video is whole, but writing its summary failed: No space left on device\n"},
      {"bmp2avi, SIGINT while the video streams",
       BMP2AVI_TOOL_PATH,
       {"--hold", "8", "-o", "-", "a.bmp"},
       Output::drainedPipe,
       SIGINT,
       130,
       "bmp2avi: stopped by SIGINT while writing the video on standard output; it is incomplete\n"},
      {"bmp2avi, SIGTERM while a named video is written",
       BMP2AVI_TOOL_PATH,
       {"--hold", "8", "-o", "show.avi", "a.bmp"},
       Output::drainedFifo,
       SIGTERM,
       143,
       "bmp2avi: stopped by SIGTERM while writing show.avi; it is incomplete\n",
       "show.avi"},
      // Told once the second entry proves readable, and escaped.
      {"bmp2avi, a name that would reach the terminal",
       BMP2AVI_TOOL_PATH,
       {"-o", "w.avi", control, "a.bmp"},
       Output::file,
       0,
       0,
       "bmp2avi: warning: entry 1 \"\\x1B]0;owned\\x07.bmp\" cannot be opened (No such file or directory); it "
       "becomes a white pixel\n"},
      // No warning says that an entry becomes a white pixel of a video never written.
      {"bmp2avi, no entry readable",
       BMP2AVI_TOOL_PATH,
       {"-o", "n.avi", "gone.bmp", control},
       Output::file,
       0,
       1,
       "bmp2avi: no entry of the list is a readable BMP file; nothing was written\n"},
      {"bmp2avi, more frames than a file holds",
       BMP2AVI_TOOL_PATH,
       {"--hold", "85899345", "-o", "o.avi", "a.bmp", "a.bmp"},
       Output::file,
       0,
       1,
       "bmp2avi: o.avi would be larger than an OpenDML file can index (4294967250 frames of 300 x 300); use fewer or "
       "smaller images or fewer frames. Nothing was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ending ending = runCase(c, scratch.path());
    EXPECT_EQ(ending.exitStatus, c.exitStatus);
    EXPECT_EQ(ending.error, c.error);
    if (c.signal != 0) {
      EXPECT_GT(ending.received, 0U);
      EXPECT_LT(ending.received, 20'000'000U);  // stopped before the end
    }
    if (!c.fifo.empty()) {
      const bool kept = std::filesystem::exists(std::filesystem::symlink_status(scratch.file(c.fifo)));
      // A half picture is removed; a half video stays, said to be incomplete.
      EXPECT_EQ(kept, c.tool == std::string(BMP2AVI_TOOL_PATH));
      std::filesystem::remove(scratch.file(c.fifo));
    }
  }
  // --to-end stopped copying once its list had no reader.
  EXPECT_TRUE(std::filesystem::exists(scratch.file("h1.jpg")));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("h2.jpg")));
}

}  // namespace
}  // namespace kestrio
