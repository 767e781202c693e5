#include "bmpio/detail/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace bmpio::detail {
namespace {

// Longest file-name component the common file systems accept.
constexpr std::size_t kNameMax = 255;
// What the temporary component adds around the copied output component: the
// leading '.', then ".XXXXXX.tmp".
constexpr char kTemporaryEnd[] = ".tmp";
constexpr std::size_t kUniqueLength = 6;
constexpr std::size_t kComponentExtra = 1 + 1 + kUniqueLength + sizeof kTemporaryEnd - 1;
// Attempts at a fresh name before giving up; a clash needs another run that
// drew the same 36 bits at the same moment.
constexpr int kNameAttempts = 64;

constexpr char kUniqueAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Calls to fresh_bits in this process, from any thread.
std::atomic<std::uint64_t> calls{0};

// Fresh bits for a temporary name, distinct between processes (the process
// id), calls of any thread (the process-wide count), the calling thread (the
// address of a local on its stack) and runs at other moments (the clock),
// mixed so that every output bit depends on every input bit.
unsigned long long fresh_bits() {
  const std::uint64_t counter = calls.fetch_add(1, std::memory_order_relaxed);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(getpid());
  x = x * 0x9E3779B97F4A7C15u ^ reinterpret_cast<std::uintptr_t>(&counter);
  x = x * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(now.tv_sec);
  x = x * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(now.tv_nsec);
  x = x * 0x9E3779B97F4A7C15u ^ (counter + 1);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  return x;
}

// Length of the folder part of path: up to and including its last '/', 0 when
// it has none.
std::size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Wraps a descriptor open for writing in a stream; the descriptor is closed
// when that fails.
std::FILE* stream_for(int fd) {
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) close(fd);
  return stream;
}

#ifdef O_TMPFILE
// An unnamed file in the folder of file->output_path, or -1.
int open_unnamed(const OutputFile& file) {
  char folder[kTemporaryPathSize];
  std::size_t length = folder_length(file.output_path);
  if (length == 0) {
    folder[0] = '.';
    length = 1;
  } else {
    std::memcpy(folder, file.output_path, length);
  }
  folder[length] = '\0';
  return open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file behind fd a fresh temporary name. Linking by the
// empty path needs a privilege; linking through /proc works for the file's
// owner. Returns 1 with file->temporary_path naming it.
int link_unnamed(OutputFile* file, int fd) {
  char proc_path[32];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!make_temporary_path(file->temporary_path, file->output_path, fresh_bits())) return 0;
    if (linkat(fd, "", AT_FDCWD, file->temporary_path, AT_EMPTY_PATH) == 0) return 1;
    if (errno == EEXIST) continue;
    if (linkat(AT_FDCWD, proc_path, AT_FDCWD, file->temporary_path, AT_SYMLINK_FOLLOW) == 0) {
      return 1;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}
#endif

// A named temporary file, created exclusively with the mode of a plain create.
int open_named(OutputFile* file) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!make_temporary_path(file->temporary_path, file->output_path, fresh_bits())) return -1;
    const int fd = open(file->temporary_path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Closes the stream, reporting whether everything buffered reached the file.
bool close_stream(OutputFile* file) {
  const bool ok = std::fclose(file->stream) == 0;
  file->stream = nullptr;
  return ok;
}

}  // namespace

int make_temporary_path(char (&buffer)[kTemporaryPathSize], const char* output_path,
                        unsigned long long random_bits) {
  const std::size_t folder = folder_length(output_path);
  const std::size_t component = std::strlen(output_path + folder);
  const std::size_t kept = component < kNameMax - kComponentExtra ? component : kNameMax - kComponentExtra;
  if (folder + kept + kComponentExtra >= kTemporaryPathSize) return 0;

  char* out = buffer;
  std::memcpy(out, output_path, folder);
  out += folder;
  *out++ = '.';
  std::memcpy(out, output_path + folder, kept);
  out += kept;
  *out++ = '.';
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    *out++ = kUniqueAlphabet[random_bits % (sizeof kUniqueAlphabet - 1)];
    random_bits /= sizeof kUniqueAlphabet - 1;
  }
  std::memcpy(out, kTemporaryEnd, sizeof kTemporaryEnd);  // with its NUL
  return 1;
}

OutputFile::~OutputFile() {
  if (stream != nullptr) std::fclose(stream);
  if (named) unlink(temporary_path);
}

int open_output_file(OutputFile* file, const char* output_path, TemporaryKind kind) {
  const std::size_t length = std::strlen(output_path);
  if (length + kComponentExtra >= kTemporaryPathSize) return 0;
  std::memcpy(file->output_path, output_path, length + 1);

#ifdef O_TMPFILE
  if (kind == TemporaryKind::unnamed_first) {
    const int fd = open_unnamed(*file);
    if (fd >= 0) {
      file->stream = stream_for(fd);
      return file->stream != nullptr;
    }
  }
#else
  (void)kind;
#endif
  const int fd = open_named(file);
  if (fd < 0) return 0;
  file->named = true;
  file->stream = stream_for(fd);
  return file->stream != nullptr;
}

CommitResult commit_output_file(OutputFile* file) {
  if (file->stream == nullptr) return CommitResult::failed;
  // A failed write leaves the stream's error indicator set; the flush writes
  // what is still buffered.
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0) {
    return CommitResult::failed;
  }
#ifdef O_TMPFILE
  if (!file->named) {
    if (!link_unnamed(file, fileno(file->stream))) return CommitResult::link_failed;
    file->named = true;
  }
#endif
  if (!close_stream(file)) return CommitResult::failed;
  if (std::rename(file->temporary_path, file->output_path) != 0) return CommitResult::failed;
  file->named = false;  // the temporary name is gone with the rename
  return CommitResult::committed;
}

}  // namespace bmpio::detail
