#include "arch/process_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qz::arch {
namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(ProcessWatcherTest, TheFirstStartCountsAndResetStartsAgain) {
  ProcessWatcher watcher(ProcessWatcherSettings{40});
  // Never started: the time counts from the clock's epoch.
  EXPECT_TRUE(watcher.IsTimeExceeded());
  watcher.Start();
  EXPECT_FALSE(watcher.IsTimeExceeded());
  Sleep(60);
  watcher.Start();  // does not move the start
  EXPECT_TRUE(watcher.IsTimeExceeded());
  watcher.Reset();
  EXPECT_FALSE(watcher.IsTimeExceeded());
  Sleep(60);
  watcher.Start();  // the first start after the reset
  EXPECT_FALSE(watcher.IsTimeExceeded());
}

TEST(ProcessWatcherTest, NoLimitIsNeverExceeded) {
  ProcessWatcher watcher{ProcessWatcherSettings{}};
  EXPECT_FALSE(watcher.IsTimeExceeded());
  watcher.Start();
  EXPECT_FALSE(watcher.IsTimeExceeded());
}

}  // namespace
}  // namespace qz::arch
