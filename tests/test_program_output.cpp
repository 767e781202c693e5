// The built programs run as child processes: racing on one output name,
// under a file-size limit, and killed while they write. Whatever happens, the
// output name holds either what it held before or one complete output.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "samples.h"

namespace {

using bmptest::Bytes;
namespace fs = std::filesystem;

// Starts program with the one argument; fsize_limit, when not infinite,
// becomes the child's file-size limit (as `ulimit -f` would set it).
pid_t spawn(const char* program, const std::string& argument,
            rlim_t fsize_limit = RLIM_INFINITY) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (fsize_limit != RLIM_INFINITY) {
      rlimit rl{};
      ::getrlimit(RLIMIT_FSIZE, &rl);
      rl.rlim_cur = fsize_limit;
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(120);
    }
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
    ::execv(program, argv);
    ::_exit(127);
  }
  return pid;
}

// How a child ended: its exit status, or 1000 + the signal that ended it.
int wait_for(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

int run(const char* program, const std::string& argument, rlim_t fsize_limit = RLIM_INFINITY) {
  return wait_for(spawn(program, argument, fsize_limit));
}

// A 24-bit picture of random colours (more than 256 of them when large).
Bytes random_picture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  bmptest::Rng rng{seed};
  std::vector<std::uint32_t> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& v : values) v = rng.next() & 0xFFFFFF;
  return bmptest::make_bmp(24, width, height, values);
}

// A 24-bit picture of two colours, charted at 1 bit.
Bytes two_colour_picture() {
  std::vector<std::uint32_t> values(64);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 3 ? 0x102030 : 0xF0E0D0;
  return bmptest::make_bmp(24, 8, 8, values);
}

// Runs program on input once, alone, and returns its output (removed again).
Bytes solo_output(const char* program, const std::string& input, const std::string& output, int status) {
  EXPECT_EQ(run(program, input), status);
  Bytes bytes = bmptest::read_file(output);
  fs::remove(output);
  return bytes;
}

// Six runs at once, three on each of two inputs with the same output name,
// many times over, while this process keeps reading that name: every read
// and every surviving file is one of the two complete charts, and no
// temporary file stays behind.
TEST(ProgramOutput, RacingRunsLeaveOneCompleteOutput) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("a.x", two_colour_picture()));
  ASSERT_TRUE(bmptest::write_file("a.y", random_picture(64, 64, 11)));
  const Bytes x = solo_output(SWATCHGRID_PATH, "a.x", "a Palette.bmp", 255);
  const Bytes y = solo_output(SWATCHGRID_PATH, "a.y", "a Palette.bmp", 255);
  ASSERT_EQ(x.size(), 8254u);
  ASSERT_EQ(y.size(), 66614u);
  ASSERT_TRUE(bmptest::write_file("a Palette.bmp", x));

  int torn_reads = 0, reads = 0, wrong_status = 0, wrong_survivor = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<pid_t> children;
    for (int k = 0; k < 6; ++k) children.push_back(spawn(SWATCHGRID_PATH, k % 2 ? "a.y" : "a.x"));
    // Read while any of them runs; each is reaped as it ends.
    std::size_t running = children.size();
    while (running != 0) {
      const Bytes seen = bmptest::read_file("a Palette.bmp");
      ++reads;
      if (seen != x && seen != y) ++torn_reads;
      for (pid_t& pid : children) {
        int status = 0;
        if (pid == 0 || ::waitpid(pid, &status, WNOHANG) != pid) continue;
        wrong_status += !WIFEXITED(status) || WEXITSTATUS(status) != 255;
        pid = 0;
        --running;
      }
    }
    const Bytes survivor = bmptest::read_file("a Palette.bmp");
    wrong_survivor += survivor != x && survivor != y;
  }
  EXPECT_EQ(torn_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(wrong_status, 0);
  EXPECT_EQ(wrong_survivor, 0);
  EXPECT_EQ(bmptest::list_dir(dir.path()), (std::vector<std::string>{"a Palette.bmp", "a.x", "a.y"}));
}

struct LimitCase {
  const char* name;
  const char* program;
  const char* output;
  Bytes input;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ProgramUnderSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// Under `ulimit -f 32` (32 KiB) an output of more than that fails like any
// other write: status 4, not death by SIGXFSZ, the earlier output intact and
// nothing else left in the folder.
TEST_P(ProgramUnderSizeLimit, FailsWithStatusFourAndKeepsTheEarlierOutput) {
  const LimitCase& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("in.bmp", c.input));
  const Bytes earlier(1000, 0xA5);
  ASSERT_TRUE(bmptest::write_file(c.output, earlier));
  const auto before = bmptest::list_dir(dir.path());
  EXPECT_EQ(run(c.program, "in.bmp", 32 * 1024), 4);
  EXPECT_EQ(bmptest::read_file(c.output), earlier);
  EXPECT_EQ(bmptest::list_dir(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramUnderSizeLimit,
    ::testing::Values(
        // A quantised chart: 66,614 bytes.
        LimitCase{"swatchgrid", SWATCHGRID_PATH, "in Palette.bmp", random_picture(64, 64, 5)},
        // A colour spectrum of 128 x 128: 49,206 bytes.
        LimitCase{"specplot", SPECPLOT_PATH, "in Frequency.bmp", random_picture(128, 128, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether pid has a file open in folder other than the input: the output
// being written, named or not.
bool writes_into(pid_t pid, const std::string& folder, const std::string& input) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fds.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    char target[4096];
    const std::string link = fds + "/" + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string t(target, static_cast<std::size_t>(n));
    if (t.rfind(folder + "/", 0) == 0 && t != input) found = true;
  }
  ::closedir(d);
  return found;
}

// specplot writing a 12 MiB spectrum, killed at several moments, some while
// the output is being written: afterwards the output name holds the earlier
// output or the complete new one, and at most one stray temporary file (a
// hidden ".p Frequency.bmp.XXXXXX.tmp") is left.
TEST(ProgramOutput, KilledRunLeavesNoTornOutput) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("p.bmp", random_picture(2048, 2048, 3)));
  const std::string output = "p Frequency.bmp";
  const auto start = std::chrono::steady_clock::now();
  const Bytes complete = solo_output(SPECPLOT_PATH, "p.bmp", output, 0);
  const auto solo = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(complete.size(), 2048u * 2048u * 3u + 54u);
  const Bytes earlier(4321, 0x3C);
  const std::string folder = fs::canonical(dir.path()).string();
  const std::string input = folder + "/p.bmp";

  // Kills at fractions of a whole run, and at 0, 2 and 8 ms after the output
  // file was seen open.
  struct Moment {
    double fraction;
    int after_open_ms;
  };
  const Moment moments[] = {{0.25, -1}, {0.5, -1}, {0.75, -1}, {0, 0}, {0, 2}, {0, 8}};
  for (const Moment& m : moments) {
    SCOPED_TRACE("fraction " + std::to_string(m.fraction) + ", after open " + std::to_string(m.after_open_ms));
    ASSERT_TRUE(bmptest::write_file(output, earlier));
    const pid_t pid = spawn(SPECPLOT_PATH, "p.bmp");
    ASSERT_GT(pid, 0);
    int ended = -1;
    if (m.after_open_ms < 0) {
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::nanoseconds>(solo * m.fraction));
    } else {
      // Until the output is open, or the run has ended unseen (a busy
      // machine may not schedule this loop in time).
      int status = 0;
      while (!writes_into(pid, folder, input)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          ended = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(m.after_open_ms));
    }
    if (ended == -1) {
      ::kill(pid, SIGKILL);
      ended = wait_for(pid);
    }
    EXPECT_TRUE(ended == 1000 + SIGKILL || ended == 0) << ended;

    const Bytes now = bmptest::read_file(output);
    EXPECT_TRUE(now == earlier || now == complete) << "torn output of " << now.size() << " bytes";
    std::vector<std::string> strays;
    for (const std::string& name : bmptest::list_dir(dir.path())) {
      if (name == output || name == "p.bmp") continue;
      strays.push_back(name);
      EXPECT_EQ(name.rfind("." + output + ".", 0), 0u) << name;
      EXPECT_EQ(name.size(), output.size() + 12) << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
      fs::remove(name);
    }
    EXPECT_LE(strays.size(), 1u);
    std::printf("killed run (%s): output %s, %zu stray temporary file(s)\n",
                ended == 0 ? "had finished" : "killed", now == earlier ? "earlier" : "complete new",
                strays.size());
  }
}

}  // namespace
