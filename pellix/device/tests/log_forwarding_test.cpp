// One log for the process: glog's lines and the camera image class's lines
// reach the forwarding function, and nothing else.

#include "pellix/device/log_forwarding.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "libvorn/ostrel/horizontal_blur.h"

namespace {

using Ostrel::Device::ForwardLogTo;
using Ostrel::Device::LogLevel;

struct Line {
  LogLevel level;
  std::string file;
  std::string text;
};

class Received {
 public:
  void Add(LogLevel level, std::string_view file, std::string_view text) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({level, std::string(file), std::string(text)});
  }
  std::vector<Line> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::move(lines_);
  }

 private:
  std::mutex lock_;
  std::vector<Line> lines_;
};

TEST(LogForwarding, GlogAndImageClassLinesGoToTheForwardOnly) {
  Received received;
  ForwardLogTo([&](LogLevel level, std::string_view file, int, std::string_view text) {
    received.Add(level, file, text);
  });
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  LOG(WARNING) << "scanner device error: " << 7;
  const unsigned short pixel[5] = {};
  unsigned short out[5] = {};
  Ostrel::horizontal_blur<unsigned short, Ostrel::Border::Replicate>(pixel, out, 1, 1, 5, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const std::vector<Line> lines = received.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].file, "log_forwarding_test.cpp");
  EXPECT_EQ(lines[0].text, "scanner device error: 7");
  EXPECT_EQ(lines[1].level, LogLevel::Error);
  EXPECT_EQ(lines[1].text.rfind("horizontal_blur over 5 channels is not supported yet.", 0), 0u);

  // Stopped: the lines go back to glog's and the image class's own outputs.
  ForwardLogTo(nullptr);
  ::testing::internal::CaptureStderr();
  LOG(ERROR) << "after the forwarding";
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("after the forwarding"), std::string::npos);
  EXPECT_TRUE(received.Take().empty());
}

}  // namespace
