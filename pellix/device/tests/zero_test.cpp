// The closed-library reader over the stand-in library with a simulated reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "pellix/device/tests/recording_master.h"
#include "pellix/device/zero.h"
#include "platform/veska3/simulated_reader.h"
#include "platform/veska3/veska3.h"

namespace device_test {
namespace {

using Ostrel::Light;
using Ostrel::PixelFormat;
using Ostrel::Device::Zero;
namespace veska = ostrek::veska;

veska::SimulatedImage Pattern(int width, int height, int channels, int seed) {
  veska::SimulatedImage image{width, height, channels, {}};
  image.pixels.resize(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + seed);
  return image;
}

veska::SimulatedReader Reader(std::set<int> models = {531}) {
  veska::SimulatedReader reader;
  reader.answering_models = std::move(models);
  reader.serial_number = 4711;
  reader.visible = Pattern(6, 4, 3, 1);
  reader.infrared = Pattern(6, 4, 1, 2);
  reader.ultraviolet = Pattern(6, 4, 3, 3);
  return reader;
}

bool SameBytes(const Ostrel::Image& image, const veska::SimulatedImage& expected) {
  return image.size() == expected.pixels.size() &&
         std::memcmp(image.data(), expected.pixels.data(), image.size()) == 0;
}

class ZeroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(veska::kSimulatedScannerVariable);
    veska::TakeCallLog();
  }
  void TearDown() override { veska::SetSimulatedReader(std::nullopt); }
};

TEST_F(ZeroTest, WithoutReaderConstructionFails) {
  veska::SetSimulatedReader(std::nullopt);
  try {
    Zero zero;
    FAIL() << "a reader answered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Zero device not connected");
  }
  // Every known model was tried, in ascending key order.
  EXPECT_EQ(veska::TakeCallLog(),
            (std::vector<std::string>{"SelectScanner 6442 531", "InitReaderEx", "SelectScanner 6442 532",
                                      "InitReaderEx", "SelectScanner 6442 534", "InitReaderEx"}));
}

TEST_F(ZeroTest, TheLowestAnsweringModelKeyWins) {
  veska::SetSimulatedReader(Reader({532, 534}));
  Zero zero;
  EXPECT_EQ(zero.modelKey(), 532u);
  EXPECT_EQ(zero.name(), "M-DELTA 4711");
  EXPECT_THROW(zero.glassWidth(), std::runtime_error);
  EXPECT_THROW(zero.glassHeight(), std::runtime_error);
}

TEST_F(ZeroTest, ScanDeliversEveryLightInModelOrderWithItsFormat) {
  const veska::SimulatedReader reader = Reader();
  veska::SetSimulatedReader(reader);
  Zero zero;
  EXPECT_EQ(zero.name(), "M-ALPHA-02 4711");
  RecordingMaster master;
  zero.setMaster(&master);
  zero.scan();
  ASSERT_TRUE(master.WaitFor("finished"));
  zero.stop();
  EXPECT_EQ(master.Kinds(), "uv white ir finished");
  const auto events = master.Events();
  EXPECT_EQ(events[0].image.format(), PixelFormat::RGB8);
  EXPECT_TRUE(SameBytes(events[0].image, reader.ultraviolet));
  EXPECT_EQ(events[1].image.format(), PixelFormat::RGB8);
  EXPECT_EQ(events[1].image.size(), 3u * 6 * 4);
  EXPECT_TRUE(SameBytes(events[1].image, reader.visible));
  EXPECT_EQ(events[2].image.format(), PixelFormat::Gray8);
  EXPECT_TRUE(SameBytes(events[2].image, reader.infrared));
  // Each light is a fresh buffer.
  EXPECT_FALSE(events[0].image.sharesWith(events[1].image));
  zero.releaseMaster();
}

TEST_F(ZeroTest, ScanDeliversOnlyTheRequestedLightsTheModelHas) {
  struct Case {
    const char* shows;
    std::set<int> models;
    std::set<Light> lights;
    const char* kinds;
  };
  const Case cases[] = {
      {"infrared alone", {531}, {Light::IR}, "ir finished"},
      {"white and ultraviolet", {531}, {Light::White, Light::UV}, "uv white finished"},
      {"a light the model lacks", {532}, {Light::UV}, "finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    veska::SetSimulatedReader(Reader(c.models));
    Zero zero;
    RecordingMaster master;
    zero.setMaster(&master);
    zero.scan(c.lights);
    ASSERT_TRUE(master.WaitFor("finished"));
    zero.stop();
    EXPECT_EQ(master.Kinds(), c.kinds);
    zero.releaseMaster();
  }
}

TEST_F(ZeroTest, CaptureWithoutPixelsOrWithAFailureIsReportedAndSkipped) {
  struct Case {
    const char* shows;
    bool withhold;
    int decode_result;
    const char* error;
  };
  const Case cases[] = {
      {"null pixel pointer", true, 0, "GetAndDecodeImageLC() delivered no pixels for capture code 8"},
      {"failed decode", false, 7, "GetAndDecodeImageLC() = 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    veska::SimulatedReader reader = Reader();
    reader.withhold_pixels = c.withhold;
    reader.decode_result = c.decode_result;
    veska::SetSimulatedReader(reader);
    Zero zero;
    RecordingMaster master;
    zero.setMaster(&master);
    zero.scan({Light::IR});
    ASSERT_TRUE(master.WaitFor("finished"));
    zero.stop();
    EXPECT_EQ(master.Kinds(), "error finished");
    EXPECT_EQ(master.Errors(), std::vector<std::string>{c.error});
    zero.releaseMaster();
  }
}

TEST_F(ZeroTest, StopWithoutCaptureOnlyIdlesTheReader) {
  veska::SetSimulatedReader(Reader());
  Zero zero;
  veska::TakeCallLog();
  zero.stop();
  zero.stop();
  EXPECT_EQ(veska::TakeCallLog(), (std::vector<std::string>{"SetIdle", "SetIdle"}));
}

TEST_F(ZeroTest, ScanWithoutMasterRunsWithoutDeliveries) {
  veska::SetSimulatedReader(Reader());
  Zero zero;
  veska::TakeCallLog();
  zero.scan();
  // Every light is captured, with nobody to deliver to; the thread then
  // idles the reader and waits for the stop.
  std::vector<std::string> log;
  const auto deadline = std::chrono::steady_clock::now() + kEventWait;
  while (std::find(log.begin(), log.end(), "SetIdle") == log.end() && std::chrono::steady_clock::now() < deadline) {
    for (std::string& call : veska::TakeCallLog()) log.push_back(std::move(call));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  zero.stop();
  EXPECT_EQ(log, (std::vector<std::string>{"SetFrameSizeModeLC 9", "GetAndDecodeImageLC 9", "SetFrameSizeModeLC 7",
                                           "GetAndDecodeImageLC 7", "SetFrameSizeModeLC 8", "GetAndDecodeImageLC 8",
                                           "SetIdle"}));
}

TEST_F(ZeroTest, PreviewFramesShareOneBuffer) {
  veska::SetSimulatedReader(Reader());
  Zero zero;
  RecordingMaster master;
  zero.setMaster(&master);
  zero.startPreview();
  ASSERT_TRUE(master.WaitFor("preview", 2));
  zero.releaseMaster();
  const auto events = master.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(events[0].image.sharesWith(events[1].image));
  EXPECT_EQ(events[0].image.format(), PixelFormat::Gray8);
  EXPECT_TRUE(SameBytes(events[0].image, Reader().infrared));
  // releaseMaster stopped the thread first: nothing arrives afterwards.
  const size_t count = master.Events().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(master.Events().size(), count);
}

// Records which kernel thread delivers the end of every capture: thread ids
// of the kernel are not reused soon, unlike those of the thread library.
class ThreadRecordingMaster : public RecordingMaster {
 public:
  void onFinished() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.insert(::gettid());
    }
    RecordingMaster::onFinished();
  }
  std::set<pid_t> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::set<pid_t> threads_;
};

TEST_F(ZeroTest, EveryCaptureOfTheDeviceRunsOnItsOneThread) {
  veska::SetSimulatedReader(Reader());
  Zero zero;
  ThreadRecordingMaster master;
  zero.setMaster(&master);
  constexpr size_t kScans = 200;
  for (size_t i = 1; i <= kScans; ++i) {
    zero.scan({Light::White});
    ASSERT_TRUE(master.WaitFor("finished", i));
    zero.stop();
  }
  zero.startPreview();
  ASSERT_TRUE(master.WaitFor("preview"));
  zero.scan({Light::IR});
  ASSERT_TRUE(master.WaitFor("finished", kScans + 1));
  zero.releaseMaster();
  const std::set<pid_t> threads = master.Threads();
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(::gettid()), 0u);
}

}  // namespace
}  // namespace device_test
