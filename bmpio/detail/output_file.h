// The output file of a run, written under a temporary name in the output's
// own folder and renamed over the output name only once it is complete, so
// the output name always holds either what it held before or one whole file.
#pragma once
#include <cstddef>
#include <cstdio>

namespace bmpio::detail {

// Longest temporary path: the output name (at most 259 bytes, see naming.h),
// a leading '.' on its last component and ".XXXXXX.tmp".
inline constexpr std::size_t kTemporaryPathSize = 288;

// How the temporary file is made.
enum class TemporaryKind {
  // An unnamed file (O_TMPFILE) given a name only at commit; a killed run
  // leaves nothing. Falls back to a named one where the folder's file system
  // cannot make unnamed files.
  unnamed_first,
  // A hidden unique name from the start, created like a plain new file.
  named,
};

// A temporary output being written. The destructor discards whatever was not
// committed: it closes the stream and removes a temporary name it created.
struct OutputFile {
  std::FILE* stream = nullptr;
  bool named = false;  // whether temporary_path names the file on disk
  char output_path[kTemporaryPathSize] = {};
  char temporary_path[kTemporaryPathSize] = {};

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// What commit_output_file found.
enum class CommitResult {
  committed,    // the output name now holds the new file
  failed,       // a write, the close or the rename failed; output name untouched
  link_failed,  // the unnamed file could not be named; try again with a named one
};

// Creates the temporary file for output_path in that path's folder (the part
// up to its last '/', the working directory when there is none) with mode 0666
// under the umask and the folder's default ACL, as a plain create would.
// Returns 1 with file->stream open for writing; 0 when output_path is too long
// or no temporary file could be created (file stays empty).
int open_output_file(OutputFile* file, const char* output_path, TemporaryKind kind);

// Flushes and closes the stream, checking every step, names an unnamed file,
// and renames the temporary file over the output name, which replaces a file
// or a symbolic link there (a link is not followed) and fails on a directory.
// On any failure the temporary file is removed. Nothing is synced to disk: the
// output is complete or absent after the program stops, not after the machine
// does.
CommitResult commit_output_file(OutputFile* file);

// The temporary path for output_path into buffer: the folder part unchanged,
// then '.', the last component (shortened so that the new component stays
// within 255 bytes), '.', six characters from [A-Za-z0-9] taken from
// random_bits, and ".tmp". Returns 0 when it does not fit the buffer.
int make_temporary_path(char (&buffer)[kTemporaryPathSize], const char* output_path,
                        unsigned long long random_bits);

}  // namespace bmpio::detail
