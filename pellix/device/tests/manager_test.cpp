// The device manager over a platform of fakes: templates, the order of
// binding, the device-user count with its keeper, and devices that fail.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

#include "pellix/device/manager.h"

namespace device_test {
namespace {

using Ostrel::Device::DeviceInterface;
using Ostrel::Device::Manager;

class NamedDevice : public DeviceInterface {
 public:
  explicit NamedDevice(std::string name) : name_(std::move(name)) {}
  std::string name() override { return name_; }

 private:
  std::string name_;
};

// Records what it was offered and taken back; declines or throws on request.
class RecordingClient : public Manager::Client {
 public:
  bool deviceAdded(std::shared_ptr<DeviceInterface> device) override {
    const std::string name = device->name();
    if (name == throw_for) throw std::runtime_error("refused " + name);
    added.push_back(name);
    return name != decline;
  }
  void deviceRemoved(std::shared_ptr<DeviceInterface> device) override { removed.push_back(device->name()); }

  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::string decline;
  std::string throw_for;
};

// Cameras by slot (id = slot + 1, 0 for empty) with their serials.
struct FakePlatform {
  bool reader = true;
  int32_t open_result = 0;
  std::vector<std::string> cameras;  // serial per slot, "" leaves the slot empty unless listed in present
  std::vector<bool> present;
  std::string failing_serial = "<none>";  // construction of this camera throws
  int usb_init_result = 0;
  std::atomic<int> closes{0};
  std::atomic<int> inits{0};
  std::atomic<int> exits{0};

  Manager::Platform Make() {
    Manager::Platform p;
    p.make_reader = [this]() -> std::shared_ptr<DeviceInterface> {
      if (!reader) throw std::runtime_error("Zero device not connected");
      return std::make_shared<NamedDevice>("M-ALPHA-02 1");
    };
    p.make_camera = [this](int32_t id, const std::string& serial) -> std::shared_ptr<DeviceInterface> {
      if (serial == failing_serial) throw std::runtime_error("camera " + serial + " failed");
      return std::make_shared<NamedDevice>("camera" + std::to_string(id) + " " + serial);
    };
    p.camera_serial = [this](int32_t id) { return cameras.at(static_cast<size_t>(id - 1)); };
    p.open_all_cameras = [this] { return open_result; };
    p.get_connected_cameras = [this](int32_t ids[8]) {
      for (size_t slot = 0; slot < 8; ++slot) {
        ids[slot] = slot < present.size() && present[slot] ? static_cast<int32_t>(slot + 1) : 0;
      }
    };
    p.close_all_cameras = [this] {
      ++closes;
      return 0;
    };
    p.usb_init = [this] {
      ++inits;
      return inits > 1 ? usb_init_result : 0;  // the constructor's own reference always works
    };
    p.usb_exit = [this] { ++exits; };
    p.usb_error_name = [](int code) { return "LIBUSB_ERROR_" + std::to_string(code); };
    return p;
  }
};

TEST(ManagerTest, MalformedTemplatesAreRefusedAsWritten) {
  struct Case {
    const char* device_template;
    const char* error;
  };
  const Case cases[] = {
      {"scanner", "wrong device template 'scanner', must be 'scanner/<serial|*>'"},
      {"scanner/", "wrong device template 'scanner/', must be 'scanner/<serial|*>'"},
      {"a/b/c", "wrong device template 'a/b/c', must be 'scanner/<serial|*>'"},
      {" camera /*", "no 'camera' device class support"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_template);
    FakePlatform fake;
    Manager manager(fake.Make());
    RecordingClient client;
    try {
      manager.bind(&client, c.device_template);
      ADD_FAILURE() << "bound";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_TRUE(client.added.empty());
    EXPECT_EQ(manager.deviceUsers(), 0);
  }
}

TEST(ManagerTest, TemplatesChooseCamerasByTrimmedSerial) {
  struct Case {
    const char* device_template;
    std::vector<std::string> bound;
  };
  const Case cases[] = {
      // The reader first, then the cameras in slot order; a serial that
      // starts with a minus sign is never bound.
      {"scanner/*", {"M-ALPHA-02 1", "camera1 1234", "camera3 ", "camera4 77"}},
      {" scanner\t/ 1234 ", {"M-ALPHA-02 1", "camera1 1234"}},
      {"scanner//", {"M-ALPHA-02 1", "camera3 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_template);
    FakePlatform fake;
    fake.cameras = {"1234", "-5", "", "77"};
    fake.present = {true, true, true, true};
    RecordingClient client;  // outlives the manager, which gives the devices back to it
    Manager manager(fake.Make());
    manager.bind(&client, c.device_template);
    EXPECT_EQ(client.added, c.bound);
    EXPECT_EQ(manager.deviceUsers(), static_cast<int32_t>(c.bound.size()));
  }
}

TEST(ManagerTest, WithoutCamerasOnlyTheReaderIsBound) {
  FakePlatform fake;
  fake.open_result = 4;
  RecordingClient client;
  Manager manager(fake.Make());
  manager.bind(&client, "scanner/*");
  EXPECT_EQ(client.added, std::vector<std::string>{"M-ALPHA-02 1"});
}

TEST(ManagerTest, UnbindGivesBackEveryDeviceAndClosesTheCameras) {
  FakePlatform fake;
  fake.cameras = {"A", "B"};
  fake.present = {true, true};
  {
    Manager manager(fake.Make());
    RecordingClient client;
    manager.bind(&client, "scanner/*");
    EXPECT_EQ(manager.deviceUsers(), 3);
    EXPECT_TRUE(manager.keeperRunning());
    EXPECT_EQ(fake.inits, 2);  // the manager's own reference and the devices'
    manager.unbind(&client);
    EXPECT_EQ(client.removed, client.added);
    EXPECT_EQ(manager.deviceUsers(), 0);
    EXPECT_FALSE(manager.keeperRunning());
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(fake.exits, 1);
  }
  EXPECT_EQ(fake.exits, 1);  // the manager's own reference is kept for good
}

TEST(ManagerTest, DestructionGivesBackTheDevicesOfEveryClient) {
  FakePlatform fake;
  fake.cameras = {"A"};
  fake.present = {true};
  RecordingClient first, second;
  {
    Manager manager(fake.Make());
    manager.bind(&first, "scanner/*");
    manager.bind(&second, "scanner/A");
  }
  EXPECT_EQ(first.removed, first.added);
  EXPECT_EQ(second.removed, second.added);
  EXPECT_EQ(fake.closes, 1);
}

TEST(ManagerTest, DeclinedDevicesAreTakenBackAtOnce) {
  FakePlatform fake;
  fake.cameras = {"A"};
  fake.present = {true};
  Manager manager(fake.Make());
  RecordingClient client;
  client.decline = "camera1 A";
  manager.bind(&client, "scanner/A");
  EXPECT_EQ(manager.deviceUsers(), 1);
  manager.unbind(&client);
  EXPECT_EQ(client.removed, std::vector<std::string>{"M-ALPHA-02 1"});

  // A client that declines the only device brings the count back to zero,
  // which closes the cameras.
  FakePlatform lone;
  lone.reader = false;
  lone.cameras = {"A"};
  lone.present = {true};
  Manager single(lone.Make());
  RecordingClient declining;
  declining.decline = "camera1 A";
  single.bind(&declining, "scanner/*");
  EXPECT_EQ(single.deviceUsers(), 0);
  EXPECT_FALSE(single.keeperRunning());
  EXPECT_EQ(lone.closes, 1);
}

TEST(ManagerTest, ACameraThatFailsToAttachIsSkipped) {
  struct Case {
    const char* shows;
    std::string failing_serial;
    std::string throw_for;
  };
  const Case cases[] = {
      {"construction fails", "B", ""},
      {"the client throws", "", "camera2 B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    FakePlatform fake;
    fake.cameras = {"A", "B", "C"};
    fake.present = {true, true, true};
    if (!c.failing_serial.empty()) fake.failing_serial = c.failing_serial;
    Manager manager(fake.Make());
    RecordingClient client;
    client.throw_for = c.throw_for;
    manager.bind(&client, "scanner/*");
    EXPECT_EQ(client.added, (std::vector<std::string>{"M-ALPHA-02 1", "camera1 A", "camera3 C"}));
    EXPECT_EQ(manager.deviceUsers(), 3);
    manager.unbind(&client);
    EXPECT_EQ(client.removed, client.added);
  }
}

TEST(ManagerTest, AFailedUsbLibraryBindsNothingAndStartsNoKeeper) {
  FakePlatform fake;
  fake.cameras = {"A"};
  fake.present = {true};
  fake.usb_init_result = -99;
  Manager manager(fake.Make());
  RecordingClient client;
  manager.bind(&client, "scanner/*");
  EXPECT_TRUE(client.added.empty());
  EXPECT_EQ(manager.deviceUsers(), 0);
  EXPECT_FALSE(manager.keeperRunning());
  EXPECT_EQ(fake.exits, 0);
}

}  // namespace
}  // namespace device_test
