#include "arch/task_group.h"

#include <memory>

namespace qz::arch::parallel_internal {

using TaskGroup = TbbParallelUtils::TaskGroup;

TaskGroup::TaskGroup(int max_concurrency, int max_parallel_tasks, bool own_arena)
    : max_parallel_tasks_(max_parallel_tasks), max_concurrency_(max_concurrency), own_arena_(own_arena) {
  if (own_arena_) {
    const int concurrency =
        max_concurrency < 0 ? static_cast<int>(oneapi::tbb::task_arena::automatic) : max_concurrency;
    // The calling thread runs in the arena too: it takes the slot kept for it,
    // so the arena asks the scheduler for one worker fewer than its concurrency.
    arena_ = std::make_unique<oneapi::tbb::task_arena>(concurrency, 1);
  }
  if (max_concurrency_ < 0) {
    max_concurrency_ = arena_ ? arena_->max_concurrency() : oneapi::tbb::this_task_arena::max_concurrency();
  }
  // An arena of concurrency 0 would run nothing: one worker at the least.
  if (max_concurrency_ < 1) max_concurrency_ = 1;
  if (max_parallel_tasks_ < 1) max_parallel_tasks_ = max_concurrency_.load();
  if (max_concurrency_ < max_parallel_tasks_) max_parallel_tasks_ = max_concurrency_.load();
}

TaskGroup::~TaskGroup() {
  tasks_.clear();
  // A run always waits for its workers, even when a task throws; nothing of
  // the group can be pending here.
}

void TaskGroup::ScheduleTask(std::function<void()> task) { tasks_.push_back(std::move(task)); }

void TaskGroup::SetOnTaskDone(std::function<bool(std::size_t)> on_task_done, int* stop_count) {
  on_task_done_ = std::move(on_task_done);
  stop_count_ = stop_count;
}

void TaskGroup::RunScheduledTasks() {
  struct Cleanup {
    TaskGroup& group;
    ~Cleanup() {
      group.tasks_.clear();
      group.on_task_done_ = nullptr;
      group.stop_count_ = nullptr;
    }
  } cleanup{*this};
  if (tasks_.empty()) return;
  next_task_ = 0;
  if (!on_task_done_) on_task_done_ = [](std::size_t) { return false; };
  if (arena_) {
    arena_->execute([this] { oneapi::tbb::this_task_arena::isolate([this] { Run(); }); });
  } else {
    oneapi::tbb::this_task_arena::isolate([this] { Run(); });
  }
}

void TaskGroup::Run() {
  const std::size_t count = tasks_.size();
  const std::unique_ptr<std::atomic<unsigned char>[]> done(new std::atomic<unsigned char>[count]);
  for (std::size_t i = 0; i < count; ++i) done[i].store(0, std::memory_order_relaxed);
  std::atomic<bool> stop{false};
  std::atomic<bool> committing{false};
  std::size_t next_to_commit = 0;  // only touched while holding `committing`
  if (stop_count_ != nullptr) *stop_count_ = -1;

  // Commits the finished tasks at the front, in order, until one is missing
  // or a callback stops the run. Runs with `committing` held.
  const auto commit = [&] {
    while (!stop.load()) {
      const std::size_t k = next_to_commit;
      if (k >= count || done[k].load() == 0) break;
      next_to_commit = k + 1;
      const bool stop_here = on_task_done_(k);
      if (stop_here && stop_count_ != nullptr) *stop_count_ = static_cast<int>(k + 1);
      stop.store(stop_here);
    }
  };

  const auto worker = [&] {
    for (;;) {
      const int claimed = next_task_.fetch_add(1);
      if (stop.load() || claimed < 0 || static_cast<std::size_t>(claimed) >= count) return;
      const std::size_t i = static_cast<std::size_t>(claimed);
      try {
        tasks_[i]();
      } catch (...) {
        stop.store(true);
        throw;
      }
      done[i].store(1);
      if (committing.exchange(true)) continue;  // another worker is committing
      commit();
      committing.store(false);
    }
  };

  for (int w = 0; w < max_parallel_tasks_.load(); ++w) group_.run(worker);
  group_.wait();
  // A task that finished while another worker was leaving the commit loop
  // has not been committed by anyone: every worker has ended now.
  commit();
}

int TbbParallelUtils::GetMaxConcurrency() { return oneapi::tbb::this_task_arena::max_concurrency(); }

}  // namespace qz::arch::parallel_internal
