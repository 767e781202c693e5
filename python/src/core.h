// What every part of bmpio._core shares: how a failure leaves for Python, and
// how arrays and buffers reach the library.
//
// Arrays cross in the form Python users expect (row 0 the top row, channels
// red, green, blue); the library works in file order (row 0 the bottom row of
// a bottom-up file) and blue, green, red. An array going in is passed as a
// view of its own memory, last row first (bmpio::PixelView), and the library
// applies its size rules to it.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bmpio/outcome.h"
#include "bmpio/pixel_view.h"
#include "bmpio/threads.h"

namespace bmpio_python {

// The interpreter lock released for the library's work, as
// pybind11::gil_scoped_release releases it, and safe at the interpreter's
// exit. A daemon thread that comes back while the interpreter is finalizing
// is ended by the interpreter from inside this destructor (a forced unwind
// of the thread); in a destructor that may not throw, as pybind11's is, that
// aborts the whole process. This one lets the unwind through, and a thread
// that sees the interpreter finalizing before it asks for the lock waits
// instead, holding nothing of the library's, until the process is gone.
class ReleasedGil {
 public:
  ReleasedGil() : state_(PyEval_SaveThread()) {}
  ~ReleasedGil() noexcept(false);
  ReleasedGil(const ReleasedGil&) = delete;
  ReleasedGil& operator=(const ReleasedGil&) = delete;

 private:
  PyThreadState* state_;
};

// The program whose rules a call follows gives the exit status of a failure:
// swatchgrid::exit_status or specplot::exit_status.
using ExitStatus = int (*)(const bmpio::Outcome&);

// A call that ended without a result, as the private exception _core.Failure
// carries it: what the library found (its status and, for cannot_open, the
// errno), its sentence, the reason code of a refusal ("" for none) and the
// exit status the program whose work the call does ends with for it.
struct Failure {
  bmpio::ImageStatus status;
  int exit_status;
  int os_error;
  std::string sentence;
  std::string reason;
};

// Raises the failure of an outcome: its sentence and the probe's reason code
// are the library's, its exit status the program's.
[[noreturn]] void fail(const bmpio::Outcome& outcome, ExitStatus program);
[[noreturn]] void fail(bmpio::ImageStatus status, ExitStatus program);

// Makes _core.Failure and the translation of Failure into it, once.
void add_failure(pybind11::module_& m);

// Any array-like as an array (as numpy.asarray makes it), checked to be
// uint8 of shape (H, W) or (H, W, 3) before anything is read. A colour array
// whose channels are not next to each other (Fortran order) is copied into C
// order, the one layout a view cannot express.
pybind11::array as_pixel_array(const pybind11::object& image);

// A side as the view's 32-bit side. No array has 2^32 or more rows or
// columns with memory behind them; a broadcast one may claim them, and a
// side of 2^32 - 1 in its place is refused for its size, as it is, by every
// call before a pixel is read.
std::uint32_t side_of(pybind11::ssize_t side);

// The pixels of an array from as_pixel_array as the library reads them: its
// rows from the last one up (file order), channels red, green, blue, or blue,
// green, red for an array whose channels run backwards in memory. Reads the
// array's memory, so it is valid while the array is.
bmpio::PixelView view_of(const pybind11::array& a);

// The bytes of a buffer, held for the duration of a call (a bytearray cannot
// be resized while it is held). The buffer must be contiguous.
class HeldBytes {
 public:
  explicit HeldBytes(const pybind11::object& buffer);
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes();

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// The threads of one call given workers=count (a positive count, worked out
// from scipy's meaning in bmpio/__init__.py), taken from the module's own
// pool while the lease lives. The pool is made on the first call that asks
// for more than one thread, and made anew, larger, for a call that asks for
// more than it holds (up to the larger of 64 and the machine's threads);
// calls already running keep the one they leased, which is freed by the
// last of them. Its threads wait idle between calls and serve every Python
// thread that calls at once. A child made by fork forgets its parent's pool,
// whose threads it does not have, and makes its own. Make leases with the
// interpreter lock released: one may wait for the pool to start or to join.
class ThreadLease {
 public:
  explicit ThreadLease(unsigned count);
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;

  const bmpio::Threads& threads() const { return threads_; }

 private:
  std::shared_ptr<bmpio::ThreadPool> pool_;
  bmpio::Threads threads_;
};

// work(threads) with the interpreter lock released and a lease of count
// threads (1: none) from the module's pool; what work returns. The lease ends
// before the lock is taken back.
template <typename Work>
auto on_threads(unsigned count, Work work) {
  const ReleasedGil released;
  const ThreadLease lease(count);
  return work(lease.threads());
}

// Adds _release_pool (frees the module's pool, for the interpreter's exit)
// and _pool_size (the threads it holds, 0 for none) to the module.
void add_thread_functions(pybind11::module_& m);

}  // namespace bmpio_python
