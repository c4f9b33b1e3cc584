#pragma once
// Timing of a document session with "computeMetrics" on: how long the session
// has run, how long each frame took and how much of that went into client
// callbacks. Published after every frame as forensic text fields named
// "__METRICS_" + topic + "__". Times are system-clock nanoseconds; durations
// are whole milliseconds, truncated.

#include <cstdint>
#include <map>
#include <string>

namespace qz::id {

struct SessionMetrics {
  using Clock = std::int64_t (*)();

  // Nanoseconds since the system clock's epoch.
  static std::int64_t SystemClockNanoseconds();

  SessionMetrics();

  // Session start := now; minimum 1000000000 ms; maximum, total, frame count
  // and callback overhead 0. First-frame start, frame start and the last
  // sizes keep their values.
  void Restart();
  // An image frame: its size, region 0 by 0, then as a data frame.
  void StampImageFrame(std::int32_t width, std::int32_t height);
  // Frame start := now, and the first-frame start too when no frame has been
  // counted since the last restart.
  void StampDataFrame();
  void BeginCallback();
  void EndCallback();
  // Records the frame that began at the last stamp.
  void CountFrame();
  // Writes the nine published entries, inserting or overwriting.
  void WriteTo(std::map<std::string, std::string>& entries) const;

  Clock now;
  std::int64_t session_start_ns;
  std::int64_t first_frame_start_ns;
  std::int64_t frame_start_ns;
  std::uint64_t min_frame_ms;
  std::uint64_t max_frame_ms;
  std::uint64_t total_frame_ms;
  std::uint64_t frames_processed;
  std::int64_t callback_mark_ns;
  std::uint64_t callback_overhead_ms;
  std::int32_t last_frame_width;
  std::int32_t last_frame_height;
  std::int32_t last_region_width;
  std::int32_t last_region_height;
};

}  // namespace qz::id
