// The page's way into the library: three functions, each taking a file's
// bytes and its name, for the page's Web Worker.
//
//   check(bytes, name)    bmpcheck --json's object for the file, as a string
//                         (empty for a name that is not a plain file name)
//   palette(bytes, name)  {status, name, bytes}: swatchgrid's exit status, the
//                         name of the chart it writes and the chart's bytes
//                         (empty unless status is 255)
//   spectrum(bytes, name) the same for specplot (bytes only for status 0)
//
// Each runs the program itself, in-process, on a copy of the bytes in the
// in-memory file system, in a folder of its own, under the file's own name,
// so that the output name, the statuses and the bytes are the ones the
// program gives on a disk. Every file is removed again before returning.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmpcheck/entry.h"
#include "bmpio/naming.h"
#include "specplot/entry.h"
#include "swatchgrid/entry.h"

namespace {

using emscripten::val;

// The folder the programs run in; the page's files never leave it.
constexpr const char* kFolder = "/run";

// The exit statuses both programs give when no output name fits the input
// path, and when they cannot read the input; palette and spectrum give the
// second for a name that cannot be a file in the folder.
constexpr int kUsageStatus = 1;
constexpr int kInputStatus = 2;

// The in-memory file system's own functions take and give JavaScript arrays,
// so a file's bytes never pass through the module's memory on their way in
// or out: only the program's run needs room there.
val file_system() { return val::module_property("FS"); }

val no_bytes() { return val::global("Uint8Array").new_(0); }

// A name the page can hand to a program: a single file-name component. Browsers
// never give a file a name with '/' in it; "." and ".." name folders.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The file at path as a new Uint8Array, which is then removed; an empty array
// when there is none.
val take_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return no_bytes();
  val bytes = file_system().call<val>("readFile", path);
  file_system().call<void>("unlink", path);
  return bytes;
}

// Puts the input file in place for one run in the folder and takes it away
// again; the programs see the name alone, as when started in its folder.
class InputFile {
 public:
  InputFile(const val& bytes, const std::string& name) : name_(name) {
    if (!plain_name(name)) return;
    mkdir(kFolder, 0700);
    if (chdir(kFolder) != 0) return;
    file_system().call<void>("writeFile", name, bytes);
    ready_ = true;
  }
  ~InputFile() {
    if (plain_name(name_)) std::remove(name_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool ready() const { return ready_; }
  char* path() { return name_.data(); }

 private:
  std::string name_;
  bool ready_ = false;
};

// {status, name, bytes} of one program run: the output is read back (and
// removed) whatever the status says, so that no file is ever left behind, but
// handed over only when the status says it was written.
template <typename Run>
val run_program(const val& bytes, const std::string& name, const char* program, Run run,
                int written) {
  val result = val::object();
  InputFile input(bytes, name);
  if (!input.ready()) {
    result.set("status", kInputStatus);
    result.set("name", std::string());
    result.set("bytes", no_bytes());
    return result;
  }
  char* argv[] = {const_cast<char*>(program), input.path(), nullptr};
  // As a process status: swatchgrid's -1 is the 255 its process ends with.
  const int status = run(2, argv) & 0xFF;
  // Past the usage status the run has formed its output name.
  const bool named = status != kUsageStatus;
  const std::string output = named ? bmpio::output_name() : std::string();
  val out = named ? take_file(output) : no_bytes();
  result.set("status", status);
  result.set("name", status == written ? output : std::string());
  result.set("bytes", status == written ? out : no_bytes());
  return result;
}

std::string check(const val& bytes, const std::string& name) {
  InputFile input(bytes, name);
  if (!input.ready()) return std::string();
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return std::string();
  char* argv[] = {const_cast<char*>("bmpcheck"), const_cast<char*>("--json"),
                  const_cast<char*>("--"), input.path(), nullptr};
  bmpcheck::run_bmpcheck(4, argv, out);
  std::fclose(out);
  std::string json(text, size);
  std::free(text);
  while (!json.empty() && json.back() == '\n') json.pop_back();
  return json;
}

val palette(const val& bytes, const std::string& name) {
  return run_program(bytes, name, "swatchgrid", swatchgrid::run_swatchgrid,
                     swatchgrid::kStatusCharted & 0xFF);
}

val spectrum(const val& bytes, const std::string& name) {
  return run_program(bytes, name, "specplot", specplot::run_specplot, specplot::kStatusDone);
}

}  // namespace

EMSCRIPTEN_BINDINGS(bmpio_web) {
  emscripten::function("check", &check);
  emscripten::function("palette", &palette);
  emscripten::function("spectrum", &spectrum);
}
