/*
 * Pins down how an output name is derived from an input path: the text before the last dot is kept
 * and a suffix is put after it. A call returns 1 when it has written the name, and 0 when it
 * refuses, in which case the buffer keeps its earlier content. Table cases cover the derivation,
 * separate tests cover the length limits, compile-time checks fix the argument types, and a last
 * test runs callers in parallel.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bmpio/naming.h"

namespace {

// The suffix is held as a pointer to an array of 16, which keeps the length in its type;
// dereferenced, it still binds to the array reference that make_output_name takes.
struct NameCase {
  std::string path;
  const char (*suffix)[16];
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the path for a parameter instead
// of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class OutputNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNames, Derived) {
  const NameCase& c = GetParam();
  char name[bmpio::kOutputNameSize];
  // A refusal must end the test here, because name is uninitialised until a call succeeds.
  ASSERT_EQ(bmpio::make_output_name(c.path.c_str(), *c.suffix, name), 1) << c.path;
  EXPECT_EQ(std::string(name), c.expected);
}

// The last dot counts wherever it stands, even in a folder name: "dir.x/photo" is cut to "dir".
// With no dot at all nothing is kept, so "photo" yields the suffix alone.
INSTANTIATE_TEST_SUITE_P(
    Examples, OutputNames,
    ::testing::Values(
        NameCase{"C:\\img\\photo.bmp", &bmpio::kPaletteSuffix, "C:\\img\\photo Palette.bmp"},
        NameCase{"scan.old.bmp", &bmpio::kFrequencySuffix, "scan.old Frequency.bmp"},
        NameCase{"a.bmp", &bmpio::kPaletteSuffix, "a Palette.bmp"},
        NameCase{".bmp", &bmpio::kPaletteSuffix, " Palette.bmp"},
        NameCase{"photo", &bmpio::kFrequencySuffix, " Frequency.bmp"},
        NameCase{"", &bmpio::kPaletteSuffix, " Palette.bmp"},
        NameCase{"dir.x\\photo", &bmpio::kPaletteSuffix, "dir Palette.bmp"},
        NameCase{"dir.x/photo", &bmpio::kFrequencySuffix, "dir Frequency.bmp"},
        NameCase{"./images/cat.bmp", &bmpio::kPaletteSuffix, "./images/cat Palette.bmp"},
        NameCase{"x.", &bmpio::kPaletteSuffix, "x Palette.bmp"},
        NameCase{"..", &bmpio::kPaletteSuffix, ". Palette.bmp"}));

TEST(OutputNameLimits, BaseOf244IsAcceptedAnd245Refused) {
  char name[bmpio::kOutputNameSize];
  const std::string base244(244, 'b');
  ASSERT_EQ(bmpio::make_output_name((base244 + ".bmp").c_str(), bmpio::kPaletteSuffix, name), 1);
  EXPECT_EQ(std::string(name), base244 + " Palette.bmp");

  const std::string base245(245, 'c');
  // This path has 249 characters, well within the path limit, so the length of the base alone
  // causes the refusal.
  EXPECT_EQ(bmpio::make_output_name((base245 + ".bmp").c_str(), bmpio::kPaletteSuffix, name), 0);
  EXPECT_EQ(std::string(name), base244 + " Palette.bmp") << "left unchanged";
}

TEST(OutputNameLimits, PathWithoutNulInFirst260BytesIsRefused) {
  char name[bmpio::kOutputNameSize];
  // 259 characters end within the limit; 260 do not.
  const std::string ok(259, 'p');
  // Without a dot the base is empty, so these 259 characters test only the path limit.
  EXPECT_EQ(bmpio::make_output_name(ok.c_str(), bmpio::kFrequencySuffix, name), 1);
  EXPECT_EQ(std::string(name), " Frequency.bmp");
  // Puts a known name in the buffer, against which the refused calls below are compared.
  ASSERT_EQ(bmpio::make_output_name("keep.bmp", bmpio::kPaletteSuffix, name), 1);
  for (std::size_t n : {260u, 261u, 4000u}) {
    const std::string path = std::string(n - 4, 'q') + ".bmp";
    EXPECT_EQ(bmpio::make_output_name(path.c_str(), bmpio::kPaletteSuffix, name), 0) << n;
    EXPECT_EQ(std::string(name), "keep Palette.bmp");
  }
  EXPECT_EQ(bmpio::make_output_name(nullptr, bmpio::kPaletteSuffix, name), 0);
  EXPECT_EQ(std::string(name), "keep Palette.bmp");
}

TEST(OutputNameLimits, DotBeyondThe260BytesIsNeverSeen) {
  // A '.' in the first 260 bytes of a long path does not make it acceptable.
  char name[bmpio::kOutputNameSize];
  // The base would be just "a", so only the total of 303 characters can cause the refusal.
  const std::string path = "a.b" + std::string(300, 'z');
  EXPECT_EQ(bmpio::make_output_name(path.c_str(), bmpio::kPaletteSuffix, name), 0);
}

// All 16 bytes of the suffix are copied, so nothing shorter binds to it; the
// name is written into a buffer of kOutputNameSize bytes and no other.
using NameBuffer = char (&)[bmpio::kOutputNameSize];
static_assert(std::is_invocable_v<decltype(bmpio::make_output_name), const char*,
                                  const char (&)[16], NameBuffer>);
// 13 is the size of a literal such as " Palette.bmp": 12 characters and the NUL.
static_assert(!std::is_invocable_v<decltype(bmpio::make_output_name), const char*,
                                   const char (&)[13], NameBuffer>);
static_assert(!std::is_invocable_v<decltype(bmpio::make_output_name), const char*, const char*,
                                   NameBuffer>);
static_assert(!std::is_invocable_v<decltype(bmpio::make_output_name), const char*,
                                   const char (&)[16], char (&)[260]>);

// The name lives in the caller's buffer: threads naming outputs at once each
// read back exactly their own, and a buffer no call was given is untouched.
TEST(OutputNameThreads, EachCallerOwnsItsName) {
  char main_name[bmpio::kOutputNameSize];
  ASSERT_EQ(bmpio::make_output_name("main.bmp", bmpio::kPaletteSuffix, main_name), 1);
  // Each thread counts its failures in its own element, so the threads need no lock.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &wrong] {
      const std::string base = "thread" + std::to_string(t);
      char name[bmpio::kOutputNameSize];
      for (int i = 0; i < 1000; ++i) {
        if (bmpio::make_output_name((base + ".bmp").c_str(), bmpio::kFrequencySuffix, name) != 1 ||
            std::string(name) != base + " Frequency.bmp") {
          ++wrong[t];
        }
      }
    });
  }
  // The joins must come before wrong is read, and before the vector destroys its threads.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  EXPECT_EQ(std::string(main_name), "main Palette.bmp");
}

}  // namespace
