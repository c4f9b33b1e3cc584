#include "arch/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qz::arch {
namespace {

using TaskGroup = parallel_internal::TbbParallelUtils::TaskGroup;
using parallel_internal::TbbParallelUtils;

TEST(TaskGroupTest, WorkerBoundFollowsConcurrencyAndParallelTasks) {
  const struct {
    int max_concurrency;
    int max_parallel_tasks;
    int workers;
  } cases[] = {{4, 0, 4}, {4, 8, 4}, {4, 2, 2}, {1, 0, 1}, {3, -1, 3}};
  for (const auto& c : cases) {
    const TaskGroup group(c.max_concurrency, c.max_parallel_tasks, true);
    EXPECT_EQ(group.GetMaxParallelTasks(), c.workers) << c.max_concurrency << "/" << c.max_parallel_tasks;
    EXPECT_EQ(group.GetMaxConcurrency(), c.max_concurrency);
  }
  const TaskGroup automatic(-1, 0, false);
  EXPECT_EQ(automatic.GetMaxConcurrency(), TbbParallelUtils::GetMaxConcurrency());
}

TEST(TaskGroupTest, EveryTaskRunsOnceAndAtMostTheBoundAtATime) {
  for (const bool own_arena : {true, false}) {
    TaskGroup group(3, 0, own_arena);
    std::vector<std::atomic<int>> runs(10);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    for (std::size_t i = 0; i < runs.size(); ++i) {
      group.ScheduleTask([&, i] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++runs[i];
        --running;
      });
    }
    group.RunScheduledTasks();
    for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
    EXPECT_LE(most.load(), 3);
    // The list is emptied: a second run has nothing to do.
    group.RunScheduledTasks();
    for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  }
}

TEST(TaskGroupTest, CallbacksRunInOrderAndOneCanStopTheRun) {
  TaskGroup group(4, 0, true);
  std::atomic<int> started{0};
  for (int i = 0; i < 40; ++i) {
    group.ScheduleTask([&, i] {
      ++started;
      // Later tasks take longer, so the stop comes while they are pending.
      std::this_thread::sleep_for(std::chrono::milliseconds(i < 4 ? 1 : 5));
    });
  }
  std::vector<std::size_t> committed;
  int stop_count = 0;
  group.SetOnTaskDone(
      [&](std::size_t index) {
        committed.push_back(index);
        return index == 3;
      },
      &stop_count);
  group.RunScheduledTasks();
  EXPECT_EQ(committed, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(stop_count, 4);
  EXPECT_LT(started.load(), 40);
}

TEST(TaskGroupTest, EveryFinishedTaskIsCommittedWhenNoneStops) {
  for (int round = 0; round < 20; ++round) {
    TaskGroup group(8, 0, true);
    for (int i = 0; i < 64; ++i) group.ScheduleTask([] {});
    std::vector<std::size_t> committed;
    int stop_count = 0;
    group.SetOnTaskDone(
        [&](std::size_t index) {
          committed.push_back(index);
          return false;
        },
        &stop_count);
    group.RunScheduledTasks();
    ASSERT_EQ(committed.size(), 64u) << round;
    for (std::size_t i = 0; i < committed.size(); ++i) EXPECT_EQ(committed[i], i);
    EXPECT_EQ(stop_count, -1);
  }
}

TEST(TaskGroupTest, ATasksExceptionIsRethrownAndTheGroupStaysUsable) {
  // One task at a time, so that "no further start" is observable exactly.
  TaskGroup group(2, 1, true);
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) {
    group.ScheduleTask([&, i] {
      ++ran;
      if (i == 1) throw std::runtime_error("task 1 failed");
    });
  }
  try {
    group.RunScheduledTasks();
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "task 1 failed");
  }
  EXPECT_EQ(ran.load(), 2);
  int later = 0;
  group.ScheduleTask([&] { ++later; });
  group.RunScheduledTasks();
  EXPECT_EQ(later, 1);
}

TEST(TaskGroupTest, AnEmptyTaskIsABadFunctionCall) {
  TaskGroup group(2, 0, false);
  group.ScheduleTask(std::function<void()>());
  EXPECT_THROW(group.RunScheduledTasks(), std::bad_function_call);
}

TEST(ParallelForTest, CoversTheRangeOnceSeriallyOrInParallel) {
  for (const bool parallel : {false, true}) {
    std::vector<std::atomic<int>> hits(1000);
    std::atomic<int> calls{0};
    TbbParallelUtils::ParallelFor(
        0, 1000,
        [&](int first, int last) {
          ++calls;
          for (int i = first; i < last; ++i) ++hits[i];
        },
        1, parallel);
    for (const auto& hit : hits) EXPECT_EQ(hit.load(), 1);
    if (!parallel) {
      EXPECT_EQ(calls.load(), 1);
    }
  }
  int empty_calls = 0;
  TbbParallelUtils::ParallelFor(5, 5, [&](int, int) { ++empty_calls; }, 1, false);
  TbbParallelUtils::ParallelFor(5, 5, [&](int, int) { ++empty_calls; }, 1, true);
  EXPECT_EQ(empty_calls, 0);
}

}  // namespace
}  // namespace qz::arch
