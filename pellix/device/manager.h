#pragma once
// Finds the scanners attached to the machine, creates one device object for
// each (the closed-library reader Zero first, then every camera the camera
// driver library opened) and hands them to clients. A client asks with a
// device template: "scanner/*" for every scanner, or "scanner/<serial>".
// Devices are found only while bind runs; nothing watches for devices plugged
// in or pulled out later.
//
// While devices are bound the manager keeps the USB library's default context
// and a keeper thread that closes all cameras once the last binding is gone.
//
// A device that fails to attach (its construction or its client's acceptance
// throws) is logged and skipped; the other devices are still bound.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "pellix/device/device_interface.h"

namespace Ostrel::Device {

class Manager {
 public:
  class Client {
   public:
    // A new device; true keeps the binding, false makes the manager undo it.
    virtual bool deviceAdded(std::shared_ptr<DeviceInterface> device) = 0;
    // A bound device is taken back; the client drops its references.
    virtual void deviceRemoved(std::shared_ptr<DeviceInterface> device) = 0;

   protected:
    ~Client() = default;
  };

  // What the manager reaches outside itself. The defaults are the real
  // reader, the camera driver library and libusb; tests replace some.
  struct Platform {
    // A Zero device, or an exception when no reader answers.
    std::function<std::shared_ptr<DeviceInterface>()> make_reader;
    // A camera device for a library id and serial.
    std::function<std::shared_ptr<DeviceInterface>(int32_t id, const std::string& serial)> make_camera;
    std::function<std::string(int32_t id)> camera_serial;
    std::function<int32_t()> open_all_cameras;
    std::function<void(int32_t ids[8])> get_connected_cameras;
    std::function<int32_t()> close_all_cameras;
    std::function<int()> usb_init;
    std::function<void()> usb_exit;
    std::function<std::string(int code)> usb_error_name;
  };
  static Platform DefaultPlatform();

  Manager();
  explicit Manager(Platform platform);
  virtual ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Binds every device matching the template to the client. A malformed
  // template throws std::runtime_error and binds nothing.
  void bind(Client* client, const std::string& device_template);
  // Takes back every device of the client, in binding order.
  void unbind(Client* client);

  // Bindings made and not yet taken back.
  int32_t deviceUsers() const;
  bool keeperRunning() const { return keeper_.joinable(); }

 private:
  // Appends, counts and offers the device; undoes all of it when the client
  // declines or throws (the client's exception then passes on).
  void bindDevice(Client* client, const std::shared_ptr<DeviceInterface>& device);
  void raiseCount();
  void lowerCount();
  void keeperLoop();

  Platform platform_;
  std::condition_variable wake_;
  mutable std::mutex mutex_;
  std::thread keeper_;
  int32_t device_users_ = 0;
  std::list<std::pair<Client*, std::shared_ptr<DeviceInterface>>> bindings_;
};

}  // namespace Ostrel::Device
