#include "libvorn/usb_backend.h"

#include <mutex>

namespace vorn {
namespace {

std::mutex& BackendLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<UsbBackend>& Installed() {
  static std::shared_ptr<UsbBackend> backend;
  return backend;
}

}  // namespace

std::shared_ptr<UsbBackend> CurrentUsbBackend() {
  std::lock_guard<std::mutex> guard(BackendLock());
  if (!Installed()) Installed() = MakeLibusbBackend();
  return Installed();
}

void SetUsbBackend(std::shared_ptr<UsbBackend> backend) {
  std::lock_guard<std::mutex> guard(BackendLock());
  Installed() = std::move(backend);
}

}  // namespace vorn
