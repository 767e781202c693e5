#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpcheck/advice.h"
#include "bmpcheck/check.h"
#include "bmpcheck/entry.h"
#include "bmpcheck/examine.h"
#include "bmpcheck/report.h"
#include "bmpio/detail/decode.h"
#include "bmpio/probe.h"
#include "bmpio/source.h"
#include "bmpio/version.h"
#include "program_cases.h"
#include "samples.h"
#include "specplot/entry.h"
#include "swatchgrid/entry.h"
#include "wide_bmp.h"

namespace {

using bmpio::ProbeReason;
using bmptest::Bytes;
using bmptest::Header;

using Output = bmptest::CapturedRun;

// Runs bmpcheck in-process with argv = {"bmpcheck", args...}, capturing what
// it prints.
Output run_check(const std::vector<std::string>& args) {
  return bmptest::run_captured(bmpcheck::run_bmpcheck, "bmpcheck", args);
}

bmpcheck::FileReport examine_bytes(const bmptest::TempDir& dir, const Bytes& bytes) {
  const std::string path = (dir / "in.bmp").string();
  EXPECT_TRUE(bmptest::write_file(path, bytes));
  bmpcheck::FileReport r;
  bmpcheck::examine_file(path.c_str(), &r);
  return r;
}

// ---------------------------------------------------------------------------
// Refusals: one hand-built header per rule, and headers that break several,
// where the first rule in the probe's order is the one reported.

struct ReasonCase {
  const char* name;
  Bytes bytes;
  ProbeReason reason;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

Bytes with(Header h) { return bmptest::header_bytes(h); }
Header good8() { return bmptest::canonical_header(5, 3, 8); }
Header edit(Header h, void (*f)(Header&)) {
  f(h);
  return h;
}

std::vector<ReasonCase> reason_cases() {
  Bytes bad_signature = with(good8());
  bad_signature[0] = 0x89;
  bad_signature[1] = 'P';
  Bytes cut_header = with(good8());
  cut_header.resize(40);
  return {
      {"accepted", with(good8()), ProbeReason::kNone},
      {"empty", {}, ProbeReason::kTruncatedHeader},
      {"cut_at_40", cut_header, ProbeReason::kTruncatedHeader},
      {"png_signature", bad_signature, ProbeReason::kSignature},
      {"info_header_124", with(edit(good8(), [](Header& h) { h.header_size = 124; })),
       ProbeReason::kInfoHeaderSize},
      {"planes_2", with(edit(good8(), [](Header& h) { h.planes = 2; })), ProbeReason::kPlanes},
      {"bit_fields_32", with(edit(bmptest::canonical_header(4, 4, 32),
                                  [](Header& h) { h.compression = 3; })),
       ProbeReason::kLayout},
      {"rle8_with_4_bits", with(edit(bmptest::canonical_header(4, 4, 4),
                                     [](Header& h) { h.compression = 1; })),
       ProbeReason::kLayout},
      {"short_table", with(edit(good8(), [](Header& h) {
         h.colours_used = 255;
         h.offset = 1074;
       })),
       ProbeReason::kColoursUsed},
      {"colours_used_65536", with(edit(good8(), [](Header& h) { h.colours_used = 65536; })),
       ProbeReason::kColoursUsed},
      {"gap_before_pixels", with(edit(good8(), [](Header& h) { h.offset = 1082; })),
       ProbeReason::kPixelOffset},
      {"image_size_25", with(edit(good8(), [](Header& h) { h.image_size = 25; })),
       ProbeReason::kImageSize},
      {"file_size_slack", with(edit(good8(), [](Header& h) { h.file_size += 2; })),
       ProbeReason::kFileSize},
      {"top_down_with_sizes", with(edit(bmptest::canonical_header(4, -4, 24),
                                        [](Header& h) { h.image_size = 48; })),
       ProbeReason::kImageSize},
      {"rle8_file_size", with(edit(bmptest::canonical_header(4, 4, 8, 1, 100),
                                   [](Header& h) { h.file_size = 999; })),
       ProbeReason::kFileSize},
      // Several rules broken: the earliest check wins.
      {"planes_and_layout", with(edit(good8(), [](Header& h) {
         h.planes = 0;
         h.compression = 3;
       })),
       ProbeReason::kPlanes},
      {"layout_and_offset", with(edit(good8(), [](Header& h) {
         h.bit_count = 3;
         h.offset = 7;
       })),
       ProbeReason::kLayout},
      {"short_table_and_sizes", with(edit(good8(), [](Header& h) {
         h.colours_used = 16;
         h.offset = 118;
         h.file_size = 1;
       })),
       ProbeReason::kColoursUsed},
      {"info_header_and_planes", with(edit(good8(), [](Header& h) {
         h.header_size = 108;
         h.planes = 9;
       })),
       ProbeReason::kInfoHeaderSize},
  };
}

class Reasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(Reasons, ProbeAndCheckAgree) {
  const ReasonCase& c = GetParam();
  bmptest::TempDir dir;
  const bmpcheck::FileReport r = examine_bytes(dir, c.bytes);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.findings.reason, c.reason) << bmpio::probe_reason_code(r.findings.reason);

  std::int32_t height = 0, width = 0;
  std::uint32_t bits = 0;
  const int probed = bmpio::probe_bmp_file((dir / "in.bmp").c_str(), &height, &width, &bits);
  EXPECT_EQ(probed == 1, c.reason == ProbeReason::kNone);

  const Output o = run_check({"--json", (dir / "in.bmp").string()});
  EXPECT_EQ(o.status, c.reason == ProbeReason::kNone ? 0 : 1);
  const std::string code = bmpio::probe_reason_code(c.reason);
  EXPECT_NE(o.text.find(code.empty() ? "\"reason\": null"
                                     : "\"reason\": \"" + code + "\""),
            std::string::npos)
      << o.text;
}

INSTANTIATE_TEST_SUITE_P(Headers, Reasons, ::testing::ValuesIn(reason_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reasons, SentencesGiveTheValues) {
  bmptest::TempDir dir;
  struct Case {
    Header header;
    const char* text;
  };
  const Case cases[] = {
      {edit(good8(), [](Header& h) { h.header_size = 124; }), "124 bytes (BMP version 5"},
      {edit(good8(), [](Header& h) {
         h.colours_used = 16;
         h.offset = 118;
       }),
       "colours used is 16: a short colour table; 8-bit pixels need the full table of 256"},
      {edit(good8(), [](Header& h) { h.colours_used = 65536; }),
       "colours used is 65536, more than the 256 entries of the colour table of 8-bit pixels"},
      {edit(bmptest::canonical_header(4, 4, 24), [](Header& h) { h.colours_used = 2; }),
       "colours used is 2, but 24-bit pixels have no colour table"},
      {edit(bmptest::canonical_header(4, 4, 16), [](Header& h) { h.compression = 3; }),
       "16 bits with compression 3 (bit-field masks)"},
      {edit(good8(), [](Header& h) { h.offset = 1082; }),
       "starts at byte 1082, not at byte 1078"},
      {edit(good8(), [](Header& h) { h.file_size = 1104; }), "is 1104; this layout needs 0 or 1102"},
      // Top down with the true size of its rows: refused all the same, but
      // told that the field is right and only the wrapped value or 0 passes.
      {edit(bmptest::canonical_header(256, -64, 24), [](Header& h) { h.image_size = 49152; }),
       "needs 0 or 4294918144 (768 bytes a row x height -64, modulo 2^32); the rows are stored "
       "top down (height -64), and 49152 is the right size for them"},
      {edit(bmptest::canonical_header(256, -64, 24), [](Header& h) { h.image_size = 49151; }),
       "is 49151; this layout needs 0 or 4294918144 (768 bytes a row x height -64, modulo 2^32); "
       "the sizes of a top-down file"},
  };
  for (const Case& c : cases) {
    const bmpcheck::FileReport r = examine_bytes(dir, bmptest::header_bytes(c.header));
    EXPECT_NE(bmpcheck::detail_sentence(r).find(c.text), std::string::npos)
        << bmpcheck::detail_sentence(r);
  }
}

// ---------------------------------------------------------------------------
// Predictions against the programs themselves.

struct ProgramRun {
  int swatchgrid;  // as a process status
  int specplot;
  Bytes chart;     // the outputs, when written
  Bytes spectrum;
};

ProgramRun run_programs(const bmptest::TempDir& dir) {
  ProgramRun p{};
  p.swatchgrid = bmptest::run_program(swatchgrid::run_swatchgrid, {"in.bmp"}, "swatchgrid") & 0xFF;
  p.specplot = bmptest::run_program(specplot::run_specplot, {"in.bmp"}, "specplot");
  if (std::filesystem::exists(dir / "in Palette.bmp")) p.chart = bmptest::read_file(dir / "in Palette.bmp");
  if (std::filesystem::exists(dir / "in Frequency.bmp")) {
    p.spectrum = bmptest::read_file(dir / "in Frequency.bmp");
  }
  std::filesystem::remove(dir / "in Palette.bmp");
  std::filesystem::remove(dir / "in Frequency.bmp");
  return p;
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Checks every prediction that the programs' outputs can confirm.
void expect_predicted(const std::string& name, const Bytes& bytes) {
  SCOPED_TRACE(name);
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(dir / "in.bmp", bytes));
  bmpcheck::FileReport r;
  bmpcheck::examine_file("in.bmp", &r);
  const ProgramRun p = run_programs(dir);
  if (!bmpcheck::accepted(r)) {
    EXPECT_EQ(p.swatchgrid, 2);
    EXPECT_EQ(p.specplot, 2);
    return;
  }
  EXPECT_EQ(r.swatchgrid_status, p.swatchgrid);
  EXPECT_EQ(r.specplot_status, p.specplot);
  if (!p.chart.empty() && r.decoded) {
    // The chart's depth is the class; an exact palette lists the colours in
    // ascending key, black beyond them.
    const unsigned depth = p.chart[28];
    EXPECT_EQ(depth, r.palette_class == 24 ? 8u : r.palette_class);
    if (r.palette_class != 24) {
      const std::uint32_t entries = 1u << depth;
      ASSERT_LE(r.colours, entries);
      std::uint32_t previous = 0;
      for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = p.chart.data() + 54 + 4 * i;  // first byte most significant
        const std::uint32_t key = (std::uint32_t{e[0]} << 16) | (e[1] << 8) | e[2];
        if (i < r.colours) {
          if (i > 0) {
            EXPECT_GT(key, previous) << "entry " << i;
          }
          previous = key;
        } else {
          EXPECT_EQ(key, 0u) << "entry " << i << " beyond " << r.colours << " colours";
        }
      }
    }
  }
  if (!p.spectrum.empty()) {
    EXPECT_EQ(p.spectrum[28], r.grey == 1 ? 8 : 24);
    EXPECT_EQ(u32_at(p.spectrum, 18), r.sizes.padded_width);
    EXPECT_EQ(u32_at(p.spectrum, 22), r.sizes.padded_height);
  }
}

TEST(Predictions, EverySampleOfTheGenerator) {
  for (const auto& sample : bmptest::sample_set()) expect_predicted(sample.name, sample.bytes);
}

TEST(Predictions, EdgesOfTheSizeRules) {
  using bmptest::header_only;
  const std::pair<const char*, Bytes> cases[] = {
      {"width_0", header_only(0, 4, 24)},
      {"height_0", header_only(4, 0, 8)},
      {"top_down", header_only(4, -4, 24)},
      {"side_above_2p20", header_only((1 << 20) + 1, 1, 8)},
      {"side_of_2p20", header_only(1 << 20, 1, 1)},
      {"header_only_rle4", bmptest::make_rle_bmp(4, 7, 5, {})},
      {"cut_in_table", bmptest::cut(bmptest::make_bmp(8, 5, 3, std::vector<std::uint32_t>(15, 9),
                                                      bmptest::colourful_table(256, 3)),
                                    300)},
      {"cut_in_pixels", bmptest::cut(bmptest::make_bmp(4, 9, 4, std::vector<std::uint32_t>(36, 5),
                                                       bmptest::colourful_table(16, 4)),
                                     130)},
      {"rle_ends_early", bmptest::make_rle_bmp(8, 4, 3, {4, 1, 0, 3, 1, 2, 3})},
  };
  for (const auto& [name, bytes] : cases) expect_predicted(name, bytes);
}

TEST(Predictions, CanvasOfFourGibibytes) {
  // A canvas of 2^15 x 2^15 needs 4 x 2^30 bytes: specplot stops before any
  // request. swatchgrid would ask for 805 MB, so it is left out here.
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(dir / "in.bmp", bmptest::header_only(16385, 16384, 1)));
  bmpcheck::FileReport r;
  bmpcheck::examine_file("in.bmp", &r);
  EXPECT_FALSE(r.decoded);
  EXPECT_EQ(r.sizes.padded_width, 32768u);
  EXPECT_EQ(r.specplot_status, 3);
  EXPECT_EQ(r.specplot_status, bmptest::run_program(specplot::run_specplot, {"in.bmp"}));
}

TEST(Predictions, LargePicturesAreDescribedNotDecoded) {
  bmptest::TempDir dir;
  const bmpcheck::FileReport r = examine_bytes(dir, bmptest::header_only(30000, 30000, 24));
  EXPECT_TRUE(bmpcheck::accepted(r));
  EXPECT_FALSE(r.decoded);
  EXPECT_EQ(r.swatchgrid_status, 255);
  EXPECT_EQ(r.swatchgrid_bytes, 2700000000u);
  EXPECT_EQ(r.specplot_status, 3);  // its canvas of 32768 x 32768 needs 4 GiB
  const std::string json = bmpcheck::json_report("big.bmp", r);
  EXPECT_NE(json.find("\"colours\": null, \"grey\": null"), std::string::npos) << json;
}

TEST(Predictions, LongPathsGiveStatusOne) {
  bmptest::TempDir dir;
  dir.enter();
  const std::string path = std::string(250, 'n') + ".bmp";
  ASSERT_TRUE(bmptest::write_file(dir / path, bmptest::make_bmp(24, 1, 1, {7})));
  bmpcheck::FileReport r;
  bmpcheck::examine_file(path.c_str(), &r);
  EXPECT_EQ(r.swatchgrid_status, bmptest::run_program(swatchgrid::run_swatchgrid, {path}) & 0xFF);
  EXPECT_EQ(r.specplot_status, bmptest::run_program(specplot::run_specplot, {path}));
  EXPECT_EQ(r.swatchgrid_status, 1);
}

// An accepted header whose sizes stop both programs is readable, not
// accepted, in the text; JSON keeps "accepted": true for the header.
TEST(Predictions, ReadableButDrawnByNeither) {
  using bmptest::header_only;
  const std::pair<Bytes, const char*> cases[] = {
      {header_only(4, -4, 24),
       ": readable, but neither program draws it: the rows are stored top down (a negative "
       "height); 24-bit, uncompressed, 4 x -4, top-down\n"},
      {header_only(0, 4, 8),
       ": readable, but neither program draws it: a side is 0; 8-bit, uncompressed, 0 x 4, "
       "bottom-up\n"},
      // Each stops for its own rule: swatchgrid's buffer, specplot's side.
      {header_only((1 << 20) + 1, 1400, 24),
       ": readable, but neither program draws it: the picture needs a buffer of 4 GiB or more, "
       "and a side is above 2^20; 24-bit, uncompressed, 1048577 x 1400, bottom-up\n"},
      // swatchgrid still charts it: accepted.
      {header_only((1 << 20) + 1, 1, 8),
       ": accepted: 8-bit, uncompressed, 1048577 x 1, bottom-up\n"},
  };
  bmptest::TempDir dir;
  for (const auto& [bytes, line] : cases) {
    const bmpcheck::FileReport r = examine_bytes(dir, bytes);
    const std::string text = bmpcheck::human_report("in.bmp", r);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), std::string("in.bmp") + line);
    const std::string json = bmpcheck::json_report("in.bmp", r);
    EXPECT_NE(json.find("\"accepted\": true, \"reason\": null"), std::string::npos) << json;
  }
}

// ---------------------------------------------------------------------------
// Notes on the pixel data.

TEST(Notes, CutPixelDataAndRunLengthEnds) {
  bmptest::TempDir dir;
  // 24 bits, 3 x 5: 12-byte rows, 60 bytes of pixels; 10 are missing.
  Bytes cut24 = bmptest::make_bmp(24, 3, 5, std::vector<std::uint32_t>(15, 0x102030));
  cut24.resize(cut24.size() - 10);
  EXPECT_NE(bmpcheck::human_report("a.bmp", examine_bytes(dir, cut24))
                .find("the file ends 10 bytes before its pixel data does"),
            std::string::npos);

  struct Case {
    Bytes stream;
    bmpio::RleOutcome outcome;
  };
  const Case cases[] = {
      {{4, 1, 4, 2, 0, 1}, bmpio::RleOutcome::kEndOfBitmap},
      {{4, 1, 4, 2, 4, 3}, bmpio::RleOutcome::kFilled},  // no end of bitmap needed
      {{4, 1, 4, 2, 9, 3}, bmpio::RleOutcome::kOverrun},
      {{0, 2, 0, 9}, bmpio::RleOutcome::kOverrun},       // a delta beyond the last row
      {{4, 1}, bmpio::RleOutcome::kStreamEnded},
      {{0, 5, 1, 2}, bmpio::RleOutcome::kStreamEnded},   // absolute data cut short
  };
  for (const Case& c : cases) {
    const bmpcheck::FileReport r =
        examine_bytes(dir, bmptest::make_rle_bmp(8, 4, 3, c.stream));
    EXPECT_EQ(r.rle_outcome, c.outcome);
    // The decoders end the same stream the same way.
    const Bytes file = bmptest::make_rle_bmp(8, 4, 3, c.stream);
    bmpio::Source source = bmpio::source_of_bytes({file.data() + 1078, file.size() - 1078});
    auto work = std::make_unique<bmpio::detail::LoadWork>();
    std::uint8_t rgb[36];
    EXPECT_EQ(bmpio::detail::decode_rle8_rgb(source, *work, rgb, 3, 4), c.outcome);
  }
}

// ---------------------------------------------------------------------------
// The advice: which tools, with which paths.

TEST(Advice, ShellQuoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "''"},
      {"a b.bmp", "'a b.bmp'"},
      {"it's", R"('it'\''s')"},
      {"''", R"(''\'''\''')"},
      {"$(x) \"y\" `z`", "'$(x) \"y\" `z`'"},
  };
  for (const auto& [raw, quoted] : cases) EXPECT_EQ(bmpcheck::shell_quoted(raw), quoted) << raw;
}

std::vector<std::string> tools_of(const bmpcheck::AdviceSet& set) {
  std::vector<std::string> tools;
  for (const bmpcheck::Advice& a : set.advice) tools.push_back(bmpcheck::tool_code(a.tool));
  return tools;
}

// bmpfix comes first where the repair reads the file, and only there; the
// alpha it drops is a note on every conversion, in both forms.
TEST(Advice, BmpfixFirstForWhatTheRepairReads) {
  bmptest::TempDir dir;
  bmptest::WideBmp v5;
  v5.info_size = 124;
  v5.bit_count = 32;
  v5.compression = 3;
  v5.masks[0] = 0xFF0000;
  v5.masks[1] = 0xFF00;
  v5.masks[2] = 0xFF;
  v5.masks[3] = 0xFF000000;
  const Bytes alpha = bmptest::make_wide_bmp(v5, 2, 1, {0x80102030, 0xFF405060}, {});
  bmpcheck::FileReport r = examine_bytes(dir, alpha);
  const std::string path = (dir / "in.bmp").string();
  bmpcheck::AdviceSet set = bmpcheck::advice_for(path.c_str(), r);
  EXPECT_EQ(tools_of(set), (std::vector<std::string>{"bmpfix", "imagemagick", "pillow"}));
  ASSERT_FALSE(set.advice.empty());
  EXPECT_EQ(set.advice[0].argv,
            (std::vector<std::string>{"bmpfix", "--", path, (dir / "in Fixed.bmp").string()}));
  for (const bmpcheck::Advice& a : set.advice) EXPECT_NE(a.note.find("alpha"), std::string::npos);
  EXPECT_NE(bmpcheck::human_report(path.c_str(), r).find("      note: alpha"), std::string::npos);

  // Not a BMP: no repair, the other tools still.
  Bytes not_bmp(54, 0);
  not_bmp[0] = 'X';
  not_bmp[1] = 'M';
  r = examine_bytes(dir, not_bmp);
  set = bmpcheck::advice_for(path.c_str(), r);
  EXPECT_EQ(tools_of(set), (std::vector<std::string>{"imagemagick", "pillow"}));
}

// Standard input and a path too long for the output's name have no path to
// put in a command: the text says so, the JSON lists nothing.
TEST(Advice, NoCommandWithoutAPath) {
  Bytes top_down = bmptest::make_bmp(24, 2, 2, std::vector<std::uint32_t>(4, 0x102030));
  for (int i = 0; i < 4; ++i) top_down[22 + i] = static_cast<std::uint8_t>((-2u) >> (8 * i));
  bmpcheck::FileReport r;
  bmpcheck::examine_bytes(top_down, "-", &r);
  EXPECT_NE(bmpcheck::human_report("-", r).find("no command line can name this input"),
            std::string::npos);
  EXPECT_NE(bmpcheck::json_report("-", r).find("\"advice\": [], \"not_advised\": []"),
            std::string::npos);
  const std::string long_path = std::string(300, 'd') + ".bmp";
  bmpcheck::examine_bytes(top_down, long_path.c_str(), &r);
  EXPECT_TRUE(bmpcheck::advice_for(long_path.c_str(), r).no_path);
  EXPECT_TRUE(bmpcheck::advice_for(long_path.c_str(), r).advice.empty());
}

// ---------------------------------------------------------------------------
// bmpcheck accepts exactly what the probe accepts, over the fuzz seed corpus,
// the kept crashers and the sample set.

TEST(Property, AcceptsExactlyWhenTheProbeDoes) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {BMPIO_FUZZ_CORPUS, BMPIO_SOURCE_DIR "/fuzz/crashers"}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  if (files.size() < 10) GTEST_SKIP() << "no fuzz seed corpus built";
  bmptest::TempDir dir;
  for (const auto& sample : bmptest::sample_set()) {
    ASSERT_TRUE(bmptest::write_file(dir / sample.name, sample.bytes));
    files.push_back(dir / sample.name);
  }
  for (const auto& file : files) {
    bmpcheck::FileReport r;
    bmpcheck::examine_file(file.c_str(), &r);
    std::int32_t height = 0, width = 0;
    std::uint32_t bits = 0;
    EXPECT_EQ(bmpcheck::accepted(r), bmpio::probe_bmp_file(file.c_str(), &height, &width, &bits) == 1)
        << file;
  }
}

// ---------------------------------------------------------------------------
// The command line and the JSON text.

TEST(CommandLine, Statuses) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(dir / "good.bmp", bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4})));
  ASSERT_TRUE(bmptest::write_file(dir / "-dash.bmp", bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4})));
  ASSERT_TRUE(bmptest::write_file(dir / "bad.bmp", Bytes{0x89, 'P', 'N', 'G', '\r', '\n'}));
  EXPECT_EQ(run_check({}).status, 2);
  EXPECT_EQ(run_check({"--json"}).status, 2);
  EXPECT_EQ(run_check({"--bogus", "good.bmp"}).status, 2);
  EXPECT_EQ(run_check({"good.bmp"}).status, 0);
  EXPECT_EQ(run_check({"--", "-dash.bmp"}).status, 0);
  EXPECT_EQ(run_check({"good.bmp", "bad.bmp"}).status, 1);
  EXPECT_EQ(run_check({"good.bmp", "absent.bmp"}).status, 1);
  EXPECT_EQ(run_check({"."}).status, 1);

  const Output o = run_check({"--json", "good.bmp", "bad.bmp", "absent.bmp"});
  std::size_t lines = 0;
  for (char c : o.text) lines += c == '\n';
  EXPECT_EQ(lines, 3u);
  EXPECT_NE(o.text.find("\"reason\": \"signature\""), std::string::npos);
  EXPECT_NE(o.text.find("\"reason\": \"unreadable\""), std::string::npos);
  EXPECT_NE(o.text.find("\"swatchgrid\": 255, \"specplot\": 0, \"colours\": 4, \"grey\": false"),
            std::string::npos)
      << o.text;
}

// The library call is bmpcheck --json's line for the same path without its
// newline, from the path or from the file's bytes: accepted, refused,
// top-down, missing, and a name that needs escaping.
TEST(CommandLine, LibraryCallIsTheJsonLine) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(dir / "good.bmp", bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4})));
  ASSERT_TRUE(bmptest::write_file(dir / "bad.bmp", Bytes{0x89, 'P', 'N', 'G', '\r', '\n'}));
  Header top = bmptest::canonical_header(2, -2, 24);
  top.image_size = 0;
  top.file_size = 0;
  ASSERT_TRUE(bmptest::write_file(dir / "top.bmp", bmptest::build_bmp(top, {}, Bytes(16))));
  ASSERT_TRUE(bmptest::write_file(dir / "a\"b.bmp", bmptest::make_bmp(8, 1, 1, {0})));
  for (const std::string path : {"good.bmp", "bad.bmp", "top.bmp", "a\"b.bmp", "absent.bmp"}) {
    const std::string line = run_check({"--json", path}).text;
    EXPECT_EQ(bmpio::check(path.c_str()) + "\n", line);
    if (path != "absent.bmp") {
      const Bytes bytes = bmptest::read_file(dir / path);
      EXPECT_EQ(bmpio::check(std::span<const std::uint8_t>(bytes), path.c_str()) + "\n", line);
    }
  }
}

// --help, -h and --version answer on the report stream with status 0, before
// any file is read; they are options only before the first path and "--".
TEST(CommandLine, HelpAndVersion) {
  bmptest::TempDir dir;
  dir.enter();
  ASSERT_TRUE(bmptest::write_file(dir / "good.bmp", bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4})));
  const Output help = run_check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.rfind("usage: bmpcheck ", 0), 0u) << help.text;
  const Output h = run_check({"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.text, help.text);

  const Output version = run_check({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "bmpcheck " BMPIO_VERSION_STRING "\n");
  EXPECT_EQ(run_check({"--json", "--version", "absent.bmp"}).text, version.text);

  // After a path or "--" they are file names, here of missing files.
  EXPECT_EQ(run_check({"good.bmp", "--version"}).status, 1);
  EXPECT_EQ(run_check({"--", "-h"}).status, 1);
  EXPECT_EQ(run_check({"-V"}).status, 2);
  EXPECT_EQ(run_check({"--versions"}).status, 2);
}

// The lines for people print names byte for byte but for control
// characters, which could break a line or drive the terminal; JSON escapes
// them its own way.
TEST(CommandLine, PathsPrintedAsGivenButControls) {
  bmptest::TempDir dir;
  dir.enter();
  const std::string odd = "a\tb\"c\\\xC3\xA9\xFF.bmp";  // tab, quote, backslash, é, a stray byte
  ASSERT_TRUE(bmptest::write_file(dir / odd, bmptest::make_bmp(8, 1, 1, {0})));
  EXPECT_EQ(run_check({odd}).text.rfind("a\\x09b\"c\\\xC3\xA9\xFF.bmp: accepted", 0), 0u)
      << run_check({odd}).text;
  const Output o = run_check({"--json", odd});
  EXPECT_EQ(o.text.rfind("{\"path\": \"a\\u0009b\\\"c\\\\\xC3\xA9\xEF\xBF\xBD.bmp\", "
                         "\"path_hex\": \"6109622263" "5cc3a9ff2e626d70\"",
                         0),
            0u)
      << o.text;
  const std::string long_path(5000, 'x');
  EXPECT_EQ(run_check({long_path}).text.rfind(long_path + ": refused (unreadable)", 0), 0u);

  // A newline, an escape sequence and DEL, in the path and in the output
  // names of its note (the last '.' is in the folder name).
  const std::string folder = "n\nl.x";
  std::filesystem::create_directory(dir / folder);
  const std::string path = folder + "/e\x1B[31m\x7F";
  ASSERT_TRUE(bmptest::write_file(dir / path, bmptest::make_bmp(8, 1, 1, {0})));
  const std::string text = run_check({path}).text;
  EXPECT_EQ(text.rfind("n\\nl.x/e\\x1B[31m\\x7F: accepted", 0), 0u) << text;
  EXPECT_NE(text.find("the outputs are \"n\\nl Palette.bmp\" and \"n\\nl Frequency.bmp\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  const std::string json = run_check({"--json", path}).text;
  EXPECT_NE(json.find("{\"path\": \"n\\u000al.x/e\\u001b[31m\\u007f\""), std::string::npos) << json;
  EXPECT_NE(json.find("the outputs are \\\"n\\u000al Palette.bmp\\\""), std::string::npos) << json;
}

TEST(CommandLine, JsonStringsAreValidUtf8) {
  bool replaced = false;
  // Overlong, surrogate, beyond U+10FFFF, cut sequences: each byte replaced.
  EXPECT_EQ(bmpcheck::json_string("\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82", &replaced),
            "\"\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_TRUE(replaced);
  replaced = false;
  EXPECT_EQ(bmpcheck::json_string("\xF0\x9F\x8E\xA8 \x7F\n", &replaced),
            "\"\xF0\x9F\x8E\xA8 \\u007f\\u000a\"");
  EXPECT_FALSE(replaced);
}

// ---------------------------------------------------------------------------
// The built programs in a shell, as a user runs them.

// Runs command in sh; returns its exit status and what it printed.
Output shell(const std::string& command) {
  Output o{-1, {}};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) != 0;) o.text.append(chunk, n);
  const int status = ::pclose(pipe);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The folders of the three programs first on PATH, for a command line.
std::string programs_on_path() {
  std::string dirs;
  for (const char* program : {BMPCHECK_PATH, SWATCHGRID_PATH, SPECPLOT_PATH}) {
    dirs += quoted(std::filesystem::path(program).parent_path().string()) + ":";
  }
  return "PATH=" + dirs + "\"$PATH\" ";
}

// The chain -h shows, run on the sample, writes both outputs; the plain
// chain with && stops after swatchgrid, whose success is 255.
TEST(Shell, HelpShowsAChainThatWorks) {
  const std::string help = run_check({"-h"}).text;
  const std::size_t at = help.find("bmpcheck f &&");
  ASSERT_NE(at, std::string::npos) << help;
  const std::string chain = help.substr(at, help.find('\n', at) - at);
  // Every word "f" of the chain becomes the sample's path.
  auto on = [](const std::string& line, const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool word = line[i] == 'f' && (i == 0 || line[i - 1] == ' ') &&
                        (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == ';');
      out += word ? path : std::string(1, line[i]);
    }
    return out;
  };
  bmptest::TempDir dir;
  std::filesystem::copy_file(BMPIO_SOURCE_DIR "/docs/sample.bmp", dir / "sample.bmp");
  const std::string cd = "cd " + quoted(dir.path().string()) + " && " + programs_on_path();
  const Output works = shell(cd + "sh -c " + quoted(on(chain, "sample.bmp")) + " >/dev/null");
  EXPECT_EQ(works.status, 0) << chain;
  EXPECT_TRUE(std::filesystem::exists(dir / "sample Palette.bmp")) << chain;
  EXPECT_TRUE(std::filesystem::exists(dir / "sample Frequency.bmp")) << chain;

  std::filesystem::remove(dir / "sample Frequency.bmp");
  const Output stops = shell(
      cd + "sh -c " + quoted(on("bmpcheck f && swatchgrid f && specplot f", "sample.bmp")) +
      " >/dev/null");
  EXPECT_EQ(stops.status, swatchgrid::kExitCharted);
  EXPECT_FALSE(std::filesystem::exists(dir / "sample Frequency.bmp"));
}

// Restores a folder's mode when the test ends, so that it can be removed.
struct ModeGuard {
  std::filesystem::path folder;
  ~ModeGuard() {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
};

// In a folder the user running them cannot write, bmpcheck predicts status 4
// for both programs, and both end with it, writing nothing. Root may write
// anywhere, so as root the three run as an unprivileged user.
TEST(Shell, UnwritableFolderPredictsStatusFour) {
  bmptest::TempDir dir;
  const Bytes picture = bmptest::make_bmp(24, 3, 5, std::vector<std::uint32_t>(15, 0x102030));
  ASSERT_TRUE(bmptest::write_file(dir / "in.bmp", picture));
  namespace fs = std::filesystem;
  std::string as_user;
  const ModeGuard guard{dir.path()};
  if (::geteuid() == 0) {
    // Readable and searchable for others, writable only by its owner.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (shell(as_user + quoted(BMPCHECK_PATH) + " --version >/dev/null 2>&1").status != 0) {
      GTEST_SKIP() << "cannot run the programs as an unprivileged user";
    }
  } else {
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir.path().c_str(), W_OK) == 0) GTEST_SKIP() << "the folder is writable anyway";
  }
  const std::string cd = "cd " + quoted(dir.path().string()) + " && " + as_user;
  const Output json = shell(cd + quoted(BMPCHECK_PATH) + " --json in.bmp");
  EXPECT_EQ(json.status, bmpcheck::kStatusRefused);
  const Output text = shell(cd + quoted(BMPCHECK_PATH) + " in.bmp");
  EXPECT_NE(text.text.find("  swatchgrid: exit status 4 (the output's folder \".\" cannot be "
                           "written by this user)"),
            std::string::npos)
      << text.text;
  const int swatchgrid_status = shell(cd + quoted(SWATCHGRID_PATH) + " in.bmp").status;
  const int specplot_status = shell(cd + quoted(SPECPLOT_PATH) + " in.bmp").status;
  EXPECT_EQ(swatchgrid_status, swatchgrid::kStatusOutput);
  EXPECT_EQ(specplot_status, specplot::kStatusOutput);
  const std::string predicted = "\"swatchgrid\": " + std::to_string(swatchgrid_status) +
                                ", \"specplot\": " + std::to_string(specplot_status) + ",";
  EXPECT_NE(json.text.find(predicted), std::string::npos) << json.text;
  EXPECT_EQ(bmptest::list_dir(dir.path()), std::vector<std::string>{"in.bmp"});
}

// ---------------------------------------------------------------------------
// The conversions the advice names write files that are accepted. Each runs
// only where its tool is installed.

bool have(const char* command) { return std::system(command) == 0; }

void expect_conversions_accepted(const char* tool, const std::string& command_format) {
  bmptest::TempDir dir;
  int converted = 0;
  for (const auto& sample : bmptest::sample_set()) {
    const std::filesystem::path in = dir / sample.name;
    const std::filesystem::path out = dir / ("out-" + sample.name);
    ASSERT_TRUE(bmptest::write_file(in, sample.bytes));
    char command[2048];
    std::snprintf(command, sizeof command, command_format.c_str(), in.c_str(), out.c_str());
    // A tool may not read every layout (2-bit files, files whose size field
    // is 0); what it does write must be accepted.
    if (std::system(command) != 0 || !std::filesystem::exists(out)) continue;
    ++converted;
    bmpcheck::FileReport r;
    bmpcheck::examine_file(out.c_str(), &r);
    EXPECT_TRUE(bmpcheck::accepted(r)) << tool << " on " << sample.name << ": "
                                       << bmpcheck::detail_sentence(r);
  }
  EXPECT_GT(converted, 10) << tool;
}

TEST(Conversions, ImageMagickBmp3) {
  // Asked for its version, ImageMagick's convert names itself; anything else
  // called convert (a stand-in, another tool) does not count.
  if (!have("convert -version 2>/dev/null | grep -q '^Version: ImageMagick'"))
    GTEST_SKIP() << "ImageMagick not installed";
  expect_conversions_accepted("ImageMagick", "convert '%s' 'BMP3:%s' 2>/dev/null");
}

TEST(Conversions, PillowRgb) {
  const char* python = nullptr;
  for (const char* p : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(p) + " -c 'import PIL' >/dev/null 2>&1";
    if (have(probe.c_str())) {
      python = p;
      break;
    }
  }
  if (python == nullptr) GTEST_SKIP() << "Pillow not installed";
  expect_conversions_accepted(
      "Pillow", std::string(python) +
                    " -c 'import sys; from PIL import Image; "
                    "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2])' '%s' '%s' "
                    "2>/dev/null");
}

}  // namespace
