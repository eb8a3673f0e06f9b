#include "cli/pictures/PictureOutput.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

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

std::optional<std::string> writePicture(const std::string& output, std::span<const std::uint8_t> bytes, bool replace) {
#if defined(_WIN32)
  // msvcrt knows no exclusive mode; the refusal above has looked already.
  const char* mode = "wb";
  (void)replace;
#else
  // Without -y, a file that appeared since the refusal was checked still stays.
  const char* mode = replace ? "wb" : "wbx";
#endif
  platform::FileHandle file = cli::openArgumentPath(output, mode);
  if (!file) return "cannot create '" + output + "': " + cli::systemText(errno);
  // In pieces that each see a stop, so a stop leaves no half picture behind.
  const bool written = platform::writeBytes(file.get(), bytes.data(), bytes.size());
  const int writeError = written ? 0 : errno;
  const bool closed = platform::closeChecked(file);
  if (written && closed) return std::nullopt;
  const int error = writeError != 0 ? writeError : errno;
  std::error_code ignored;
  std::filesystem::remove(pathOf(output), ignored);
  return "writing '" + output + "' failed: " + cli::systemText(error);
}

}  // namespace kestrio::pictures
