// ZIP members and compound-file streams through libgsf, which inflates the
// one and follows the other's sector chains.
#include <gsf/gsf.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "cli/pictures/Containers.h"

namespace kestrio::pictures {
namespace {

struct ObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectRelease>;

struct ErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};

// libgsf warns on standard error about the damage it meets; the tool says
// itself what it does about a damaged container.
void quietly(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void initialiseOnce() {
  static const bool initialised = [] {
    gsf_init();
    g_log_set_handler("libgsf",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_CRITICAL |
                                                  G_LOG_FLAG_FATAL),
                      quietly, nullptr);
    g_log_set_handler("libgsf:msole", G_LOG_LEVEL_MASK, quietly, nullptr);
    g_log_set_handler("libgsf:zip", G_LOG_LEVEL_MASK, quietly, nullptr);
    return true;
  }();
  (void)initialised;
}

// The whole stream, or false when it cannot be read to its stated size. The
// memory grows with what arrives, so a size that a damaged directory states
// costs nothing before the data fails to come.
bool readWhole(GsfInput* stream, std::vector<std::uint8_t>& bytes) {
  const gsf_off_t size = gsf_input_size(stream);
  if (size < 0 || static_cast<std::uint64_t>(size) > bytes.max_size()) return false;
  const auto total = static_cast<std::size_t>(size);
  constexpr std::size_t kPiece = 1 << 20;
  while (bytes.size() < total) {
    const std::size_t done = bytes.size();
    const std::size_t piece = std::min(kPiece, total - done);
    bytes.resize(done + piece);
    if (gsf_input_read(stream, piece, bytes.data() + done) == nullptr) return false;
  }
  return true;
}

bool readFolder(GsfInfile* folder, const std::string& path, const OnStream& onStream) {
  const int children = gsf_infile_num_children(folder);
  for (int index = 0; index < children; ++index) {
    const Owned<GsfInput> child(gsf_infile_child_by_index(folder, index));
    if (!child) return false;
    const char* name = gsf_input_name(child.get());
    const std::string childPath = path + (path.empty() ? "" : "/") + (name != nullptr ? name : "?");
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      if (!readFolder(GSF_INFILE(child.get()), childPath, onStream)) return false;
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!readWhole(child.get(), bytes)) return false;
    onStream(childPath, bytes);
  }
  return true;
}

}  // namespace

ContainerRead readContainer(std::span<const std::uint8_t> bytes, ContainerKind kind, const OnStream& onStream) {
  initialiseOnce();
  const Owned<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
  if (!input) return ContainerRead::damaged;
  GError* error = nullptr;
  GsfInfile* opened =
      kind == ContainerKind::zip ? gsf_infile_zip_new(input.get(), &error) : gsf_infile_msole_new(input.get(), &error);
  const std::unique_ptr<GError, ErrorRelease> openError(error);
  if (opened == nullptr) return ContainerRead::damaged;
  const Owned<GsfInfile> container(opened);
  return readFolder(container.get(), "", onStream) ? ContainerRead::read : ContainerRead::damaged;
}

}  // namespace kestrio::pictures
