// The production USB backend: libusb-1.0's default context.

#include <libusb-1.0/libusb.h>

#include "libvorn/usb_backend.h"

namespace vorn {
namespace {

class LibusbContext;

class LibusbDevice final : public UsbDevice {
 public:
  LibusbDevice(std::shared_ptr<LibusbContext> context, libusb_device_handle* handle)
      : context_(std::move(context)), handle_(handle) {}
  ~LibusbDevice() override { libusb_close(handle_); }

  libusb_device_handle* Raw() override { return handle_; }

  UsbDeviceInfo Info() override {
    UsbDeviceInfo info;
    libusb_device* device = libusb_get_device(handle_);
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
      info.vendor = descriptor.idVendor;
      info.product = descriptor.idProduct;
      info.bcdDevice = descriptor.bcdDevice;
    }
    info.bus = libusb_get_bus_number(device);
    info.address = libusb_get_device_address(device);
    return info;
  }

  int Speed() override { return libusb_get_device_speed(libusb_get_device(handle_)); }

  int MaxPacketSize(uint8_t endpoint) override {
    return libusb_get_max_packet_size(libusb_get_device(handle_), endpoint);
  }

  int GetConfiguration(int* config) override { return libusb_get_configuration(handle_, config); }

  int GetActiveConfigDescriptor(int* total_length) override {
    libusb_config_descriptor* descriptor = nullptr;
    const int r = libusb_get_active_config_descriptor(libusb_get_device(handle_), &descriptor);
    if (r != 0) return r;
    *total_length = descriptor->wTotalLength;
    libusb_free_config_descriptor(descriptor);
    return 0;
  }

  int ClaimInterface(int number) override { return libusb_claim_interface(handle_, number); }

  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   unsigned timeout_ms) override {
    return libusb_bulk_transfer(handle_, endpoint, data, length, transferred, timeout_ms);
  }

  int ControlTransfer(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                      uint8_t* data, uint16_t length, unsigned timeout_ms) override {
    return libusb_control_transfer(handle_, request_type, request, value, index, data, length,
                                   timeout_ms);
  }

 private:
  std::shared_ptr<LibusbContext> context_;
  libusb_device_handle* handle_;
};

class LibusbContext final : public UsbContext {
 public:
  ~LibusbContext() override {
    FreeList();
    libusb_exit(nullptr);
  }

  bool HasCapability(uint32_t capability) override { return libusb_has_capability(capability) != 0; }

  int ListDevices(std::vector<UsbDeviceInfo>& devices) override {
    FreeList();
    devices.clear();
    const ssize_t count = libusb_get_device_list(nullptr, &list_);
    if (count < 0) {
      list_ = nullptr;
      return static_cast<int>(count);
    }
    count_ = static_cast<size_t>(count);
    for (size_t i = 0; i < count_; ++i) {
      UsbDeviceInfo info;
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(list_[i], &descriptor) == 0) {
        info.vendor = descriptor.idVendor;
        info.product = descriptor.idProduct;
        info.bcdDevice = descriptor.bcdDevice;
      }
      info.bus = libusb_get_bus_number(list_[i]);
      info.address = libusb_get_device_address(list_[i]);
      devices.push_back(info);
    }
    return static_cast<int>(count_);
  }

  int Open(size_t index, std::shared_ptr<UsbDevice>& device) override {
    if (list_ == nullptr || index >= count_) return kUsbErrorNotFound;
    libusb_device_handle* handle = nullptr;
    const int r = libusb_open(list_[index], &handle);
    if (r != 0) return r;
    device = std::make_shared<LibusbDevice>(
        std::static_pointer_cast<LibusbContext>(shared_from_this()), handle);
    return 0;
  }

 private:
  void FreeList() {
    if (list_ != nullptr) libusb_free_device_list(list_, 1);
    list_ = nullptr;
    count_ = 0;
  }

  libusb_device** list_ = nullptr;
  size_t count_ = 0;
};

class LibusbBackend final : public UsbBackend {
 public:
  int Init(std::shared_ptr<UsbContext>& context) override {
    const int r = libusb_init(nullptr);
    if (r != 0) return r;
    context = std::make_shared<LibusbContext>();
    return 0;
  }
};

}  // namespace

std::shared_ptr<UsbBackend> MakeLibusbBackend() { return std::make_shared<LibusbBackend>(); }

}  // namespace vorn
