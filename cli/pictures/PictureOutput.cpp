#include "cli/pictures/PictureOutput.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/SystemText.h"
#include "cli/ToolArguments.h"
#include "platform/FileHandles.h"
#include "platform/StreamIo.h"

namespace kestrio::pictures {
namespace {

std::filesystem::path pathOf(const std::string& argument) { return cli::fileNameFromArgument(argument); }

}  // namespace

std::optional<std::string> outputRefusal(const std::string& output, const std::string& input, bool replace) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(pathOf(output), error);
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::equivalent(pathOf(output), pathOf(input), error)) {
    return "would replace the input; give another PREFIX";
  }
  if (!replace) return "exists; -y replaces it";
  return std::nullopt;
}

std::optional<std::string> writePicture(const std::string& output, std::span<const std::uint8_t> bytes, bool replace,
                                        const std::string& shown) {
#if defined(_WIN32)
  // msvcrt knows no exclusive mode; the refusal above has looked already.
  const char* mode = "wb";
  (void)replace;
#else
  // Without -y, a file that appeared since the refusal was checked still stays.
  const char* mode = replace ? "wb" : "wbx";
#endif
  platform::FileHandle file = cli::openArgumentPath(output, mode);
  if (!file) return "cannot create '" + shown + "': " + cli::systemText(errno);
  // In pieces that each see a stop, so a stop leaves no half picture behind.
  const bool written = platform::writeBytes(file.get(), bytes.data(), bytes.size());
  const int writeError = written ? 0 : errno;
  const bool closed = platform::closeChecked(file);
  if (written && closed) return std::nullopt;
  const int error = writeError != 0 ? writeError : errno;
  std::error_code ignored;
  std::filesystem::remove(pathOf(output), ignored);
  return "writing '" + shown + "' failed: " + cli::systemText(error);
}

std::optional<std::string> movePicture(const std::string& from, const std::string& to) {
  std::error_code error;
  // A name that stands already (-y) is written into, as a link is followed:
  // its bytes are copied over in pieces.
  if (std::filesystem::exists(std::filesystem::symlink_status(pathOf(to), error))) {
    const platform::FileHandle source = cli::openArgumentPath(from, "rb");
    if (!source) return "cannot open '" + from + "': " + cli::systemText(errno);
    platform::FileHandle file = cli::openArgumentPath(to, "wb");
    if (!file) return "cannot create '" + to + "': " + cli::systemText(errno);
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    errno = 0;
    bool written = true;
    while (written) {
      const std::size_t count = std::fread(piece.data(), 1, piece.size(), source.get());
      if (count == 0) break;
      // In pieces that each see a stop, so a stop leaves no half picture behind.
      written = platform::writeBytes(file.get(), piece.data(), count);
    }
    const int writeError = written ? 0 : errno;
    written = written && !std::ferror(source.get());
    const bool closed = platform::closeChecked(file);
    if (!written || !closed) {
      const int cause = writeError != 0 ? writeError : errno;
      std::filesystem::remove(pathOf(to), error);
      return "writing '" + to + "' failed: " + cli::systemText(cause);
    }
    std::filesystem::remove(pathOf(from), error);
    return std::nullopt;
  }
  std::filesystem::rename(pathOf(from), pathOf(to), error);
  if (!error) return std::nullopt;
  return "cannot rename '" + from + "' to '" + to + "': " + error.message();
}

void removePicture(const std::string& output) {
  std::error_code ignored;
  std::filesystem::remove(pathOf(output), ignored);
}

}  // namespace kestrio::pictures
