#pragma once
// The forms in which the engine uses the task scheduler: a task group that
// runs a list of scheduled tasks on a bounded number of workers, a parallel
// loop over an index range, and the concurrency query.

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace qz::arch::parallel_internal {

struct TbbParallelUtils {
  class TaskGroup {
   public:
    // max_concurrency: the concurrency of the arena used, negative for the
    // scheduler's choice. max_parallel_tasks: the workers a run starts, at
    // most max_concurrency; less than 1 means max_concurrency. own_arena: the
    // group runs in an arena of its own (no slot reserved for the calling
    // thread), keeping its concurrency apart from the caller's arena.
    TaskGroup(int max_concurrency, int max_parallel_tasks, bool own_arena);
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void ScheduleTask(std::function<void()> task);
    // Called once per finished task, one call at a time and in task order;
    // returning true stops the start of further tasks. `stop_count` (may be
    // null, caller-owned) receives the number of tasks whose callbacks ran
    // when a callback stopped the run, and -1 otherwise. Both hold for the
    // next run only.
    void SetOnTaskDone(std::function<bool(std::size_t)> on_task_done, int* stop_count);
    // Runs every scheduled task and returns when all have finished. A task's
    // exception stops the start of further tasks and is rethrown here once
    // the running ones have finished. The task list is emptied either way.
    void RunScheduledTasks();

    int GetMaxParallelTasks() const { return max_parallel_tasks_.load(); }
    int GetMaxConcurrency() const { return max_concurrency_.load(); }

   private:
    void Run();

    std::unique_ptr<oneapi::tbb::task_arena> arena_;
    oneapi::tbb::task_group group_;
    std::vector<std::function<void()>> tasks_;
    std::function<bool(std::size_t)> on_task_done_;
    int* stop_count_ = nullptr;
    std::atomic<int> max_parallel_tasks_;
    std::atomic<int> max_concurrency_;
    std::atomic<int> next_task_{0};
    bool own_arena_;
  };

  // body(first, last) over [begin, end): once on the calling thread when
  // `parallel` is false (not at all for an empty range); otherwise over
  // subranges of at least grain_size elements in an isolated region of the
  // current arena.
  template <typename Index, typename Body>
  static void ParallelFor(const Index& begin, const Index& end, const Body& body, int grain_size, bool parallel) {
    if (!parallel) {
      if (begin < end) body(begin, end);
      return;
    }
    const std::size_t grain = grain_size > 0 ? static_cast<std::size_t>(grain_size) : 1;
    oneapi::tbb::this_task_arena::isolate([&] {
      oneapi::tbb::parallel_for(
          oneapi::tbb::blocked_range<Index>(begin, end, grain),
          [&](const oneapi::tbb::blocked_range<Index>& range) { body(range.begin(), range.end()); },
          oneapi::tbb::auto_partitioner());
    });
  }

  // The maximum concurrency of the current task arena.
  static int GetMaxConcurrency();
};

}  // namespace qz::arch::parallel_internal
