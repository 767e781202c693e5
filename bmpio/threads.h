// Threads for the spectrum and palette calls: how many a call may use, and a
// pool of them that a caller keeps across calls.
//
// A call given Threads{count} runs its work on up to count threads, the
// calling thread among them, and returns only when all of them are done.
// Without a pool it starts the others itself and joins them before it
// returns; with one, it borrows up to count - 1 of the pool's threads, which
// go back to waiting when it returns. Either way the result is bit for bit
// the result of one thread: the work is cut into parts that do not depend on
// the number of threads, and what parts add up is merged in a fixed order.
// A thread or working memory that cannot be had means fewer threads, never a
// failure or a different result.
//
// A ThreadPool may serve several calls at once (from different threads); its
// threads are shared among them. It must outlive every call that uses it.
#pragma once
#include <cstddef>
#include <memory>

#include "bmpio/export.h"

namespace bmpio {

struct ThreadPool;

// How many threads a call may use (0 counts as 1), and the pool to take them
// from (none: the call starts its own).
struct Threads {
  unsigned count = 1;
  ThreadPool* pool = nullptr;
};

// A pool of up to `size` waiting threads, or null when not even one could be
// started (or size is 0). The pool may hold fewer than asked for when the
// system refuses some; thread_pool_size says how many it has. Destroying it
// wakes its threads and joins them.
BMPIO_API ThreadPool* create_thread_pool(unsigned size);
// Joins the pool's threads, frees it and empties holder; an empty holder is
// left alone. No call may be using the pool.
BMPIO_API void destroy_thread_pool(ThreadPool*& holder);
// Threads the pool holds (0 for null).
BMPIO_API unsigned thread_pool_size(const ThreadPool* pool);

// The owner of a pool.
struct ThreadPoolDestroy {
  void operator()(ThreadPool* pool) const noexcept { destroy_thread_pool(pool); }
};
using ThreadPoolHandle = std::unique_ptr<ThreadPool, ThreadPoolDestroy>;

// create_thread_pool with its result owned: empty exactly when it returns null.
inline ThreadPoolHandle make_thread_pool(unsigned size) {
  return ThreadPoolHandle(create_thread_pool(size));
}

// The number of threads the hardware runs at once (at least 1): what the
// system reports as its hardware concurrency.
BMPIO_API unsigned hardware_threads();

// One piece of work cut into `parts` parts: run(context, part, slot) is called
// once for every part from 0 to parts - 1, in no fixed order and on several
// threads at once. slot (below the `slots` that run_parts was allowed) says
// which thread runs the part, so that each may have scratch of its own; two
// parts of one slot never run at once.
using PartFunction = void (*)(void* context, std::size_t part, unsigned slot);

// Runs every part of a piece of work on up to min(threads.count, slots) threads
// and returns when all parts are done (the calling thread is slot 0 and runs
// parts too). With no pool, and more than one thread allowed, the extra
// threads are started and joined within the call.
BMPIO_API void run_parts(const Threads& threads, unsigned slots, std::size_t parts,
                         PartFunction run, void* context);

// Threads{count, pool} made fit for a call that cuts its work into several
// pieces, each run with run_parts: with no pool and more than one thread, a
// pool of count - 1 threads owned for the call's duration, so that the call
// starts its threads once rather than once per piece.
struct CallThreads {
  ThreadPoolHandle owned;
  Threads threads;
};
BMPIO_API CallThreads call_threads(const Threads& threads);

// Convenience: run_parts over a callable f(part, slot).
template <typename F>
void run_parts(const Threads& threads, unsigned slots, std::size_t parts, F& f) {
  run_parts(
      threads, slots, parts,
      [](void* context, std::size_t part, unsigned slot) {
        (*static_cast<F*>(context))(part, slot);
      },
      &f);
}

// The number of threads a call given threads runs on (at least 1): count, or
// 1 + the pool's size when that is smaller.
BMPIO_API unsigned usable_threads(const Threads& threads);

}  // namespace bmpio
