// The one error part of every result: what each call found (status, the
// probe's verdict, the errno of a failed open), the sentence it is told in,
// and the exit status each program ends with for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmpcheck/check.h"
#include "bmpio/image.h"
#include "program_cases.h"
#include "specplot/entry.h"
#include "specplot/pipeline.h"
#include "swatchgrid/entry.h"
#include "swatchgrid/palette.h"

namespace {

using bmpio::ImageStatus;
using bmpio::Outcome;
using bmpio::ProbeReason;
using bmptest::Bytes;

constexpr ImageStatus kAllStatuses[] = {
    ImageStatus::ok,         ImageStatus::cannot_open,   ImageStatus::refused,
    ImageStatus::zero_side,  ImageStatus::top_down,      ImageStatus::side_too_long,
    ImageStatus::too_large,  ImageStatus::out_of_memory,
};

// An input: its bytes written as in.bmp, or no file at all (missing), or a folder.
enum class Kind { file, missing, folder };

struct Case {
  const char* name;
  Kind kind;
  Bytes bytes;
  ImageStatus status;  // of every load of it
  ProbeReason reason;  // the probe's verdict
  int os_error;        // of a failed open of its path
};

Bytes with_info_size(std::uint32_t size) {
  Bytes b = bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4});
  bmptest::patch_u32(b, 14, size);
  return b;
}

const Case kCases[] = {
    {"accepted", Kind::file, bmptest::make_bmp(24, 2, 2, {1, 2, 3, 4}), ImageStatus::ok,
     ProbeReason::kNone, 0},
    {"missing", Kind::missing, {}, ImageStatus::cannot_open, ProbeReason::kNone, ENOENT},
    {"folder", Kind::folder, {}, ImageStatus::cannot_open, ProbeReason::kNone, EISDIR},
    {"gif", Kind::file, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, ImageStatus::refused,
     ProbeReason::kSignature, 0},
    {"text", Kind::file, bmptest::text_file(), ImageStatus::refused,
     ProbeReason::kInfoHeaderSize, 0},
    {"cut_at_30", Kind::file, bmptest::cut(bmptest::header_only(2, 2, 24), 30),
     ImageStatus::refused, ProbeReason::kTruncatedHeader, 0},
    {"planes_2", Kind::file, bmptest::refused_header(), ImageStatus::refused, ProbeReason::kPlanes,
     0},
    {"info_124", Kind::file, with_info_size(124), ImageStatus::refused,
     ProbeReason::kInfoHeaderSize, 0},
    {"width_0", Kind::file, bmptest::header_only(0, 4, 24), ImageStatus::zero_side,
     ProbeReason::kNone, 0},
    {"top_down", Kind::file, bmptest::header_only(4, -4, 8), ImageStatus::top_down,
     ProbeReason::kNone, 0},
};

class Outcomes : public ::testing::TestWithParam<Case> {};

// bmpcheck's "detail" sentence as its JSON object holds it.
std::string json_detail(const std::string& json) {
  const std::string key = "\"detail\": \"";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return "(no detail)";
  std::string out;
  for (std::size_t i = at + key.size(); i < json.size() && json[i] != '"'; ++i) {
    if (json[i] == '\\') ++i;  // the sentences escape only '"' and '\\'
    out += json[i];
  }
  return out;
}

TEST_P(Outcomes, EveryCallCarriesWhatItFoundAndOneSentence) {
  const Case& c = GetParam();
  bmptest::TempDir dir;
  std::string path = (dir / "in.bmp").string();
  if (c.kind == Kind::file) {
    ASSERT_TRUE(bmptest::write_file(path, c.bytes));
  }
  if (c.kind == Kind::folder) path = dir.path().string();
  const bool refused_or_unopened =
      c.status == ImageStatus::refused || c.status == ImageStatus::cannot_open;

  // What each call gives, named for the failure message.
  std::vector<std::pair<std::string, Outcome>> outcomes;
  auto add = [&](const char* call, const Outcome& o) { outcomes.emplace_back(call, o); };
  const char* p = path.c_str();
  add("read_image colour", bmpio::read_image(p, bmpio::LoadAs::colour));
  add("read_image as_judged", bmpio::read_image(p, bmpio::LoadAs::as_judged));
  add("palette_of_file", swatchgrid::palette_of_file(p));
  add("spectrum_of_file", specplot::spectrum_of_file(p));
  bmpio::Input input;
  bmpio::BmpHeaderInfo info;
  if (refused_or_unopened) {  // the header steps stop where the loads stop
    add("open_input", bmpio::open_input(p, &input));
    add("probe_image_file", bmpio::probe_image_file(p, &info));
  }
  if (c.kind == Kind::file) {
    const std::span<const std::uint8_t> bytes(c.bytes.data(), c.bytes.size());
    add("read_image bytes", bmpio::read_image(bytes, bmpio::LoadAs::colour));
    add("palette_of_bytes", swatchgrid::palette_of_bytes(bytes));
    add("spectrum_of_bytes", specplot::spectrum_of_bytes(bytes));
    if (refused_or_unopened) add("probe_image", bmpio::probe_image(bytes, &info));
  }

  // bmpcheck's sentence for a file it refuses or cannot open is the outcome's.
  const std::string detail = json_detail(bmpio::check(p));
  for (const auto& [call, o] : outcomes) {
    SCOPED_TRACE(call);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.probe.reason, c.reason);
    const bool from_path = call.find("bytes") == std::string::npos && call != "probe_image";
    EXPECT_EQ(o.os_error, from_path ? c.os_error : 0);
    EXPECT_EQ(bmpio::describe(o), refused_or_unopened ? detail : bmpio::describe(c.status));
  }
  if (c.reason != ProbeReason::kNone) {
    // The fields the sentence quotes come with the verdict.
    const Outcome o = bmpio::read_image(p, bmpio::LoadAs::colour);
    // The probe stops after the signature (2 bytes) or the header size (18).
    const std::uint32_t read = c.reason == ProbeReason::kSignature         ? 2
                               : c.reason == ProbeReason::kInfoHeaderSize  ? 18
                               : c.reason == ProbeReason::kTruncatedHeader ? 30
                                                                           : 54;
    EXPECT_EQ(o.probe.header_bytes, read);
    EXPECT_EQ(o.probe.signature[0], c.bytes[0]);
    if (c.reason == ProbeReason::kPlanes) {
      EXPECT_EQ(o.probe.planes, 2u);
    }
    if (c.reason == ProbeReason::kInfoHeaderSize) {
      EXPECT_EQ(o.probe.info_size, bmpio::read_u32le(c.bytes.data() + 14));
    }
  }
}

TEST_P(Outcomes, EachProgramEndsWithItsExitStatusForTheOutcome) {
  const Case& c = GetParam();
  bmptest::TempDir dir;
  dir.enter();
  std::string path = "in.bmp";
  if (c.kind == Kind::file) {
    ASSERT_TRUE(bmptest::write_file(path, c.bytes));
  }
  if (c.kind == Kind::folder) path = ".";
  const int swatchgrid_run = bmptest::run_program(swatchgrid::run_swatchgrid, {path});
  const int specplot_run = bmptest::run_program(specplot::run_specplot, {path});
  // As the process reports them: swatchgrid's -1 is 255.
  EXPECT_EQ(swatchgrid_run & 0xFF,
            swatchgrid::exit_status(swatchgrid::palette_of_file(path.c_str())));
  EXPECT_EQ(specplot_run, specplot::exit_status(specplot::spectrum_of_file(path.c_str())));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Outcomes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatus, EachProgramsRuleForEveryStatus) {
  for (const ImageStatus s : kAllStatuses) {
    SCOPED_TRACE(bmpio::describe(s));
    const Outcome o = bmpio::outcome_of(s);
    const bool input = s == ImageStatus::cannot_open || s == ImageStatus::refused;
    EXPECT_EQ(swatchgrid::exit_status(o), s == ImageStatus::ok ? 255
                                          : input              ? swatchgrid::kStatusInput
                                                               : swatchgrid::kStatusSize);
    EXPECT_EQ(specplot::exit_status(o), s == ImageStatus::ok ? specplot::kStatusDone
                                        : input              ? specplot::kStatusInput
                                                             : specplot::kStatusSize);
  }
}

TEST(Describe, OneSentenceForEachStatus) {
  std::set<std::string> sentences;
  for (const ImageStatus s : kAllStatuses) sentences.insert(bmpio::describe(s));
  EXPECT_EQ(sentences.size(), std::size(kAllStatuses));
  // A refusal without the probe's verdict, as a result made by hand has it.
  EXPECT_EQ(bmpio::describe(bmpio::outcome_of(ImageStatus::refused)),
            "the header is not an accepted BMP layout");
  Outcome unopened = bmpio::outcome_of(ImageStatus::cannot_open);
  EXPECT_EQ(bmpio::describe(unopened), "the file cannot be opened");
  unopened.os_error = ENOENT;
  EXPECT_EQ(bmpio::describe(unopened), "the file cannot be opened: No such file or directory");
}

}  // namespace
