#pragma once
// The USB operations under the cyusb_* layer. Production talks to libusb;
// tests install a simulated camera with SetUsbBackend, never exported.
//
// Ownership: an open device keeps its context alive, and whoever still uses
// a device (a capture thread that did not stop in time) keeps the device
// open; a context ends the library session when its last user lets go.

#include <cstdint>
#include <memory>
#include <vector>

struct libusb_device_handle;

namespace vorn {

// Error codes of libusb used by the library.
enum : int {
  kUsbSuccess = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorNoMem = -11,
  kUsbErrorNotSupported = -12,
  kUsbErrorOther = -99,
};

// libusb's capability numbers.
enum : uint32_t {
  kCapHasCapability = 0x0000,
  kCapHasHotplug = 0x0001,
  kCapHasHidAccess = 0x0100,
  kCapSupportsDetachKernelDriver = 0x0101,
};

struct UsbDeviceInfo {
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t bcdDevice = 0;
  uint8_t bus = 0;
  uint8_t address = 0;
};

class UsbContext;

// One opened device. Closing is destruction.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  // The handle handed out by OpenDevDriver: libusb's own, or an opaque token
  // of a simulated device.
  virtual libusb_device_handle* Raw() = 0;
  virtual UsbDeviceInfo Info() = 0;
  virtual int Speed() = 0;
  virtual int MaxPacketSize(uint8_t endpoint) = 0;
  virtual int GetConfiguration(int* config) = 0;
  // Reads the active configuration descriptor; `total_length` is its wTotalLength.
  virtual int GetActiveConfigDescriptor(int* total_length) = 0;
  virtual int ClaimInterface(int number) = 0;
  virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred,
                           unsigned timeout_ms) = 0;
  // Bytes transferred, or a negative error.
  virtual int ControlTransfer(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                              uint8_t* data, uint16_t length, unsigned timeout_ms) = 0;
};

// One initialised library session with its device list.
class UsbContext : public std::enable_shared_from_this<UsbContext> {
 public:
  virtual ~UsbContext() = default;
  virtual bool HasCapability(uint32_t capability) = 0;
  // Lists the attached devices (replacing the previous list); count or error.
  virtual int ListDevices(std::vector<UsbDeviceInfo>& devices) = 0;
  // Opens device `index` of the last list; the device keeps this context alive.
  virtual int Open(size_t index, std::shared_ptr<UsbDevice>& device) = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Starts a library session (libusb_init); 0 or a negative error.
  virtual int Init(std::shared_ptr<UsbContext>& context) = 0;
};

std::shared_ptr<UsbBackend> MakeLibusbBackend();

// The backend in force: libusb unless a test installed another. Passing null
// restores libusb.
std::shared_ptr<UsbBackend> CurrentUsbBackend();
void SetUsbBackend(std::shared_ptr<UsbBackend> backend);

}  // namespace vorn
