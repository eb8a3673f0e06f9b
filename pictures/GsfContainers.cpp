// ZIP members and compound-file streams through libgsf, which inflates the
// one and follows the other's sector chains.
#include <gsf/gsf.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "pictures/CompoundDirectory.h"
#include "pictures/Containers.h"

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

constexpr const char* kDamaged = " that cannot be read through (damaged)";

// libgsf reads a compound file's directory by recursion, a frame for each
// entry on a path of links: 32,600 entries in a row took the whole 8 MiB
// stack. 2048 stay within a stack of 1 MiB, and a balanced directory that
// deep would hold more entries than any file.
constexpr std::size_t kDeepestDirectory = 2048;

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

// More than any document's streams inflate to, per byte of the container.
constexpr std::uint64_t kMostPerContainerByte = 1000;

// Deeper than the folders of any document nest. A ZIP member's name of
// 64 KiB can stand under 32,000 of them.
constexpr std::size_t kDeepestFolder = 256;

// Hands over every stream below `root`. The walk keeps its own stack and one
// path that grows and shrinks with it, so a crafted depth costs neither the
// call stack nor a copy of the path per level. Every folder and stream takes
// at least a byte of the container, so more steps than its size can only be a
// tree that loops.
std::optional<std::string> readFolders(GsfInfile* root, std::size_t containerSize, const OnStream& onStream) {
  struct Level {
    Owned<GsfInfile> folder;
    int next = 0;
    std::size_t pathLength = 0;
  };
  std::vector<Level> levels;
  levels.push_back({Owned<GsfInfile>(GSF_INFILE(g_object_ref(root))), 0, 0});
  std::string path;
  std::size_t steps = 0;
  while (!levels.empty()) {
    Level& level = levels.back();
    path.resize(level.pathLength);
    if (level.next >= gsf_infile_num_children(level.folder.get())) {
      levels.pop_back();
      continue;
    }
    if (++steps > containerSize) return kDamaged;
    Owned<GsfInput> child(gsf_infile_child_by_index(level.folder.get(), level.next++));
    if (!child) return kDamaged;
    const char* name = gsf_input_name(child.get());
    path.append(path.empty() ? "" : "/").append(name != nullptr ? name : "?");
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      if (levels.size() > kDeepestFolder) {
        return " whose folders nest deeper than " + std::to_string(kDeepestFolder) + " levels";
      }
      levels.push_back({Owned<GsfInfile>(GSF_INFILE(child.release())), 0, path.size()});
      continue;
    }
    // libgsf's ZIP reader can deliver a stated size that the member's data
    // never held: past a ratio of the container, a size is a bomb or a lie.
    const gsf_off_t stated = gsf_input_size(child.get());
    if (stated > 0 && static_cast<std::uint64_t>(stated) > kMostPerContainerByte * containerSize) {
      return " with a stream of " + std::to_string(stated) + " bytes, more than " +
             std::to_string(kMostPerContainerByte) + " times the container's size (damaged)";
    }
    std::vector<std::uint8_t> streamBytes;
    if (!readWhole(child.get(), streamBytes)) return kDamaged;
    onStream(path, streamBytes);
  }
  return std::nullopt;
}

// What keeps a compound file from libgsf: a directory that it would read
// into a stack overflow, or one that cannot be read at all.
std::optional<std::string> compoundFileRefusal(const std::optional<CompoundDirectory>& directory) {
  if (!directory) return kDamaged;
  if (directory->depth <= kDeepestDirectory) return std::nullopt;
  return " whose directory is " + std::to_string(directory->depth) + " entries deep, deeper than libgsf can read";
}

}  // namespace

std::optional<std::string> readContainer(std::span<const std::uint8_t> bytes, ContainerKind kind,
                                         const OnStream& onStream) {
  initialiseOnce();
  std::optional<CompoundDirectory> directory;
  if (kind == ContainerKind::compoundFile) {
    directory = readCompoundDirectory(bytes);
    if (auto refusal = compoundFileRefusal(directory)) return refusal;
  }
  const Owned<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
  if (!input) return kDamaged;
  GError* error = nullptr;
  GsfInfile* opened =
      kind == ContainerKind::zip ? gsf_infile_zip_new(input.get(), &error) : gsf_infile_msole_new(input.get(), &error);
  const std::unique_ptr<GError, ErrorRelease> openError(error);
  if (opened == nullptr) return kDamaged;
  const Owned<GsfInfile> container(opened);
  std::size_t handedOver = 0;
  const std::optional<std::string> stopped =
      readFolders(container.get(), bytes.size(), [&](const std::string& path, std::span<const std::uint8_t> stream) {
        ++handedOver;
        onStream(path, stream);
      });
  // libgsf leaves out, without a word, a stream that runs past the file's end
  // and the siblings below it.
  if (!stopped && directory && handedOver < directory->streams) {
    return " whose directory names " + std::to_string(directory->streams) + " streams, of which " +
           std::to_string(handedOver) + " could be read (damaged)";
  }
  return stopped;
}

}  // namespace kestrio::pictures
