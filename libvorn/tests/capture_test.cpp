// The capture thread and the frame hand-off: delivered geometry, skipped
// first frames, the packed format, USB 2 single-frame requests, time-outs,
// pauses, an unplugged camera, and a thread that outlives CloseAllCameras.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "libvorn/camera_table.h"
#include "libvorn/capture_thread.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

using CaptureTest = VornTest;
constexpr int32_t kId = 0x1234;

// Every delivered pixel outside the stamp is the simulator's value.
::testing::AssertionResult IsSimFrame(const std::vector<uint8_t>& frame, int width, int height, int light, int mode) {
  for (int y = 0; y < height; ++y)
    for (int x = y == 0 ? 6 : 0; x < width; ++x)
      if (frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] !=
          SimPixel(x, y, light, mode))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

TEST_F(CaptureTest, FramesArriveWithTheReportedGeometryAndAdvance) {
  OpenOne();
  ASSERT_EQ(FrameBytes(kId), 320u * 240u);
  std::vector<uint8_t> frame(FrameBytes(kId));
  uint32_t previous = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
    const FrameStamp stamp = ReadStamp(frame.data());
    EXPECT_EQ(stamp.light, 1);
    EXPECT_EQ(stamp.mode, 0);
    if (i > 0) {
      EXPECT_GT(stamp.counter, previous);
    }
    previous = stamp.counter;
    EXPECT_TRUE(IsSimFrame(frame, 320, 240, 1, 0));
  }
}

TEST_F(CaptureTest, FirstFrameAfterStartIsSkipped) {
  SimOptions options;
  options.modes = {SimMode{320, 242, 0, 0xC1, 1, 16, 3, 1}};  // 2 s read time-out
  bus_->Add(options)->HoldFrames(true);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::shared_ptr<SimCamera> camera = bus_->Cameras()[0];
  camera->ReleaseFrames(2);
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).counter, 1u);
  camera->ReleaseFrames(1);
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).counter, 2u);
  camera->HoldFrames(false);
}

TEST_F(CaptureTest, NumFrToSkipFromTheConfiguration) {
  WriteText(dir_.path() / "cyusb.conf", "NumFrToSkip 3\n<VPD>\n2b1d 0803 camera\n</VPD>\n");
  ::setenv("VRCM_CONFIG_DIR", dir_.path().c_str(), 1);
  SimOptions options;
  options.modes = {SimMode{320, 242, 0, 0xC1, 1, 16, 3, 1}};
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  camera->HoldFrames(true);
  ASSERT_EQ(OpenAllCameras(), 0);
  camera->ReleaseFrames(4);
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).counter, 3u);
  camera->HoldFrames(false);
}

TEST_F(CaptureTest, SecondCallWaitsForANewFrame) {
  OpenOne();
  std::vector<uint8_t> a(FrameBytes(kId)), b(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, a.data(), 0), 0);
  ASSERT_EQ(ItfCaptureFrame(kId, b.data(), 0), 0);
  EXPECT_NE(ReadStamp(a.data()).counter, ReadStamp(b.data()).counter);
}

TEST(CopyDeliveredFrame, PackedFormatKeepsFourOfEveryFiveBytesAndDropsTwoRows) {
  const int capt = 1000, rows = 4;
  std::vector<uint8_t> frame(static_cast<size_t>(capt * rows));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + i / 1000);
  std::vector<uint8_t> out(800 * 2 + 1, 0xA5);
  vorn::CopyDeliveredFrame(frame.data(), out.data(), capt, 800, rows, 1);
  for (int r = 0; r < 2; ++r)
    for (int p = 0; p < 800; ++p)
      ASSERT_EQ(out[static_cast<size_t>(r * 800 + p)], frame[static_cast<size_t>((r + 2) * capt + p / 4 * 5 + p % 4)])
          << r << " " << p;
  EXPECT_EQ(out.back(), 0xA5);
}

TEST_F(CaptureTest, PackedModeDeliversFourFifthsOfTheRow) {
  OpenOne();
  ASSERT_EQ(SetFrameSizeMode(kId, 1, 0), 0);
  EXPECT_EQ(GetHRes(kId), 640);
  EXPECT_EQ(GetVRes(kId), 480);
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).mode, 1);
  EXPECT_TRUE(IsSimFrame(frame, 640, 480, 1, 1));
}

TEST_F(CaptureTest, HighSpeedCameraAsksForEachFrame) {
  SimOptions options;
  options.speed = 3;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  EXPECT_EQ(GetUSBMode(kId), 2);
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  const auto stream = camera->CommandsWithCode(0x21);
  EXPECT_GE(stream.size(), 2u);
  for (const auto& c : stream) EXPECT_EQ(c[1], 0x00);
}

TEST_F(CaptureTest, TwoHighSpeedCamerasBothStream) {
  SimOptions first;
  first.speed = 3;
  SimOptions second = first;
  second.device_id = 77;
  bus_->Add(first);
  bus_->Add(second);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(vorn::NumOfU2Dev.load(), 2);
  std::vector<uint8_t> frame(FrameBytes(kId));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
    ASSERT_EQ(ItfCaptureFrame(77, frame.data(), 0), 0);
  }
}

TEST_F(CaptureTest, ReadTimeoutsBelowTenAreRetried) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->FailReads(vorn::kUsbErrorTimeout, 9);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
}

TEST_F(CaptureTest, TenTimeoutsInARowStopTheThreadWithStatus1) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->FailReads(vorn::kUsbErrorTimeout, 1000);
  int32_t code = 0;
  for (int i = 0; i < 3 && code == 0; ++i) code = ItfCaptureFrame(kId, frame.data(), 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 1);  // the status stays
}

TEST_F(CaptureTest, UnplugEndsCaptureWithTheThreadsCodeAtOnce) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->Unplug();
  const auto start = std::chrono::steady_clock::now();
  // A frame completed before the unplug may still be delivered; then the
  // failed read marks status 1 at once, and the restart command fails on the
  // gone device and its code ends the thread. Well before the 10 s frame
  // time-out, even on a loaded machine.
  int32_t code = 0;
  for (int i = 0; i < 4 && code == 0; ++i) code = ItfCaptureFrame(kId, frame.data(), 0);
  EXPECT_TRUE(code == 1 || code == vorn::kUsbErrorNoDevice) << code;
  while (code != vorn::kUsbErrorNoDevice && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    code = ItfCaptureFrame(kId, frame.data(), 0);
  EXPECT_EQ(code, vorn::kUsbErrorNoDevice);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(CloseAllCameras(), 0);
  EXPECT_EQ(bus_->OpenDevices(), 0);
}

TEST_F(CaptureTest, UnpluggedHighSpeedCameraReportsStatus1) {
  SimOptions options;
  options.speed = 3;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->Unplug();
  int32_t code = 0;
  for (int i = 0; i < 3 && code == 0; ++i) code = ItfCaptureFrame(kId, frame.data(), 0);
  // The single-frame request fails first: its transfer error is the status.
  EXPECT_EQ(code, vorn::kUsbErrorNoDevice);
}

TEST_F(CaptureTest, NoFrameWithinTheWaitGives9) {
  settings_.timing.frame_wait = std::chrono::milliseconds(200);
  vorn::SetSettings(settings_);
  SimOptions options;
  options.modes = {SimMode{320, 242, 0, 0xC1, 1, 16, 3, 1}};
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  camera->HoldFrames(true);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::vector<uint8_t> frame(FrameBytes(kId));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 9);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  camera->HoldFrames(false);
}

TEST_F(CaptureTest, PausedCameraTimesOut) {
  settings_.timing.frame_wait = std::chrono::milliseconds(200);
  vorn::SetSettings(settings_);
  OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(SetThreadPause(kId, 1), 0);  // the slot, not a code
  EXPECT_EQ(GetThreadPauseState(kId), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ItfCaptureFrame(kId, frame.data(), 0);  // a frame may still be ready
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 9);
  EXPECT_EQ(SetThreadPause(kId, 0), 0);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(SetThreadPause(999, 1), 255);
}

TEST_F(CaptureTest, UnknownIdAndClosedLibraryGive4) {
  std::vector<uint8_t> frame(16);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 4);
  OpenOne();
  EXPECT_EQ(ItfCaptureFrame(999, frame.data(), 0), 4);
  EXPECT_EQ(ItfCaptureFrame(kId, nullptr, 0), 101);
}

// A thread blocked in a read longer than the stop handshake: CloseAllCameras
// returns, the thread later ends on its own, and the device it held is
// closed only then.
TEST_F(CaptureTest, ThreadThatDoesNotStopInTimeOutlivesCloseSafely) {
  SetLogLevel(vorn::LOG_WARN);
  settings_.timing.thread_handshake = std::chrono::milliseconds(100);
  vorn::SetSettings(settings_);
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->BlockReads(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(CloseAllCameras(), 0);
  EXPECT_NE(LogText().find("[WARN] CloseAllCameras ThreadShouldStop Timeout"), std::string::npos);
  EXPECT_EQ(bus_->OpenDevices(), 1);  // still held by the thread
  camera->BlockReads(false);
  for (int i = 0; i < 200 && bus_->OpenDevices() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(bus_->OpenDevices(), 0);
  EXPECT_EQ(bus_->LiveContexts(), 0);
}

}  // namespace
}  // namespace vorn_test
