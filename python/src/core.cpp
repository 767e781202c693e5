#include "core.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "bmpio/probe.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace py = pybind11;

namespace bmpio_python {

using u8 = std::uint8_t;

void fail(const bmpio::Outcome& outcome, ExitStatus program) {
  throw Failure{outcome.status, program(outcome), outcome.os_error, bmpio::describe(outcome),
                bmpio::probe_reason_code(outcome.probe.reason)};
}

void fail(bmpio::ImageStatus status, ExitStatus program) {
  fail(bmpio::outcome_of(status), program);
}

void add_failure(py::module_& m) {
  // The exception type lives as long as the process: it is never freed, so
  // nothing touches it after the interpreter has finalised.
  static PyObject* failure = PyErr_NewException("bmpio._core.Failure", nullptr, nullptr);
  if (failure == nullptr) throw py::error_already_set();
  m.attr("Failure") = py::handle(failure);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
      // (status, exit status, errno, sentence, reason code).
      const py::tuple args = py::make_tuple(static_cast<int>(f.status), f.exit_status,
                                            f.os_error, f.sentence, f.reason);
      PyErr_SetObject(failure, args.ptr());
    }
  });
}

// ---------------------------------------------------------------------------
// Arrays to library views.

namespace {

std::string shape_text(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < a.ndim(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(a.shape(i));
  }
  if (a.ndim() == 1) text += ",";
  return text + ")";
}

}  // namespace

py::array as_pixel_array(const py::object& image) {
  py::array a = py::array::ensure(image);
  if (!a) throw py::error_already_set();
  if (!a.dtype().is(py::dtype::of<u8>())) {
    throw py::type_error("expected an array of uint8, got dtype " +
                         std::string(py::str(a.dtype())));
  }
  const bool grey = a.ndim() == 2;
  const bool colour = a.ndim() == 3 && a.shape(2) == 3;
  if (!grey && !colour) {
    throw py::value_error("expected an array of shape (H, W) or (H, W, 3), got shape " +
                          shape_text(a));
  }
  if (colour && a.strides(2) != 1 && a.strides(2) != -1) {
    return py::array_t<u8, py::array::c_style>::ensure(a);
  }
  return a;
}

std::uint32_t side_of(py::ssize_t side) {
  return side > py::ssize_t{UINT32_MAX} ? UINT32_MAX : static_cast<std::uint32_t>(side);
}

bmpio::PixelView view_of(const py::array& a) {
  bmpio::PixelView v;
  v.pixels = static_cast<const u8*>(a.data());
  v.height = side_of(a.shape(0));
  v.width = side_of(a.shape(1));
  v.row_stride = a.strides(0);
  v.pixel_stride = a.strides(1);
  v.order = bmpio::PixelOrder::grey;
  if (a.ndim() == 3) {
    v.order = bmpio::PixelOrder::rgb;
    if (a.strides(2) == -1) {
      // Red at the pixel's address, blue two bytes below it.
      v.order = bmpio::PixelOrder::bgr;
      v.pixels -= 2;
    }
  }
  // An empty array has no last row to start from.
  if (v.height == 0 || v.width == 0) return v;
  return bmpio::rows_reversed(v);
}

// ---------------------------------------------------------------------------
// Buffers.

HeldBytes::HeldBytes(const py::object& buffer) {
  if (PyObject_GetBuffer(buffer.ptr(), &view_, PyBUF_SIMPLE) != 0) {
    throw py::error_already_set();
  }
}

HeldBytes::~HeldBytes() { PyBuffer_Release(&view_); }

// ---------------------------------------------------------------------------
// The module's pool.

namespace {

// The pool calls lease from, and the most threads it was made for. Never
// destroyed: the interpreter's exit frees the pool through _release_pool,
// while threads may still run; the slot itself outlives them all.
struct PoolSlot {
  std::mutex mutex;
  std::shared_ptr<bmpio::ThreadPool> pool;
  unsigned size = 0;  // the pool's threads as asked for (it may hold fewer)
};

PoolSlot* slot_storage() {
  alignas(PoolSlot) static unsigned char bytes[sizeof(PoolSlot)];
  return reinterpret_cast<PoolSlot*>(bytes);
}

#if !defined(_WIN32)
// In a child made by fork, the parent's pool has no threads and its lock
// may have been held by a thread that is not there either: both are left
// behind unfreed, and the child starts with an empty slot.
void forget_pool_in_child() { new (slot_storage()) PoolSlot(); }
#endif

PoolSlot& pool_slot() {
  static PoolSlot* const slot = [] {
    PoolSlot* made = new (slot_storage()) PoolSlot();
#if !defined(_WIN32)
    pthread_atfork(nullptr, nullptr, forget_pool_in_child);
#endif
    return made;
  }();
  return *slot;
}

// The most threads the module's pool holds besides the caller's.
unsigned pool_limit() { return std::max(64u, bmpio::hardware_threads()) - 1; }

}  // namespace

ReleasedGil::~ReleasedGil() noexcept(false) {
#if PY_VERSION_HEX >= 0x030D0000
  const auto finalizing = [] { return Py_IsFinalizing() != 0; };
#else
  const auto finalizing = [] { return _Py_IsFinalizing() != 0; };
#endif
  while (finalizing()) pause();
  PyEval_RestoreThread(state_);
}

ThreadLease::ThreadLease(unsigned count) : threads_{std::max(count, 1u), nullptr} {
  if (threads_.count == 1) return;
  const unsigned wanted = std::min(threads_.count - 1, pool_limit());
  PoolSlot& slot = pool_slot();
  std::shared_ptr<bmpio::ThreadPool> replaced;  // freed after the lock, when last
  {
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.pool || slot.size < wanted) {
      std::shared_ptr<bmpio::ThreadPool> made(bmpio::create_thread_pool(wanted),
                                              [](bmpio::ThreadPool* p) {
                                                bmpio::destroy_thread_pool(p);
                                              });
      if (made) {
        replaced = std::exchange(slot.pool, std::move(made));
        slot.size = wanted;
      }
    }
    pool_ = slot.pool;
  }
  // No pool at all: the call starts and joins its own threads.
  threads_.pool = pool_.get();
}

void add_thread_functions(py::module_& m) {
  m.def("_release_pool", [] {
    std::shared_ptr<bmpio::ThreadPool> released;
    {
      PoolSlot& slot = pool_slot();
      const std::lock_guard<std::mutex> lock(slot.mutex);
      released = std::move(slot.pool);
      slot.size = 0;
    }
    const ReleasedGil unlocked;
    released.reset();
  }, "Frees the module's pool once no call uses it (a later call makes a new one).");
  m.def("_pool_size", [] {
    PoolSlot& slot = pool_slot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    return bmpio::thread_pool_size(slot.pool.get());
  }, "The threads the module's pool holds (0: none).");
}

}  // namespace bmpio_python
