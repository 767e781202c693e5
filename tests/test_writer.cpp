#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "program_cases.h"
#include "bmpio/detail/output_file.h"
#include "bmpio/io.h"
#include "bmpio/naming.h"
#include "bmpio/probe.h"
#include "bmpio/tables.h"
#include "bmpio/writer.h"

namespace {

using bmptest::Bytes;
namespace fs = std::filesystem;

// The name every test writes to, inside the entered TempDir.
const char* const kOutput = "out Palette.bmp";

// A palette whose entries differ in every byte, the fourth included.
Bytes distinct_palette() {
  Bytes p(1024);
  for (unsigned i = 0; i < 256; ++i) {
    p[4 * i] = static_cast<std::uint8_t>(i);
    p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    p[4 * i + 2] = static_cast<std::uint8_t>(i ^ 0x5A);
    p[4 * i + 3] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return p;
}

struct HeaderCase {
  const char* name;
  std::uint32_t width, height, depth;
  bool grey_ramp;
  std::uint32_t file_size, offset, image_size, colours_used;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WriterHeader : public ::testing::TestWithParam<HeaderCase> {};

// Every field of the header for the five uses, the colour table as stored,
// the file's length, and that our own probe accepts the file as written.
TEST_P(WriterHeader, FieldsTableAndProbe) {
  const HeaderCase& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  const Bytes palette = c.grey_ramp ? Bytes(bmpio::GreyRamp, bmpio::GreyRamp + 1024) : distinct_palette();
  const std::size_t bytes_per_pixel = c.depth == 24 ? 3 : 1;
  Bytes pixels(std::size_t{c.width} * c.height * bytes_per_pixel, 0x11);
  ASSERT_EQ(bmpio::write_bmp(kOutput, pixels.data(), c.width, c.height, c.depth, palette.data()), 1);

  const Bytes f = bmptest::read_file(kOutput);
  ASSERT_EQ(f.size(), c.file_size);
  const std::uint8_t* h = f.data();
  EXPECT_EQ(std::string(h, h + 2), "BM");
  EXPECT_EQ(bmpio::read_u32le(h + 2), c.file_size);
  EXPECT_EQ(std::string(h + 6, h + 10), "Zorv");
  EXPECT_EQ(bmpio::read_u32le(h + 10), c.offset);
  EXPECT_EQ(bmpio::read_u32le(h + 14), 40u);
  EXPECT_EQ(bmpio::read_u32le(h + 18), c.width);
  EXPECT_EQ(bmpio::read_u32le(h + 22), c.height);
  EXPECT_EQ(bmpio::read_u16le(h + 26), 1u);
  EXPECT_EQ(bmpio::read_u16le(h + 28), c.depth);
  EXPECT_EQ(bmpio::read_u32le(h + 30), 0u);
  EXPECT_EQ(bmpio::read_u32le(h + 34), c.image_size);
  EXPECT_EQ(bmpio::read_u32le(h + 38), 4000u);
  EXPECT_EQ(bmpio::read_u32le(h + 42), 4000u);
  EXPECT_EQ(bmpio::read_u32le(h + 46), c.colours_used);
  EXPECT_EQ(bmpio::read_u32le(h + 50), 0u);
  EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + c.offset),
            Bytes(palette.begin(), palette.begin() + 4 * c.colours_used));

  std::int32_t width = 0, height = 0;
  std::uint32_t bits = 0;
  ASSERT_EQ(bmpio::probe_bmp_file(kOutput, &height, &width, &bits), 1);
  EXPECT_EQ(width, static_cast<std::int32_t>(c.width));
  EXPECT_EQ(height, static_cast<std::int32_t>(c.height));
  EXPECT_EQ(bits, c.depth);

  // In memory: the size is known beforehand and the bytes are the file's; a
  // buffer one byte short is refused and left as it was.
  EXPECT_EQ(bmpio::bmp_file_size(c.width, c.height, c.depth), c.file_size);
  Bytes memory(c.file_size + 3, 0xA5);
  EXPECT_EQ(bmpio::encode_bmp(memory, pixels.data(), c.width, c.height, c.depth, palette.data()),
            c.file_size);
  EXPECT_EQ(Bytes(memory.begin(), memory.begin() + c.file_size), f);
  EXPECT_EQ(Bytes(memory.begin() + c.file_size, memory.end()), Bytes(3, 0xA5)) << "past the file";
  Bytes short_buffer(c.file_size - 1, 0xA5);
  EXPECT_EQ(bmpio::encode_bmp(short_buffer, pixels.data(), c.width, c.height, c.depth,
                              palette.data()), 0u);
  EXPECT_EQ(short_buffer, Bytes(c.file_size - 1, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(
    FiveUses, WriterHeader,
    ::testing::Values(
        HeaderCase{"chart_1bit", 256, 256, 1, false, 8254, 62, 8192, 2},
        HeaderCase{"chart_4bit", 256, 256, 4, false, 32886, 118, 32768, 16},
        HeaderCase{"chart_8bit", 256, 256, 8, false, 66614, 1078, 65536, 256},
        HeaderCase{"grey_2x2", 2, 2, 8, true, 1086, 1078, 8, 256},
        HeaderCase{"grey_1024x1", 1024, 1, 8, true, 2102, 1078, 1024, 256},
        HeaderCase{"rgb_1x1", 1, 1, 24, false, 58, 54, 4, 0},
        HeaderCase{"rgb_4x4", 4, 4, 24, false, 102, 54, 48, 0},
        HeaderCase{"rgb_2x8", 2, 8, 24, false, 118, 54, 64, 0},
        HeaderCase{"width_0_8bit", 0, 4, 8, true, 1078, 1078, 0, 256},
        HeaderCase{"width_0_24bit", 0, 4, 24, false, 54, 54, 0, 0},
        HeaderCase{"width_0_1bit", 0, 3, 1, false, 62, 62, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixel data of many widths and every depth against the test builder's
// own packing of the same indices: the left pixel in the high bits, partial
// last words, and zero padding up to the stride.
TEST(WriterRows, MatchReferencePackingAtEveryWidth) {
  bmptest::TempDir dir;
  dir.enter();
  const Bytes palette = distinct_palette();
  std::mt19937 rng(7);
  for (std::uint32_t depth : {1u, 4u, 8u, 24u}) {
    for (std::uint32_t width : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 31u, 32u, 33u, 63u, 64u, 65u}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + " width " + std::to_string(width));
      const std::uint32_t height = 3;
      std::vector<std::uint32_t> values(std::size_t{width} * height);
      Bytes source;
      for (auto& v : values) {
        const std::uint32_t r = rng();
        switch (depth) {
          case 1:
            v = r & 1;
            source.push_back(v ? 0xFF : 0x00);
            break;
          case 4:
            v = r & 15;
            source.push_back(static_cast<std::uint8_t>(v * 17));
            break;
          case 8:
            v = r & 255;
            source.push_back(static_cast<std::uint8_t>(v));
            break;
          default:
            v = r & 0xFFFFFF;  // 0xRRGGBB, stored blue, green, red
            source.insert(source.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v >> 16)});
            break;
        }
      }
      ASSERT_EQ(bmpio::write_bmp(kOutput, source.data(), width, height, depth, palette.data()), 1);
      const Bytes f = bmptest::read_file(kOutput);
      const std::size_t offset = 54 + 4 * bmptest::table_entries_for(depth);
      ASSERT_GE(f.size(), offset);
      EXPECT_EQ(Bytes(f.begin() + static_cast<std::ptrdiff_t>(offset), f.end()),
                bmptest::pack_pixels(depth, width, height, values));
      std::int32_t w = 0, h = 0;
      std::uint32_t bits = 0;
      ASSERT_EQ(bmpio::probe_bmp_file(kOutput, &h, &w, &bits), 1);
      EXPECT_EQ(w, static_cast<std::int32_t>(width));
      EXPECT_EQ(h, static_cast<std::int32_t>(height));
      EXPECT_EQ(bits, depth);
    }
  }
}

// Which bits of a source byte reach the file when it is not a clean chart
// byte: at depth 4 the high nibble of the left and the low nibble of the right
// byte; at depth 1 bit 7 - k of the k-th byte of a group of eight.
TEST(WriterRows, PackingTakesTheNamedBits) {
  bmptest::TempDir dir;
  dir.enter();
  const Bytes palette = distinct_palette();

  const Bytes nibbles = {0x00, 0x11, 0x12, 0x34, 0xAB};
  ASSERT_EQ(bmpio::write_bmp(kOutput, nibbles.data(), 5, 1, 4, palette.data()), 1);
  Bytes f = bmptest::read_file(kOutput);
  EXPECT_EQ(Bytes(f.begin() + 118, f.end()), (Bytes{0x01, 0x14, 0xA0, 0x00}));

  // Each source byte holds only the bit of its own position, then only the
  // others; a lone 0x7F in the remainder's bit-7 place gives nothing.
  const Bytes bits = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                      0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE,
                      0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                      0x7F};
  ASSERT_EQ(bmpio::write_bmp(kOutput, bits.data(), 25, 1, 1, palette.data()), 1);
  f = bmptest::read_file(kOutput);
  EXPECT_EQ(Bytes(f.begin() + 62, f.end()), (Bytes{0xFF, 0x00, 0xAA, 0x00}));
}

TEST(WriterFile, ReplacesAnExistingFile) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(kOutput, Bytes(5000, 0xEE)));
  const std::uint8_t pixel[3] = {1, 2, 3};
  ASSERT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, 24, nullptr), 1);
  const Bytes f = bmptest::read_file(kOutput);
  ASSERT_EQ(f.size(), 58u);
  EXPECT_EQ(Bytes(f.begin() + 54, f.end()), (Bytes{1, 2, 3, 0}));
}

// A directory at the output name stays as it was, and the temporary file
// written for it is removed again.
TEST(WriterFile, DirectoryAtTheOutputNameStays) {
  bmptest::TempDir dir;
  dir.enter();
  fs::create_directory(kOutput);
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, 24, nullptr), 0);
  EXPECT_TRUE(fs::is_directory(kOutput));
  EXPECT_EQ(bmptest::list_dir(dir.path()), std::vector<std::string>{kOutput});
  EXPECT_TRUE(bmptest::list_dir(kOutput).empty());
}

// A symbolic link or a FIFO at the output name is replaced by the new file:
// what the link points to is not written, and no run waits for a reader.
TEST(WriterFile, LinkOrFifoAtTheOutputNameIsReplaced) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "symlink");
    bmptest::TempDir dir;
    dir.enter();
      ASSERT_TRUE(bmptest::write_file("target", Bytes(10, 0xEE)));
    if (fifo) {
      ASSERT_EQ(::mkfifo(kOutput, 0666), 0);
    } else {
      fs::create_symlink("target", kOutput);
    }
    const std::uint8_t pixel[3] = {1, 2, 3};
    ASSERT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, 24, nullptr), 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kOutput)));
    EXPECT_EQ(bmptest::read_file(kOutput).size(), 58u);
    EXPECT_EQ(bmptest::read_file("target"), Bytes(10, 0xEE));
  }
}

// Runs write_bmp in a child process under a file-size limit of limit bytes
// (SIGXFSZ ignored, as the programs do) and returns its result, or -1 when
// the child did not exit normally.
int write_under_size_limit(rlim_t limit, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, std::uint32_t depth, const std::uint8_t* palette) {
  return bmptest::exit_under_size_limit(limit, [&] {
    return bmpio::write_bmp(kOutput, pixels, width, height, depth, palette);
  });
}

// A write that fails in the middle (the file-size limit) and one that fails
// only when the stream's buffer is flushed at the end (limit 0): both are
// reported, leave the earlier output as it was and no temporary file.
TEST(WriterFile, FailedWritesKeepTheEarlierOutput) {
  bmptest::TempDir dir;
  dir.enter();
  const Bytes earlier(777, 0x5C);
  ASSERT_TRUE(bmptest::write_file(kOutput, earlier));
  const Bytes chart(256 * 256, 0xFF);
  const Bytes palette = distinct_palette();
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(write_under_size_limit(32768, chart.data(), 256, 256, 8, palette.data()), 0);
  EXPECT_EQ(bmptest::read_file(kOutput), earlier);
  EXPECT_EQ(write_under_size_limit(0, pixel, 1, 1, 24, nullptr), 0);
  EXPECT_EQ(bmptest::read_file(kOutput), earlier);
  EXPECT_EQ(bmptest::list_dir(dir.path()), std::vector<std::string>{kOutput});
}

// The temporary file, unnamed or named, has the mode a plain create of the
// output would have given (0666 under the umask, the folder's default ACL),
// and so has the output after the rename.
TEST(WriterFile, TemporaryFileHasThePlainCreateMode) {
  bmptest::TempDir dir;
  dir.enter();
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    ::umask(mask);
    const int plain_fd = ::open("plain", O_CREAT | O_EXCL | O_WRONLY, 0666);
    ASSERT_GE(plain_fd, 0);
    struct stat plain {};
    ASSERT_EQ(::fstat(plain_fd, &plain), 0);
    ::close(plain_fd);
    ::unlink("plain");
    for (const auto kind : {bmpio::detail::TemporaryKind::unnamed_first, bmpio::detail::TemporaryKind::named}) {
      SCOPED_TRACE("umask " + std::to_string(mask) + (kind == bmpio::detail::TemporaryKind::named ? " named" : " unnamed"));
      bmpio::detail::OutputFile file;
      ASSERT_EQ(bmpio::detail::open_output_file(&file, "mode Palette.bmp", kind), 1);
      struct stat temporary {};
      ASSERT_EQ(::fstat(fileno(file.stream), &temporary), 0);
      EXPECT_EQ(temporary.st_mode & 07777, plain.st_mode & 07777);
      ASSERT_EQ(bmpio::detail::commit_output_file(&file), bmpio::detail::CommitResult::committed);
      struct stat output {};
      ASSERT_EQ(::stat("mode Palette.bmp", &output), 0);
      EXPECT_EQ(output.st_mode & 07777, plain.st_mode & 07777);
      ::unlink("mode Palette.bmp");
    }
  }
  ::umask(saved);
}

// While a file is written, the output name keeps what it held; a named
// temporary file is the only other entry, and an uncommitted one is removed.
TEST(WriterFile, UncommittedTemporaryFilesLeaveNothing) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("keep Palette.bmp", Bytes(3, 1)));
  for (const auto kind : {bmpio::detail::TemporaryKind::unnamed_first, bmpio::detail::TemporaryKind::named}) {
    {
      bmpio::detail::OutputFile file;
      ASSERT_EQ(bmpio::detail::open_output_file(&file, "keep Palette.bmp", kind), 1);
      ASSERT_EQ(std::fwrite("partial", 1, 7, file.stream), 7u);
      ASSERT_EQ(std::fflush(file.stream), 0);
      const auto names = bmptest::list_dir(dir.path());
      if (file.named) {
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], std::string(file.temporary_path));
      } else {
        EXPECT_EQ(names, std::vector<std::string>{"keep Palette.bmp"});
      }
    }
    EXPECT_EQ(bmptest::list_dir(dir.path()), std::vector<std::string>{"keep Palette.bmp"});
    EXPECT_EQ(bmptest::read_file("keep Palette.bmp"), Bytes(3, 1));
  }
}

// The temporary name: hidden, in the output's folder, marked as temporary,
// its last component within 255 bytes however long the output's is.
TEST(WriterFile, TemporaryNameSaysWhatItIs) {
  struct NameCase {
    std::string output, folder, component;
  };
  const std::string long_name(250, 'n');
  for (const NameCase& c : {NameCase{"a Palette.bmp", "", "a Palette.bmp"},
                            NameCase{"dir/sub/x Frequency.bmp", "dir/sub/", "x Frequency.bmp"},
                            NameCase{"/x Palette.bmp", "/", "x Palette.bmp"},
                            NameCase{"d/" + long_name + " Palette.bmp", "d/", long_name.substr(0, 243)}}) {
    char buffer[bmpio::detail::kTemporaryPathSize];
    ASSERT_EQ(bmpio::detail::make_temporary_path(buffer, c.output.c_str(), 0x123456789ull), 1);
    const std::string name(buffer);
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), c.folder.size() + 1 + c.component.size() + 11);
    EXPECT_EQ(name.substr(0, c.folder.size() + 1), c.folder + ".");
    EXPECT_EQ(name.substr(c.folder.size() + 1, c.component.size()), c.component);
    const std::string unique = name.substr(name.size() - 11);
    EXPECT_EQ(unique.front(), '.');
    EXPECT_EQ(unique.substr(7), ".tmp");
    EXPECT_TRUE(std::all_of(unique.begin() + 1, unique.begin() + 7, [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }));
    EXPECT_LE(name.size() - c.folder.size(), 255u);
  }
  char a[bmpio::detail::kTemporaryPathSize], b[bmpio::detail::kTemporaryPathSize];
  ASSERT_EQ(bmpio::detail::make_temporary_path(a, "x", 1), 1);
  ASSERT_EQ(bmpio::detail::make_temporary_path(b, "x", 2), 1);
  EXPECT_STRNE(a, b);
}

// Eight threads writing their own outputs at once, each with its own output
// name, give the bytes of one thread writing alone.
TEST(WriterFile, ThreadsWriteTheirOwnOutputs) {
  bmptest::TempDir dir;
  dir.enter();
  const Bytes palette = distinct_palette();
  constexpr unsigned kThreads = 8;
  std::vector<Bytes> charts(kThreads), expected(kThreads);
  for (unsigned t = 0; t < kThreads; ++t) {
    charts[t].resize(256 * 256);
    for (std::size_t i = 0; i < charts[t].size(); ++i) {
      charts[t][i] = static_cast<std::uint8_t>(((i * 2654435761u) >> (t + 3)) & 1 ? 0xFF : 0x00);
    }
    const std::string input = "t" + std::to_string(t) + ".bmp";
    char name[bmpio::kOutputNameSize];
    ASSERT_EQ(bmpio::make_output_name(input.c_str(), bmpio::kPaletteSuffix, name), 1);
    ASSERT_EQ(bmpio::write_bmp(name, charts[t].data(), 256, 256, t % 2 ? 1 : 4, palette.data()), 1);
    expected[t] = bmptest::read_file(name);
    fs::remove(name);
  }
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string input = "t" + std::to_string(t) + ".bmp";
      char name[bmpio::kOutputNameSize];
      if (bmpio::make_output_name(input.c_str(), bmpio::kPaletteSuffix, name) != 1) {
        ++failures[t];
        return;
      }
      for (int round = 0; round < 20; ++round) {
        if (bmpio::write_bmp(name, charts[t].data(), 256, 256, t % 2 ? 1 : 4, palette.data()) != 1 ||
            bmptest::read_file(name) != expected[t]) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

TEST(WriterFile, ReadOnlyFolderGetsNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  bmptest::TempDir dir;
  dir.enter();
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, 24, nullptr), 0);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_TRUE(bmptest::list_dir(dir.path()).empty());
}

TEST(WriterFile, UnsupportedDepthCreatesNothing) {
  bmptest::TempDir dir;
  dir.enter();
  const Bytes palette = distinct_palette();
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  Bytes memory(2000, 0xA5);
  for (std::uint32_t depth : {0u, 2u, 16u, 32u}) {
    EXPECT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, depth, palette.data()), 0) << depth;
    EXPECT_EQ(bmpio::bmp_file_size(1, 1, depth), 0u) << depth;
    EXPECT_EQ(bmpio::encode_bmp(memory, pixel, 1, 1, depth, palette.data()), 0u) << depth;
  }
  // An indexed depth needs a table, and a picture with pixels needs them.
  EXPECT_EQ(bmpio::write_bmp(kOutput, pixel, 1, 1, 8, nullptr), 0);
  EXPECT_EQ(bmpio::encode_bmp(memory, pixel, 1, 1, 8, nullptr), 0u);
  EXPECT_EQ(bmpio::write_bmp(kOutput, nullptr, 1, 1, 24, nullptr), 0);
  EXPECT_EQ(bmpio::encode_bmp(memory, nullptr, 1, 1, 24, nullptr), 0u);
  EXPECT_EQ(bmpio::write_bmp(nullptr, pixel, 1, 1, 24, nullptr), 0);
  EXPECT_EQ(memory, Bytes(2000, 0xA5));
  EXPECT_TRUE(bmptest::list_dir(dir.path()).empty());
}

}  // namespace
