#include <gtest/gtest.h>

#include <map>
#include <string>

#include "id/engine/session_metrics.h"

namespace qz::id {
namespace {

// A clock the test moves by hand, in milliseconds.
std::int64_t g_now_ns = 0;
std::int64_t FakeNow() { return g_now_ns; }
void AdvanceMs(double ms) { g_now_ns += static_cast<std::int64_t>(ms * 1000000.0); }

SessionMetrics MakeMetrics() {
  g_now_ns = 1000000000000;
  SessionMetrics metrics;
  metrics.now = &FakeNow;
  metrics.Restart();
  return metrics;
}

std::map<std::string, std::string> Published(const SessionMetrics& metrics) {
  std::map<std::string, std::string> entries;
  metrics.WriteTo(entries);
  return entries;
}

TEST(SessionMetricsTest, FreshMetricsPublishNineEntries) {
  const SessionMetrics metrics = MakeMetrics();
  const auto entries = Published(metrics);
  const std::map<std::string, std::string> expected = {
      {"__METRICS_avg_frame__", "0ms"},
      {"__METRICS_callbacks_overhead__", "0ms"},
      {"__METRICS_frames_processed__", "0"},
      {"__METRICS_last_frame_res__", "0x0"},
      {"__METRICS_last_roi_res__", "0x0"},
      {"__METRICS_max_frame__", "0ms"},
      {"__METRICS_min_frame__", "1000000000ms"},
      {"__METRICS_processing_time__", entries.at("__METRICS_processing_time__")},
      {"__METRICS_session_time__", "0ms"},
  };
  EXPECT_EQ(entries, expected);
}

TEST(SessionMetricsTest, FrameTimesAreWholeMillisecondsAndAveragedByIntegerDivision) {
  SessionMetrics metrics = MakeMetrics();
  metrics.StampImageFrame(1280, 720);
  AdvanceMs(100);
  metrics.CountFrame();
  metrics.StampDataFrame();
  AdvanceMs(201);
  metrics.CountFrame();
  metrics.StampDataFrame();
  AdvanceMs(0.9);  // 900 microseconds count as 0 ms
  metrics.CountFrame();
  const auto entries = Published(metrics);
  EXPECT_EQ(entries.at("__METRICS_min_frame__"), "0ms");
  EXPECT_EQ(entries.at("__METRICS_max_frame__"), "201ms");
  EXPECT_EQ(entries.at("__METRICS_avg_frame__"), "100ms");  // 301 / 3
  EXPECT_EQ(entries.at("__METRICS_frames_processed__"), "3");
  EXPECT_EQ(entries.at("__METRICS_last_frame_res__"), "1280x720");
  EXPECT_EQ(entries.at("__METRICS_last_roi_res__"), "0x0");
  EXPECT_EQ(entries.at("__METRICS_session_time__"), "301ms");
  EXPECT_EQ(entries.at("__METRICS_processing_time__"), "301ms");
}

TEST(SessionMetricsTest, OneFrameGivesEqualMinimumMaximumAndAverage) {
  SessionMetrics metrics = MakeMetrics();
  metrics.StampImageFrame(10, 10);
  AdvanceMs(120);
  metrics.CountFrame();
  const auto entries = Published(metrics);
  EXPECT_EQ(entries.at("__METRICS_min_frame__"), "120ms");
  EXPECT_EQ(entries.at("__METRICS_max_frame__"), "120ms");
  EXPECT_EQ(entries.at("__METRICS_avg_frame__"), "120ms");
}

TEST(SessionMetricsTest, CallbackOverheadAccumulatesWholeMilliseconds) {
  SessionMetrics metrics = MakeMetrics();
  metrics.BeginCallback();
  AdvanceMs(2.7);
  metrics.EndCallback();
  metrics.BeginCallback();
  AdvanceMs(3.2);
  metrics.EndCallback();
  EXPECT_EQ(Published(metrics).at("__METRICS_callbacks_overhead__"), "5ms");
}

TEST(SessionMetricsTest, RestartCountsFromTheRestartAndTheNextFrame) {
  SessionMetrics metrics = MakeMetrics();
  metrics.StampImageFrame(640, 480);
  AdvanceMs(50);
  metrics.CountFrame();
  AdvanceMs(1000);
  metrics.Restart();
  AdvanceMs(10);
  metrics.StampDataFrame();  // the first frame after the restart
  AdvanceMs(5);
  metrics.CountFrame();
  const auto entries = Published(metrics);
  EXPECT_EQ(entries.at("__METRICS_session_time__"), "15ms");
  EXPECT_EQ(entries.at("__METRICS_processing_time__"), "5ms");
  EXPECT_EQ(entries.at("__METRICS_frames_processed__"), "1");
  EXPECT_EQ(entries.at("__METRICS_last_frame_res__"), "640x480") << "sizes survive a restart";
}

TEST(SessionMetricsTest, AClockSteppingBackGivesZeroNotAWrappedDuration) {
  SessionMetrics metrics = MakeMetrics();
  metrics.StampDataFrame();
  g_now_ns -= 5000000;
  metrics.CountFrame();
  EXPECT_EQ(Published(metrics).at("__METRICS_max_frame__"), "0ms");
}

}  // namespace
}  // namespace qz::id
