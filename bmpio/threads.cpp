// The thread pool behind Threads: waiting threads that take parts of the
// pieces of work their callers post.
//
// A piece of work (a Job) lives on its caller's stack. The caller posts it,
// runs parts itself as slot 0 and, when no part is left to claim, withdraws
// it and waits until the pool threads that joined it have finished theirs.
// Parts are claimed one at a time from a shared counter, so it does not
// matter to the result which thread runs which part. The pool's threads are
// started with pthread_create, whose failure is an error code rather than an
// exception: a thread that cannot be started leaves the pool smaller.
#include "bmpio/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>

#if __has_include(<pthread.h>)
#include <pthread.h>
#define BMPIO_PTHREADS 1
#else
#define BMPIO_PTHREADS 0
#endif

namespace bmpio {

namespace {

// Stack of each pool thread: the parts keep their scratch on the heap and
// need a few tens of KiB at most.
constexpr std::size_t kPoolStackBytes = std::size_t{512} << 10;

struct Job {
  PartFunction run = nullptr;
  void* context = nullptr;
  std::size_t parts = 0;
  std::atomic<std::size_t> next{0};  // the next part to claim
  // Guarded by the pool's mutex:
  unsigned helpers_wanted = 0;  // pool threads that may still join
  unsigned next_slot = 1;
  unsigned helpers_running = 0;
  Job* later = nullptr;  // the next posted job
};

// Runs parts of job until none is left to claim.
void drain(Job& job, unsigned slot) {
  for (;;) {
    const std::size_t part = job.next.fetch_add(1, std::memory_order_relaxed);
    if (part >= job.parts) return;
    job.run(job.context, part, slot);
  }
}

}  // namespace

struct ThreadPool {
  std::mutex mutex;
  std::condition_variable posted;    // a job was posted, or the pool stops
  std::condition_variable finished;  // a helper left a job
  Job* jobs = nullptr;               // posted jobs, newest first
  bool stopping = false;
  unsigned size = 0;
#if BMPIO_PTHREADS
  pthread_t* threads = nullptr;
#endif
};

namespace {

// A posted job that still wants a helper and has parts left, or null.
Job* open_job(ThreadPool& pool) {
  for (Job* job = pool.jobs; job != nullptr; job = job->later) {
    if (job->helpers_wanted != 0 && job->next.load(std::memory_order_relaxed) < job->parts) {
      return job;
    }
  }
  return nullptr;
}

void serve(ThreadPool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    if (Job* job = open_job(pool)) {
      --job->helpers_wanted;
      const unsigned slot = job->next_slot++;
      ++job->helpers_running;
      lock.unlock();
      drain(*job, slot);
      lock.lock();
      if (--job->helpers_running == 0) pool.finished.notify_all();
      continue;
    }
    if (pool.stopping) return;
    pool.posted.wait(lock);
  }
}

#if BMPIO_PTHREADS
void* serve_thread(void* pool) {
  serve(*static_cast<ThreadPool*>(pool));
  return nullptr;
}
#endif

void withdraw(ThreadPool& pool, Job& job) {
  for (Job** link = &pool.jobs; *link != nullptr; link = &(*link)->later) {
    if (*link == &job) {
      *link = job.later;
      return;
    }
  }
}

}  // namespace

ThreadPool* create_thread_pool(unsigned size) {
#if BMPIO_PTHREADS
  if (size == 0) return nullptr;
  ThreadPool* pool = new (std::nothrow) ThreadPool;
  if (pool == nullptr) return nullptr;
  pool->threads = new (std::nothrow) pthread_t[size];
  if (pool->threads == nullptr) {
    delete pool;
    return nullptr;
  }
  pthread_attr_t attr;
  const bool sized = pthread_attr_init(&attr) == 0;
  if (sized) pthread_attr_setstacksize(&attr, kPoolStackBytes);
  for (unsigned i = 0; i < size; ++i) {
    if (pthread_create(&pool->threads[i], sized ? &attr : nullptr, serve_thread, pool) != 0) {
      break;
    }
    ++pool->size;
  }
  if (sized) pthread_attr_destroy(&attr);
  if (pool->size == 0) {
    destroy_thread_pool(pool);
    return nullptr;
  }
  return pool;
#else
  (void)size;
  return nullptr;
#endif
}

void destroy_thread_pool(ThreadPool*& holder) {
  if (holder == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(holder->mutex);
    holder->stopping = true;
  }
  holder->posted.notify_all();
#if BMPIO_PTHREADS
  for (unsigned i = 0; i < holder->size; ++i) pthread_join(holder->threads[i], nullptr);
  delete[] holder->threads;
#endif
  delete holder;
  holder = nullptr;
}

unsigned thread_pool_size(const ThreadPool* pool) { return pool == nullptr ? 0 : pool->size; }

unsigned hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

unsigned usable_threads(const Threads& threads) {
  const unsigned count = threads.count == 0 ? 1 : threads.count;
  if (threads.pool == nullptr || count == 1) return count;
  const unsigned with_pool = 1 + threads.pool->size;
  return count < with_pool ? count : with_pool;
}

CallThreads call_threads(const Threads& threads) {
  CallThreads call;
  call.threads = threads;
  if (call.threads.count == 0) call.threads.count = 1;
  if (threads.pool == nullptr && call.threads.count > 1) {
    call.owned = make_thread_pool(call.threads.count - 1);
    call.threads.pool = call.owned.get();
    if (!call.owned) call.threads.count = 1;
  }
  return call;
}

void run_parts(const Threads& threads, unsigned slots, std::size_t parts, PartFunction run,
               void* context) {
  if (parts == 0) return;
  unsigned allowed = usable_threads(threads);
  if (slots < allowed) allowed = slots;
  if (allowed <= 1 || parts == 1) {
    for (std::size_t part = 0; part < parts; ++part) run(context, part, 0);
    return;
  }
  if (threads.pool == nullptr) {
    // Threads of this piece alone, joined before it returns: no more than
    // it has parts.
    Threads own = threads;
    own.count = parts < allowed ? static_cast<unsigned>(parts) : allowed;
    const CallThreads call = call_threads(own);
    if (call.threads.pool == nullptr) {
      for (std::size_t part = 0; part < parts; ++part) run(context, part, 0);
      return;
    }
    run_parts(call.threads, slots, parts, run, context);
    return;
  }
  ThreadPool& pool = *threads.pool;
  Job job;
  job.run = run;
  job.context = context;
  job.parts = parts;
  const std::size_t helpers = parts - 1 < allowed - 1 ? parts - 1 : allowed - 1;
  job.helpers_wanted = static_cast<unsigned>(helpers);
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    job.later = pool.jobs;
    pool.jobs = &job;
  }
  pool.posted.notify_all();
  drain(job, 0);
  std::unique_lock<std::mutex> lock(pool.mutex);
  withdraw(pool, job);
  pool.finished.wait(lock, [&] { return job.helpers_running == 0; });
}

}  // namespace bmpio
