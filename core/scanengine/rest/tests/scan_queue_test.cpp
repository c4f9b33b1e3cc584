#include "core/scanengine/rest/scan_queue.h"
#include "core/scanengine/rest/scan_request.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "common/exceptions.h"

namespace api {
namespace {

std::string Refusal(ScanQueue& queue, int limit) {
  try {
    queue.Admit(limit);
  } catch (const qz::common::InternalException& e) {
    return e.what();
  }
  return "admitted";
}

TEST(ScanQueueTest, AdmitsUpToTheLimitAndCountsInTheMessage) {
  ScanQueue queue;
  EXPECT_EQ(ScanQueue::LimitFor(IsTrue("true")), 4);
  EXPECT_EQ(ScanQueue::LimitFor(IsTrue("TRUE")), 0);
  EXPECT_EQ(ScanQueue::LimitFor(IsTrue("")), 0);
  EXPECT_EQ(queue.Admit(0), 0);
  EXPECT_EQ(Refusal(queue, 0), "Too many tasks in scan queue(1)");
  for (int i = 0; i < 4; ++i) queue.Admit(4);
  EXPECT_EQ(queue.Outstanding(), 5);
  EXPECT_EQ(Refusal(queue, 4), "Too many tasks in scan queue(5)");
  EXPECT_EQ(queue.Outstanding(), 5) << "a refusal takes no ticket";
  for (int i = 0; i < 5; ++i) queue.Serve();
  EXPECT_EQ(Refusal(queue, 0), "admitted");
}

TEST(ScanQueueTest, TurnsComeInTicketOrderAndWaitersSleep) {
  ScanQueue queue;
  const std::int64_t first = queue.Admit(0);
  queue.WaitTurn(first);
  std::vector<int> order;
  std::mutex order_mutex;
  std::vector<std::thread> waiters;
  std::atomic<std::int64_t> cpu_ns{0};
  for (int i = 0; i < 3; ++i) {
    const std::int64_t ticket = queue.Admit(4);
    waiters.emplace_back([&, ticket, i] {
      timespec start{}, end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
      queue.WaitTurn(ticket);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
      cpu_ns += (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
      {
        std::lock_guard<std::mutex> lock(order_mutex);
        order.push_back(i);
      }
      queue.Serve();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(order.empty());
  queue.Serve();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Three waiters that spun for half a second would have burnt about 1.5 s.
  EXPECT_LT(cpu_ns.load(), 200000000);
  EXPECT_EQ(queue.Outstanding(), 0);
}

TEST(ScanQueueTest, ATurnIsServedOnEveryPath) {
  ScanQueue queue;
  try {
    QueueTurn turn(queue, 0);
    throw std::runtime_error("scan failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(queue.Outstanding(), 0);
}

}  // namespace
}  // namespace api
