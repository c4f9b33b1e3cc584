#pragma once
// The service's scan queue: scans and chip reads of every route take a ticket
// and run one at a time, in the order of their tickets. A request is refused
// at once when more earlier tickets are outstanding than its limit allows (0,
// or 4 for a forced request). A waiting request sleeps until its turn comes;
// every scan is bounded in time by the scan engine, so the wait is bounded
// too.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace api {

class ScanQueue {
 public:
  // The limit of a request: 4 when it is forced.
  static int LimitFor(bool force) { return force ? 4 : 0; }

  // A ticket, or qz::common::InternalException "Too many tasks in scan
  // queue(<outstanding>)" when more than `limit` tickets are outstanding
  // (the refusal takes no ticket).
  std::int64_t Admit(int limit);
  // Returns when every earlier ticket has been served.
  void WaitTurn(std::int64_t ticket);
  // Serves the ticket whose turn it is.
  void Serve();

  std::int64_t Outstanding() const;

 private:
  mutable std::mutex scan_queue_mutex_;
  std::condition_variable turn_;
  std::int64_t tickets_issued_ = 0;
  std::int64_t tickets_served_ = 0;
};

// Takes a ticket, waits for its turn and serves it when it goes, whatever
// happens in between.
class QueueTurn {
 public:
  QueueTurn(ScanQueue& queue, int limit);
  ~QueueTurn();
  QueueTurn(const QueueTurn&) = delete;
  QueueTurn& operator=(const QueueTurn&) = delete;

 private:
  ScanQueue& queue_;
};

}  // namespace api
