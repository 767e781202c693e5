// The bmpfix program: what it writes and prints, its exit statuses, and a
// file of each class repaired and then read by both programs.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "program_cases.h"
#include "bmpfix/entry.h"
#include "bmpio/image.h"
#include "samples.h"
#include "specplot/entry.h"
#include "swatchgrid/entry.h"
#include "wide_bmp.h"

namespace {

using bmptest::Bytes;
using bmptest::WideBmp;
using bmptest::wide_layout;
using Names = std::vector<std::string>;

using Output = bmptest::CapturedRun;

// Runs bmpfix in-process with argv = {"bmpfix", args...}, capturing what it
// prints on its output.
Output run_fix(const Names& args) {
  return bmptest::run_captured(bmpfix::run_bmpfix, "bmpfix", args);
}

// The generator starts from the same seed on each call, so equal arguments give equal pixels, and
// expected texts that count pixels depend on that seed. At 8 bits the indices stay within 0 to 11;
// at 1, 2 or 4 bits they span the full range, so a 4-bit picture can hold index 15. Deeper pixels
// are whole 32-bit words.
std::vector<std::uint32_t> values(std::uint32_t bits, std::uint32_t w, std::uint32_t h) {
  bmptest::Rng rng{7};
  std::vector<std::uint32_t> v(std::size_t{w} * h);
  for (auto& x : v) x = bits <= 8 ? rng.next() % (bits == 8 ? 12 : 1u << bits) : rng.next();
  return v;
}

// The default width of 21 leaves row padding at most depths: 24-bit rows hold 63 bytes and pad to
// 64, 8-bit rows hold 21 and pad to 24. Only 32-bit rows need none.
Bytes wide(WideBmp s, std::uint32_t w = 21, std::uint32_t h = 9) {
  // The generated table has the full size for the depth, 16 entries at 4 bits, even when the
  // layout's table_entries asks for fewer.
  const std::uint32_t entries = s.bit_count <= 8 ? 1u << s.bit_count : 1;
  return bmptest::make_wide_bmp(s, w, h, values(s.bit_count, w, h), bmptest::colourful_table(entries, 3));
}

// The name labels failures and is also the stem of the input and output files, so it must be
// unique and valid in a file name.
struct Class {
  const char* name;
  Bytes bytes;
};

// One file of each class of the repair.
std::vector<Class> classes() {
  // With 12 entries and 4-bit indices up to 15, pixels can point past the end of the table.
  WideBmp short_table = wide_layout(40, 4, 2);
  short_table.table_entries = short_table.colours_used = 12;
  // The BMP format allows top-down rows only for uncompressed pixels, so this combination is
  // itself something to repair.
  WideBmp top_down_rle = wide_layout(40, 8, 1);
  top_down_rle.top_down = true;
  WideBmp gap = wide_layout(124, 24);
  gap.gap = 17;
  gap.trailing = 300;
  // The format requires a plane count of 1.
  gap.planes = 0;
  WideBmp cut = wide_layout(108, 8);
  cut.cut = 50;
  WideBmp top_down = wide_layout(40, 1);
  top_down.top_down = true;
  return {
      {"v5_alpha", wide(wide_layout(124, 32, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF000000))},
      {"bit_fields_565", wide(wide_layout(40, 16, 3, 0xF800, 0x7E0, 0x1F))},
      {"os2_v1", wide(wide_layout(12, 8))},
      {"os2_v2", wide(wide_layout(64, 4))},
      {"short_table_rle4", wide(short_table)},
      {"top_down_rle8", wide(top_down_rle)},
      {"gap_trailing_fields", wide(gap)},
      {"cut_short", wide(cut)},
      {"top_down_1bit", wide(top_down)},
      {"accepted", bmptest::make_bmp(24, 21, 9, values(24, 21, 9))},
  };
}

TEST(Bmpfix, EveryClassIsReadByBothProgramsAfterwards) {
  bmptest::TempDir dir;
  dir.enter();
  for (const Class& c : classes()) {
    SCOPED_TRACE(c.name);
    const std::string in = std::string(c.name) + ".bmp";
    const std::string out = std::string(c.name) + " Fixed.bmp";
    ASSERT_TRUE(bmptest::write_file(in, c.bytes));
    const Output o = run_fix({in});
    // A failure here ends the whole test, since the checks below need the output file.
    ASSERT_EQ(o.status, bmpfix::kStatusWritten) << o.text;
    EXPECT_NE(o.text.find("written: " + out + "\n"), std::string::npos) << o.text;
    // A parent process sees just the low eight bits of an exit status, so -1 and 255 both match.
    // The expected result is 255 from swatchgrid but 0 from specplot.
    EXPECT_EQ(bmptest::run_program(swatchgrid::run_swatchgrid, {out}, "swatchgrid") & 0xFF, 255);
    EXPECT_EQ(bmptest::run_program(specplot::run_specplot, {out}, "specplot"), 0);
    // Repairing the output again copies it.
    const Output again = run_fix({"--json", out, "again.bmp"});
    EXPECT_NE(again.text.find("\"unchanged\": true"), std::string::npos) << again.text;
    // Equal bytes show that a repaired file is a fixed point of the repair.
    EXPECT_EQ(bmptest::read_file("again.bmp"), bmptest::read_file(out));
  }
}

TEST(Bmpfix, PrintsOneLinePerChangeOrNothingToRepair) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("photo.bmp", wide(wide_layout(124, 32, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF000000))));
  Output o = run_fix({"photo.bmp"});
  EXPECT_EQ(o.status, 0);
  // The count of 189 needs each random word to have a top byte other than 0xFF, which holds for
  // the fixed seed but not for any seed.
  EXPECT_EQ(o.text,
            "header: V5 (124 bytes) → 40 bytes\n"
            "bit-fields: masks 00FF0000/0000FF00/000000FF → 32-bit plain\n"
            "alpha dropped: 189 pixels were not opaque\n"  // all 21 x 9 of the random words
            "written: photo Fixed.bmp\n");
  o = run_fix({"photo Fixed.bmp"});
  EXPECT_EQ(o.text, "nothing to repair\nwritten: photo Fixed Fixed.bmp\n");
  // An explicit output name replaces the derived one, and neither it nor -q may alter the bytes
  // written.
  o = run_fix({"-q", "photo.bmp", "quiet.bmp"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text, "");
  EXPECT_TRUE(bmptest::read_file("quiet.bmp") == bmptest::read_file("photo Fixed.bmp"));
}

TEST(Bmpfix, JsonObjectForEachOutcome) {
  bmptest::TempDir dir;
  dir.enter();
  WideBmp s = wide_layout(40, 4);
  s.table_entries = s.colours_used = 12;
  // Four pixels are few enough that none of the seeded indices reaches 12, hence "0 pixels use
  // them"; another size or seed could change that text.
  ASSERT_TRUE(bmptest::write_file("t.bmp", wide(s, 4, 1)));
  Output o = run_fix({"--json", "t.bmp"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text,
            "{\"path\": \"t.bmp\", \"output\": \"t Fixed.bmp\", \"repaired\": true, "
            "\"unchanged\": false, \"changes\": [{\"code\": \"table\", \"text\": \"colour table: "
            "12 of 16 entries; 4 padded black, 0 pixels use them\"}], \"reason\": null, "
            "\"detail\": null, \"alpha_pixels\": 0, \"undefined_index_pixels\": 0}\n");

  // The quote in the name checks JSON escaping in both path and output.
  ASSERT_TRUE(bmptest::write_file("p\"ng.bmp", {0x89, 'P', 'N', 'G'}));
  o = run_fix({"--json", "p\"ng.bmp"});
  EXPECT_EQ(o.status, bmpfix::kStatusNotRepaired);
  EXPECT_EQ(o.text,
            "{\"path\": \"p\\\"ng.bmp\", \"output\": \"p\\\"ng Fixed.bmp\", \"repaired\": false, "
            "\"unchanged\": false, \"changes\": [], \"reason\": \"signature\", \"detail\": \"the "
            "file starts with 0x89 'P', not \\\"BM\\\": it is not a BMP file (it looks like a "
            "PNG file)\", \"alpha_pixels\": 0, \"undefined_index_pixels\": 0}\n");

  o = run_fix({"--json", "missing.bmp"});
  EXPECT_EQ(o.status, bmpfix::kStatusNotRepaired);
  // The match stops at the colon because the rest of the message is not pinned down here.
  EXPECT_NE(o.text.find("\"reason\": \"unreadable\", \"detail\": \"the file cannot be opened: "),
            std::string::npos)
      << o.text;
  // Nothing is created for a file not repaired.
  EXPECT_EQ(bmptest::list_dir(dir.path()), (Names{"p\"ng.bmp", "t Fixed.bmp", "t.bmp"}));
}

TEST(Bmpfix, UsageErrorsAndInformation) {
  EXPECT_EQ(run_fix({}).status, bmpfix::kStatusUsage);
  EXPECT_EQ(run_fix({"a", "b", "c"}).status, bmpfix::kStatusUsage);
  EXPECT_EQ(run_fix({"--frobnicate", "a"}).status, bmpfix::kStatusUsage);
  // Each of these options is accepted alone in other tests; together they are refused.
  EXPECT_EQ(run_fix({"-q", "--json", "a"}).status, bmpfix::kStatusUsage);
  // No such file is created, yet the 304-character name must give the usage status, not the one
  // for a file that cannot be opened.
  EXPECT_EQ(run_fix({std::string(300, 'x') + ".bmp"}).status, bmpfix::kStatusUsage);
  const Output v = run_fix({"--version"});
  EXPECT_EQ(v.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version number free.
  EXPECT_EQ(v.text.rfind("bmpfix ", 0), 0u);
  EXPECT_NE(run_fix({"-h"}).text.find("usage: bmpfix"), std::string::npos);
}

TEST(Bmpfix, OutputMayBeTheInputAndADashNameAfterTheMarker) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file("-in.bmp", wide(wide_layout(12, 8))));
  // Without the marker the leading dash would make the name look like an option.
  EXPECT_EQ(run_fix({"-q", "--", "-in.bmp", "-in.bmp"}).status, 0);
  bmpio::BmpHeaderInfo info;
  EXPECT_EQ(bmpio::probe_image_file("-in.bmp", &info), bmpio::ImageStatus::ok);
  // A single remaining name shows that writing over the input leaves no extra file behind.
  EXPECT_EQ(bmptest::list_dir(dir.path()), Names{"-in.bmp"});
}

// bmpfix IN OUT in a child whose files may not grow past limit bytes.
int fix_under_size_limit(rlim_t limit, const std::string& in, const std::string& out) {
  return bmptest::exit_under_size_limit(limit, [&] { return run_fix({"-q", in, out}).status; });
}

TEST(Bmpfix, AFailedWriteKeepsTheEarlierFile) {
  bmptest::TempDir dir;
  dir.enter();
  // The pixel data alone is 200 x 3 x 50 = 30000 bytes, well past the 4096-byte limit used below,
  // so the write fails partway.
  const Bytes input = wide(wide_layout(124, 24), 200, 50);
  ASSERT_TRUE(bmptest::write_file("in.bmp", input));
  // Input and output are the same file, so a write straight into it would destroy the picture.
  EXPECT_EQ(fix_under_size_limit(4096, "in.bmp", "in.bmp"), bmpfix::kStatusOutput);
  EXPECT_EQ(bmptest::read_file("in.bmp"), input);
  EXPECT_EQ(bmptest::list_dir(dir.path()), Names{"in.bmp"});

  std::filesystem::create_directory("folder");
  // A directory cannot be replaced by the output file; the JSON object must still be printed, with
  // the failure as its reason.
  const Output o = run_fix({"--json", "in.bmp", "folder"});
  EXPECT_EQ(o.status, bmpfix::kStatusOutput);
  EXPECT_NE(o.text.find("\"repaired\": false"), std::string::npos);
  EXPECT_NE(o.text.find("\"reason\": \"output\""), std::string::npos) << o.text;
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

}  // namespace
