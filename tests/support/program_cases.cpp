/*
 * Runs program entry functions for the tests and makes small inputs for such runs. Failure cases
 * and captured runs call the entry from the test process, while a run under a file-size limit gets
 * a forked child, because the limit would otherwise stay with the tests. The input makers only
 * return bytes and write no file.
 */
#include "program_cases.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace bmptest {

void expect_failure_without_output(int (*entry)(int, char**), const char* program,
                                   const FailureCase& c) {
  TempDir dir;
  dir.enter();
  if (c.write_input) {
    ASSERT_TRUE(write_file("in.bmp", c.input));
  }
  // Listed after in.bmp is written, so the input itself does not count as output.
  const auto before = list_dir(dir.path());
  EXPECT_EQ(run_program(entry, c.args, program), c.status);
  EXPECT_EQ(list_dir(dir.path()), before);
}

Bytes header_only(std::int32_t width, std::int32_t height, unsigned bits) {
  Header h = canonical_header(width, height, bits);
  h.image_size = 0;
  h.file_size = 0;
  return header_bytes(h);
}

Bytes text_file() {
  const std::string s = "BMP? no, just some text in a file\n";
  return Bytes(s.begin(), s.end());
}

Bytes refused_header() {
  Bytes b = make_bmp(24, 2, 2, {1, 2, 3, 4});
  patch_u16(b, 26, 2);  // planes
  return b;
}

Bytes cut(Bytes bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

int exit_under_size_limit(unsigned long long limit, int (*run)(void* context), void* context) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // With the signal ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{};
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = static_cast<rlim_t>(limit);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, whose
    // text could appear twice.
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(100);
    ::_exit(run(context));
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

CapturedRun run_captured(int (*run)(int, char**, std::FILE*), const char* program,
                         const std::vector<std::string>& args) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  EXPECT_NE(out, nullptr);
  CapturedRun r{};
  r.status = run(static_cast<int>(all.size()), argv.data(), out);
  // Closing brings buffer and size up to date; neither may be relied on before.
  std::fclose(out);
  r.text.assign(buffer, size);
  std::free(buffer);
  return r;
}

}  // namespace bmptest
