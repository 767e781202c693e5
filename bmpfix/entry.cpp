/*
 * Repairs one BMP file: it reads the input whole, has bmpio::repair judge and convert the bytes in
 * memory, and writes the result. run_bmpfix drives these steps and gathers what happened in an
 * Outcome, from which json_report or text_report makes the report. The output is written only
 * after the input is fully in memory, which is what lets OUT name the same file as IN. Each
 * failure sets a reason, a detail and an exit status together, so the report and the status agree.
 */
#include "bmpfix/entry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bmpcheck/report.h"
#include "bmpio/io.h"
#include "bmpio/memory.h"
#include "bmpio/naming.h"
#include "bmpio/repair.h"
#include "bmpio/version.h"
#include "bmpio/writer.h"

namespace bmpfix {
namespace {

constexpr const char* kUsage =
    "usage: bmpfix [-q | --json] [--] IN [OUT]\n"
    "       bmpfix --version | -h | --help\n"
    "Rewrites the BMP file IN in the layout swatchgrid and specplot read, as OUT\n"
    "(by default IN's name up to its last '.' and \" Fixed.bmp\"; OUT may be IN).\n"
    "Prints one line per change; a file both programs read is copied as it is.\n"
    "Exit status: 0 written, 1 usage error, 2 unreadable or not repairable,\n"
    "3 out of memory, 4 the output could not be written.\n";

// A file read whole into memory.
struct FileBytes {
  // The block may be larger than the file; only the first size bytes have been read into it.
  bmpio::Block<std::uint8_t> block;
  std::size_t size = 0;
};

// cannot_open also stands for a read that fails after the file was opened.
enum class ReadResult { ok, cannot_open, out_of_memory };

// Reads the file at path whole. A regular file's size is the first guess;
// anything longer (or a pipe) grows the block by doubling.
ReadResult read_whole(const char* path, FileBytes* file, int* error) {
  errno = 0;
  bmpio::FileHandle handle = bmpio::open_for_reading(path);
  if (!handle) {
    *error = errno;
    return ReadResult::cannot_open;
  }
  struct stat st {};
  std::uint64_t capacity = 1 << 16;
  if (fstat(fileno(handle.get()), &st) == 0 && S_ISREG(st.st_mode)) {
    // A file of 1000 bytes gets room for 1001: the first read returns 1000, less than was asked
    // for, and the loop ends without a second block. With exactly 1000 the block would be full and
    // would have to double just to find the end.
    capacity = static_cast<std::uint64_t>(st.st_size) + 1;  // one more byte sees the end
  }
  file->block = bmpio::request_block<std::uint8_t>(capacity);
  if (!file->block) return ReadResult::out_of_memory;
  for (;;) {
    file->size += std::fread(file->block.get() + file->size, 1, capacity - file->size, handle.get());
    // A short count means the end or an error, told apart after the loop; a full block means more
    // may follow. A pipe of 70000 bytes fills the first 65536, then ends inside a block of 131072.
    if (file->size < capacity) break;
    // Old and new block exist together during the copy, so growing needs three times the old
    // capacity for a moment.
    bmpio::Block<std::uint8_t> larger = bmpio::request_block<std::uint8_t>(2 * capacity);
    if (!larger) return ReadResult::out_of_memory;
    std::memcpy(larger.get(), file->block.get(), file->size);
    file->block = std::move(larger);
    capacity *= 2;
  }
  if (std::ferror(handle.get())) {
    *error = errno != 0 ? errno : EIO;
    return ReadResult::cannot_open;
  }
  return ReadResult::ok;
}

// The replacement flag is dropped, so unlike bmpcheck's report this one gives no hexadecimal copy
// of a path that is not valid UTF-8.
std::string quoted(const char* s) {
  bool replaced = false;
  return bmpcheck::json_string(s, &replaced);
}

// What one run found, for either form of report.
struct Outcome {
  // The pointers here are borrowed: they lead to argv, to run_bmpfix's name buffer and to its
  // RepairResult, so an Outcome must not outlive that call.
  const char* path = "";
  const char* output = "";
  bool written = false;
  const bmpio::RepairResult* result = nullptr;
  const char* reason = "";  // when nothing was written
  std::string detail;
};

std::string json_report(const Outcome& o) {
  std::string out = "{\"path\": " + quoted(o.path) + ", \"output\": " + quoted(o.output);
  const bmpio::RepairResult* r = o.result;
  const bool unchanged = r != nullptr && r->status == bmpio::RepairStatus::unchanged;
  out += std::string(", \"repaired\": ") + (o.written ? "true" : "false");
  out += std::string(", \"unchanged\": ") + (o.written && unchanged ? "true" : "false");
  out += ", \"changes\": [";
  // A repair may succeed and the write still fail; the changes are then left out, as no file holds
  // them.
  if (r != nullptr && o.written) {
    bool first = true;
    for (const bmpio::RepairChange& c : r->changes) {
      if (!first) out += ", ";
      first = false;
      out += std::string("{\"code\": \"") + bmpio::repair_code_name(c.code) +
             "\", \"text\": " + quoted(c.text.c_str()) + "}";
    }
  }
  out += "]";
  if (o.written) {
    out += ", \"reason\": null, \"detail\": null";
  } else {
    // The reason goes in without escaping, so it must be a plain code word; the detail can hold
    // system text and is quoted.
    out += std::string(", \"reason\": \"") + o.reason + "\", \"detail\": " + quoted(o.detail.c_str());
  }
  out += ", \"alpha_pixels\": " + std::to_string(r != nullptr ? r->alpha_pixels : 0);
  out += ", \"undefined_index_pixels\": " +
         std::to_string(r != nullptr ? r->undefined_index_pixels : 0);
  out += "}\n";
  return out;
}

std::string text_report(const Outcome& o) {
  std::string out;
  // Failures give no text here; the caller reports them on stderr. Once written is true, result is
  // set, so the lines below may follow the pointer.
  if (!o.written) return out;
  if (o.result->status == bmpio::RepairStatus::unchanged) {
    out += "nothing to repair\n";
  } else {
    for (const bmpio::RepairChange& c : o.result->changes) out += c.text + "\n";
  }
  out += std::string("written: ") + o.output + "\n";
  return out;
}

}  // namespace

// Options are taken in order and the help and version options return at once, so arguments after
// them are not checked. On leaving the loop, first is the index of IN.
int run_bmpfix(int argc, char** argv, std::FILE* out) {
  bool json = false;
  bool quiet = false;
  int first = 1;
  for (; first < argc; ++first) {
    const char* arg = argv[first];
    if (std::strcmp(arg, "--") == 0) {
      ++first;
      break;
    }
    // A lone "-" is a path, not an option; a path that starts with '-' and goes on must follow
    // "--".
    if (arg[0] != '-' || arg[1] == '\0') break;
    if (std::strcmp(arg, "--json") == 0) {
      json = true;
    } else if (std::strcmp(arg, "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, out);
      return kStatusWritten;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fprintf(out, "bmpfix %s\n", BMPIO_VERSION_STRING);
      return kStatusWritten;
    } else {
      std::fprintf(stderr, "bmpfix: unknown option %s\n%s", arg, kUsage);
      return kStatusUsage;
    }
  }
  const int paths = argc - first;
  if (paths < 1 || paths > 2 || (json && quiet)) {
    std::fputs(kUsage, stderr);
    return kStatusUsage;
  }
  Outcome o;
  o.path = argv[first];
  // The output's name is formed before the input is read, as the programs do.
  char name[bmpio::kOutputNameSize];
  if (paths == 2) {
    o.output = argv[first + 1];
  } else if (bmpio::make_output_name(o.path, kFixedSuffix, name)) {
    // The name stays in the local buffer, which has to last until the reports at the end have
    // printed it.
    o.output = name;
  } else {
    std::fprintf(stderr, "bmpfix: %s: the path is too long to form the output name\n", o.path);
    return kStatusUsage;
  }

  int status = kStatusWritten;
  FileBytes input;
  int error = 0;
  bmpio::RepairResult result;
  const ReadResult read = read_whole(o.path, &input, &error);
  if (read == ReadResult::cannot_open) {
    o.reason = "unreadable";
    o.detail = std::string("the file cannot be opened: ") + std::strerror(error);
    status = kStatusNotRepaired;
  } else if (read == ReadResult::out_of_memory) {
    o.reason = "memory";
    o.detail = "memory for the file ran out";
    status = kStatusMemory;
  } else {
    result = bmpio::repair({input.block.get(), input.size});
    o.result = &result;
    if (result.status == bmpio::RepairStatus::refused) {
      o.reason = result.reason;
      o.detail = result.detail;
      status = kStatusNotRepaired;
    } else if (result.status == bmpio::RepairStatus::out_of_memory) {
      o.reason = "memory";
      o.detail = "memory for the repaired file ran out";
      status = kStatusMemory;
    } else {
      // Cleared so that the detail names a system error only if one was recorded during the write.
      errno = 0;
      if (bmpio::write_bmp_bytes(o.output, result.bytes())) {
        o.written = true;
      } else {
        o.reason = "output";
        o.detail = std::string("the output file cannot be written") +
                   (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        status = kStatusOutput;
      }
    }
  }
  // The JSON object goes to out whatever the outcome. In the text form failures go to stderr, and
  // -q silences those too, leaving just the exit status.
  if (json) {
    const std::string text = json_report(o);
    std::fwrite(text.data(), 1, text.size(), out);
  } else if (!quiet) {
    const std::string text = text_report(o);
    std::fwrite(text.data(), 1, text.size(), out);
    // A failed write names the output path, since that is the file at fault; the other failures
    // name the input.
    if (status == kStatusOutput) {
      std::fprintf(stderr, "bmpfix: %s: %s\n", o.output, o.detail.c_str());
    } else if (!o.written) {
      std::fprintf(stderr, "bmpfix: %s: not repaired (%s): %s\n", o.path, o.reason,
                   o.detail.c_str());
    }
  }
  std::fflush(out);
  return status;
}

}  // namespace bmpfix
