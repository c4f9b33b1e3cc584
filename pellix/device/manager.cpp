#include "pellix/device/manager.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <libusb.h>

#include <exception>
#include <stdexcept>
#include <vector>

#include "libvorn/libvorn.h"
#include "pellix/device/cx3.h"
#include "pellix/device/zero.h"

namespace Ostrel::Device {
namespace {

std::vector<std::string> SplitTemplate(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t slash = text.find('/', start);
    if (slash == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  const char* blanks = " \t\n\v\f\r";
  for (std::string& part : parts) {
    const size_t first = part.find_first_not_of(blanks);
    part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(blanks) - first + 1);
  }
  return parts;
}

}  // namespace

Manager::Platform Manager::DefaultPlatform() {
  Platform platform;
  platform.make_reader = [] { return std::make_shared<Zero>(); };
  platform.make_camera = [](int32_t id, const std::string& serial) { return std::make_shared<Cx3>(id, serial); };
  platform.camera_serial = [](int32_t id) { return Cx3::serialNumber(id); };
  platform.open_all_cameras = [] { return OpenAllCameras(); };
  platform.get_connected_cameras = [](int32_t ids[8]) { GetConnectedCameras(ids); };
  platform.close_all_cameras = [] { return CloseAllCameras(); };
  platform.usb_init = [] { return libusb_init(nullptr); };
  platform.usb_exit = [] { libusb_exit(nullptr); };
  platform.usb_error_name = [](int code) { return std::string(libusb_error_name(code)); };
  return platform;
}

Manager::Manager() : Manager(DefaultPlatform()) {}

Manager::Manager(Platform platform) : platform_(std::move(platform)) {
  // One reference to the default context for the manager's whole life, so
  // that the context outlives every device; its result does not matter here.
  platform_.usb_init();
}

Manager::~Manager() {
  while (!bindings_.empty()) {
    auto [client, device] = bindings_.front();
    bindings_.pop_front();
    try {
      client->deviceRemoved(device);
    } catch (const std::exception& e) {
      LOG(ERROR) << "a client failed to give back a device: " << e.what();
    } catch (...) {
      LOG(ERROR) << "a client failed to give back a device";
    }
    lowerCount();
  }
}

void Manager::bind(Client* client, const std::string& device_template) {
  const std::vector<std::string> parts = SplitTemplate(device_template);
  if (parts.size() != 2) {
    throw std::runtime_error(
        fmt::format("wrong device template '{}', must be 'scanner/<serial|*>'", device_template));
  }
  if (parts[0] != "scanner") throw std::runtime_error(fmt::format("no '{}' device class support", parts[0]));
  const std::string& serial = parts[1];

  // The closed-library reader is bound whatever the serial asks for.
  try {
    bindDevice(client, platform_.make_reader());
  } catch (const std::exception& e) {
    LOG(INFO) << "no closed-library reader bound: " << e.what();
  } catch (...) {
    LOG(INFO) << "no closed-library reader bound";
  }

  const int32_t opened = platform_.open_all_cameras();
  if (opened != 0) {
    LOG(INFO) << fmt::format("no camera opened: OpenAllCameras() = {}", opened);
    return;
  }
  int32_t ids[8] = {};
  platform_.get_connected_cameras(ids);
  for (int32_t id : ids) {
    if (id == 0) continue;
    const std::string camera_serial = platform_.camera_serial(id);
    if (!camera_serial.empty() && camera_serial[0] == '-') continue;
    if (serial != "*" && serial != camera_serial) continue;
    try {
      bindDevice(client, platform_.make_camera(id, camera_serial));
    } catch (const std::exception& e) {
      LOG(ERROR) << fmt::format("camera {} (serial {}) skipped: {}", id, camera_serial, e.what());
    } catch (...) {
      LOG(ERROR) << fmt::format("camera {} (serial {}) skipped", id, camera_serial);
    }
  }
}

void Manager::unbind(Client* client) {
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    if (it->first != client) {
      ++it;
      continue;
    }
    const std::shared_ptr<DeviceInterface> device = it->second;
    it = bindings_.erase(it);
    try {
      client->deviceRemoved(device);
    } catch (...) {
      lowerCount();
      throw;
    }
    lowerCount();
  }
}

int32_t Manager::deviceUsers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_users_;
}

void Manager::bindDevice(Client* client, const std::shared_ptr<DeviceInterface>& device) {
  raiseCount();
  auto binding = bindings_.emplace(bindings_.end(), client, device);
  bool kept = false;
  try {
    kept = client->deviceAdded(device);
  } catch (...) {
    bindings_.erase(binding);
    lowerCount();
    throw;
  }
  if (!kept) {
    bindings_.erase(binding);
    lowerCount();
  }
}

void Manager::raiseCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_users_ == 0) {
    const int result = platform_.usb_init();
    if (result != 0) throw std::runtime_error(platform_.usb_error_name(result));
    keeper_ = std::thread([this] { keeperLoop(); });
  }
  ++device_users_;
}

void Manager::lowerCount() {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_users_ == 0) return;
    last = --device_users_ == 0;
  }
  if (!last) return;
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  platform_.usb_exit();
}

void Manager::keeperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return device_users_ == 0; });
  platform_.close_all_cameras();
}

}  // namespace Ostrel::Device
