#include "core/scanengine/rest/scan_queue.h"

#include <string>

#include "common/exceptions.h"

namespace api {

std::int64_t ScanQueue::Admit(int limit) {
  std::lock_guard<std::mutex> lock(scan_queue_mutex_);
  const std::int64_t outstanding = tickets_issued_ - tickets_served_;
  if (limit < outstanding) {
    throw qz::common::InternalException(("Too many tasks in scan queue(" + std::to_string(outstanding) + ")").c_str());
  }
  return tickets_issued_++;
}

void ScanQueue::WaitTurn(std::int64_t ticket) {
  std::unique_lock<std::mutex> lock(scan_queue_mutex_);
  turn_.wait(lock, [&] { return tickets_served_ == ticket; });
}

void ScanQueue::Serve() {
  {
    std::lock_guard<std::mutex> lock(scan_queue_mutex_);
    ++tickets_served_;
  }
  turn_.notify_all();
}

std::int64_t ScanQueue::Outstanding() const {
  std::lock_guard<std::mutex> lock(scan_queue_mutex_);
  return tickets_issued_ - tickets_served_;
}

QueueTurn::QueueTurn(ScanQueue& queue, int limit) : queue_(queue) {
  const std::int64_t ticket = queue_.Admit(limit);
  queue_.WaitTurn(ticket);
}

QueueTurn::~QueueTurn() { queue_.Serve(); }

}  // namespace api
