#include "id/engine/session_metrics.h"

#include <algorithm>
#include <chrono>

namespace qz::id {

namespace {

constexpr std::uint64_t kInitialMinimumMs = 1000000000;

// Whole milliseconds between two clock readings. A clock that steps back
// gives 0, never a wrapped huge duration.
std::uint64_t ElapsedMs(std::int64_t from_ns, std::int64_t to_ns) {
  if (to_ns <= from_ns) return 0;
  return static_cast<std::uint64_t>(to_ns - from_ns) / 1000000u;
}

std::string Ms(std::uint64_t value) { return std::to_string(value) + "ms"; }

}  // namespace

std::int64_t SessionMetrics::SystemClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SessionMetrics::SessionMetrics()
    : now(&SystemClockNanoseconds),
      session_start_ns(now()),
      first_frame_start_ns(0),
      frame_start_ns(0),
      min_frame_ms(kInitialMinimumMs),
      max_frame_ms(0),
      total_frame_ms(0),
      frames_processed(0),
      callback_mark_ns(0),
      callback_overhead_ms(0),
      last_frame_width(0),
      last_frame_height(0),
      last_region_width(0),
      last_region_height(0) {}

void SessionMetrics::Restart() {
  session_start_ns = now();
  min_frame_ms = kInitialMinimumMs;
  max_frame_ms = 0;
  total_frame_ms = 0;
  frames_processed = 0;
  callback_overhead_ms = 0;
}

void SessionMetrics::StampImageFrame(std::int32_t width, std::int32_t height) {
  last_frame_width = width;
  last_frame_height = height;
  last_region_width = 0;
  last_region_height = 0;
  StampDataFrame();
}

void SessionMetrics::StampDataFrame() {
  frame_start_ns = now();
  if (frames_processed == 0) first_frame_start_ns = frame_start_ns;
}

void SessionMetrics::BeginCallback() { callback_mark_ns = now(); }

void SessionMetrics::EndCallback() { callback_overhead_ms += ElapsedMs(callback_mark_ns, now()); }

void SessionMetrics::CountFrame() {
  const std::uint64_t frame_ms = ElapsedMs(frame_start_ns, now());
  min_frame_ms = std::min(min_frame_ms, frame_ms);
  max_frame_ms = std::max(max_frame_ms, frame_ms);
  total_frame_ms += frame_ms;
  frames_processed += 1;
}

void SessionMetrics::WriteTo(std::map<std::string, std::string>& entries) const {
  const std::int64_t at = now();
  const std::uint64_t average = frames_processed == 0 ? 0 : total_frame_ms / frames_processed;
  entries["__METRICS_session_time__"] = Ms(ElapsedMs(session_start_ns, at));
  entries["__METRICS_processing_time__"] = Ms(ElapsedMs(first_frame_start_ns, at));
  entries["__METRICS_min_frame__"] = Ms(min_frame_ms);
  entries["__METRICS_max_frame__"] = Ms(max_frame_ms);
  entries["__METRICS_avg_frame__"] = Ms(average);
  entries["__METRICS_frames_processed__"] = std::to_string(frames_processed);
  entries["__METRICS_callbacks_overhead__"] = Ms(callback_overhead_ms);
  entries["__METRICS_last_frame_res__"] =
      std::to_string(last_frame_width) + "x" + std::to_string(last_frame_height);
  entries["__METRICS_last_roi_res__"] =
      std::to_string(last_region_width) + "x" + std::to_string(last_region_height);
}

}  // namespace qz::id
