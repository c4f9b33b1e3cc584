#include "core/scanengine/ostrek_scan_controller.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <set>
#include <stdexcept>

#include "common/exceptions.h"
#include "common/image.h"
#include "core/scanengine/scan_settings.h"
#include "pellix/device/cx3.h"

namespace qz::scan {

OstrekScanController::OstrekScanController(std::shared_ptr<Ostrel::Device::ScannerInterface> device)
    : device_(std::move(device)) {
  try {
    device_->setMaster(this);
  } catch (...) {
    // A half-attached device must not keep a pointer to a controller that
    // never came to be.
    try {
      device_->releaseMaster();
    } catch (...) {
    }
    throw;
  }
  if (auto* camera = dynamic_cast<Ostrel::Device::Cx3*>(device_.get())) camera->setAutoExposure(false);
}

OstrekScanController::~OstrekScanController() {
  try {
    device_->releaseMaster();
  } catch (...) {
    VLOG(1) << "An error occurred in ~OstrekScanController";
  }
}

void OstrekScanController::Scan(int mask) {
  std::future<void> completion;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    completion_ = std::promise<void>();
    completion = completion_.get_future();
    scan_error_text_.clear();
    for (Slot* slot : {&white_, &infrared_, &ultraviolet_}) {
      slot->updated = false;
      slot->image.reset();
    }
  }
  std::set<Ostrel::Light> lights;
  if (mask & 1) lights.insert(Ostrel::Light::White);
  if (mask & 2) lights.insert(Ostrel::Light::IR);
  if (mask & 4) lights.insert(Ostrel::Light::UV);
  try {
    device_->scan(lights);
  } catch (const std::exception& e) {
    throw common::InternalException((std::string("Error occured during scanning: ") + e.what()).c_str());
  }
  const std::chrono::milliseconds limit = GetScanSettings().scan_timeout;
  if (completion.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error(fmt::format("Scan timed out: the scanner did not finish within {} ms", limit.count()));
  }
  completion.get();
}

void OstrekScanController::Stop() { device_->stop(); }

const OstrekScanController::Slot* OstrekScanController::SlotOf(int code) const {
  switch (code) {
    case 1: return &white_;
    case 2: return &infrared_;
    case 4: return &ultraviolet_;
    default: return nullptr;
  }
}

bool OstrekScanController::IsUpdated(int code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Slot* slot = SlotOf(code);
  return slot != nullptr && slot->updated;
}

common::Image* OstrekScanController::GetImage(int code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Slot* slot = SlotOf(code);
  if (slot == nullptr || !slot->image) throw std::runtime_error("No such image");
  return slot->image.get();
}

std::unique_ptr<common::Image> OstrekScanController::TakeImage(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* slot = SlotOf(code);
  if (slot == nullptr || !slot->image) throw std::runtime_error("No such image");
  return std::move(slot->image);
}

bool OstrekScanController::HasError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::string OstrekScanController::GetErrorText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_text_;
}

std::string OstrekScanController::GetScanErrorText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scan_error_text_;
}

std::unique_ptr<common::Image> OstrekScanController::Convert(const Ostrel::Image& frame, bool white) {
  if (frame.format() == Ostrel::PixelFormat::Invalid) {
    throw common::InternalException("Ostrel::PixelFormat::Invalid: empty image");
  }
  Ostrel::Image source = frame;
  int channels = 0;
  if (frame.isBayer8()) {
    source = frame.convert(Ostrel::PixelFormat::RGB8);
    channels = 3;
  } else if (frame.format() == Ostrel::PixelFormat::RGB8) {
    channels = 3;
  } else if (frame.format() == Ostrel::PixelFormat::Gray8) {
    channels = 1;
  } else {
    if (white) throw common::InternalException("Unknown PixelFormat from Ostrel scanner");
    return nullptr;
  }
  const uint64_t stride = source.lineSize();
  const uint64_t bytes = stride * source.height();
  if (source.data() == nullptr || bytes == 0 || source.size() < bytes || bytes > static_cast<uint64_t>(INT_MAX)) {
    throw common::InternalException("Ostrel scanner frame does not hold its pixels");
  }
  return std::unique_ptr<common::Image>(common::CreateImageFromBuffer(
      source.data(), static_cast<int>(bytes), source.width(), source.height(), static_cast<int>(stride), channels));
}

void OstrekScanController::Store(int code, const Ostrel::Image& frame) {
  std::unique_ptr<common::Image> image = Convert(frame, code == 1);
  if (!image) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* slot = SlotOf(code);
  slot->image = std::move(image);
  slot->updated = true;
}

void OstrekScanController::onPreviewFrame(Ostrel::Image) {}
void OstrekScanController::onWhiteImage(Ostrel::Image image) { Store(1, image); }
void OstrekScanController::onIrImage(Ostrel::Image image) { Store(2, image); }
void OstrekScanController::onUvImage(Ostrel::Image image) { Store(4, image); }
void OstrekScanController::onHook() {}

void OstrekScanController::onDeviceError(const std::string& text) {
  LOG(WARNING) << "scanner device error: " << text;
  std::lock_guard<std::mutex> lock(mutex_);
  error_text_ = text;
  error_ = true;
  scan_error_text_ += scan_error_text_.empty() ? text : "; " + text;
}

void OstrekScanController::onFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  completion_.set_value();
}

}  // namespace qz::scan
