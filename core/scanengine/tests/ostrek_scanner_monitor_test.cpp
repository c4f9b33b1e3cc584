// The monitor of the maker's scanners over a device manager of fakes.

#include <gtest/gtest.h>

#include <memory>

#include "core/scanengine/ostrek_scanner_monitor.h"
#include "core/scanengine/tests/fake_device.h"
#include "core/scanengine/tests/test_util.h"

namespace scan_test {
namespace {

using qz::scan::OstrekScannerMonitor;

class PlainDevice : public Ostrel::Device::DeviceInterface {
 public:
  std::string name() override { return "LAMP 1"; }
};

class MonitorTest : public ::testing::Test {
 protected:
  // A platform offering the reader (when given) and the cameras in slots.
  Ostrel::Device::Manager::Platform Platform(std::shared_ptr<FakeDevice> reader,
                                             std::vector<std::shared_ptr<FakeDevice>> cameras) {
    Ostrel::Device::Manager::Platform p;
    p.make_reader = [reader]() -> std::shared_ptr<Ostrel::Device::DeviceInterface> {
      if (!reader) throw std::runtime_error("Zero device not connected");
      return reader;
    };
    p.make_camera = [cameras](int32_t id, const std::string&) -> std::shared_ptr<Ostrel::Device::DeviceInterface> {
      return cameras.at(static_cast<size_t>(id - 1));
    };
    p.camera_serial = [](int32_t id) { return std::to_string(id); };
    p.open_all_cameras = [cameras] { return cameras.empty() ? 4 : 0; };
    p.get_connected_cameras = [cameras](int32_t ids[8]) {
      for (size_t slot = 0; slot < 8; ++slot) ids[slot] = slot < cameras.size() ? static_cast<int32_t>(slot + 1) : 0;
    };
    p.close_all_cameras = [] { return 0; };
    p.usb_init = [] { return 0; };
    p.usb_exit = [] {};
    p.usb_error_name = [](int) { return std::string("error"); };
    return p;
  }

  std::vector<std::string> Models(const OstrekScannerMonitor& monitor) {
    std::vector<std::string> models;
    for (auto it = monitor.begin(); it != monitor.end(); ++it) models.push_back((*it)->GetInfo().Get("model"));
    return models;
  }

  qz::yajl::Node configuration_ =
      Json(ReadFile(std::string(QZ_SCANNER_BUNDLE_DIR) + "/docs/scanner/ostrek_scanner_conf.json"));
  qz::scan::ParamsMetaMap registry_;
};

TEST_F(MonitorTest, WithoutDevicesTheListIsEmpty) {
  OstrekScannerMonitor monitor(configuration_, {}, registry_, Platform(nullptr, {}));
  EXPECT_TRUE(monitor.begin() == monitor.end());
  EXPECT_EQ(registry_.size(), 12u);
  EXPECT_FALSE(monitor.DeviceAdded(std::make_shared<PlainDevice>()));
  monitor.Refresh();
  EXPECT_TRUE(monitor.begin() == monitor.end());
}

TEST_F(MonitorTest, ScannersFollowTheOfferedDevicesAndSkipThoseThatFail) {
  auto reader = std::make_shared<FakeDevice>("M-ALPHA-02 1");
  auto unnamed = std::make_shared<FakeDevice>("NONAME");  // no blank: cannot be described
  auto unattached = std::make_shared<FakeDevice>("M-ALPHA-04 B");
  unattached->attach_error = "формат изображения, предлагаемый устройством, не поддерживается";
  auto camera = std::make_shared<FakeDevice>("M-EPSILON C");
  {
    OstrekScannerMonitor monitor(configuration_, {}, registry_, Platform(reader, {unnamed, unattached, camera}));
    EXPECT_EQ(Models(monitor), (std::vector<std::string>{"M-ALPHA-02", "M-EPSILON"}));
    // The failed devices were detached again at once.
    EXPECT_EQ(unnamed->Releases(), 1);
    EXPECT_EQ(unattached->Releases(), 1);

    monitor.DeviceRemoved(reader);
    EXPECT_EQ(Models(monitor), std::vector<std::string>{"M-EPSILON"});
    EXPECT_EQ(reader->Releases(), 1);
  }
  EXPECT_EQ(camera->Releases(), 1);
}

}  // namespace
}  // namespace scan_test
