#include "pellix/device/zero.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pellix/device/device_settings.h"
#include "platform/veska3/veska3.h"

namespace Ostrel::Device {

namespace veska = ostrek::veska;

// The library's two records, in one block: the passport record follows the
// reader record directly.
struct Zero::Records {
  veska::tagREADER_DATA reader;
  veska::PASSPORT_DATAEX passport;
};

namespace {

using Receiver = void (*)(ScannerMaster&, Image);

struct LightEntry {
  int32_t capture_code;
  Light light;
  Receiver receiver;
};

struct Model {
  const char* name;
  int32_t live_code;
  std::vector<LightEntry> lights;
};

void ToUv(ScannerMaster& master, Image image) { master.onUvImage(std::move(image)); }
void ToWhite(ScannerMaster& master, Image image) { master.onWhiteImage(std::move(image)); }
void ToIr(ScannerMaster& master, Image image) { master.onIrImage(std::move(image)); }

// The reader models, keyed by USB product id, with their lights in capture
// order.
const std::map<uint32_t, Model>& Models() {
  static const std::map<uint32_t, Model> models = {
      {531, {"M-ALPHA-02", 8, {{9, Light::UV, &ToUv}, {7, Light::White, &ToWhite}, {8, Light::IR, &ToIr}}}},
      {532, {"M-DELTA", 8, {{8, Light::IR, &ToIr}}}},
      {534, {"M-GAMMA", 8, {{9, Light::UV, &ToUv}, {7, Light::White, &ToWhite}, {8, Light::IR, &ToIr}}}},
  };
  return models;
}

struct CaptureMode {
  int frame_size_type;  // 0 preview, 1 normal, 2 full
  int channel_selector;
  PixelFormat format;
};

// One row per capture code of the library.
const std::map<int32_t, CaptureMode>& CaptureModes() {
  static const std::map<int32_t, CaptureMode> modes = {
      {0, {0, 0, PixelFormat::Gray8}},  {1, {2, 1, PixelFormat::RGB8}},   {2, {2, 0, PixelFormat::Gray8}},
      {3, {2, 2, PixelFormat::RGB8}},   {4, {2, 1, PixelFormat::RGB8}},   {5, {2, 0, PixelFormat::Gray8}},
      {6, {2, 2, PixelFormat::RGB8}},   {7, {1, 1, PixelFormat::RGB8}},   {8, {1, 0, PixelFormat::Gray8}},
      {9, {1, 2, PixelFormat::RGB8}},   {10, {1, 1, PixelFormat::RGB8}},  {11, {1, 0, PixelFormat::Gray8}},
      {12, {1, 2, PixelFormat::RGB8}},  {13, {0, 0, PixelFormat::Gray8}},
  };
  return modes;
}

constexpr std::chrono::milliseconds kFailedFramePause{10};

// Width and height of a frame-size type, refusing what an image cannot hold.
std::pair<size_t, size_t> QuerySize(int frame_size_type) {
  int32_t width = 0;
  int32_t height = 0;
  int result = 0;
  switch (frame_size_type) {
    case 0: result = veska::GetPreviewImageSizeEx(&width, &height); break;
    case 1: result = veska::GetNormalImageSizeEx(&width, &height); break;
    case 2: result = veska::GetFullImageSizeEx(&width, &height); break;
    default: throw std::runtime_error("not supported frame size type");
  }
  if (result != 0 || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    throw std::runtime_error(fmt::format("the reader reported the image size {} x {} ({})", width, height, result));
  }
  return {static_cast<size_t>(width), static_cast<size_t>(height)};
}

}  // namespace

Zero::Zero() : records_(std::make_unique<Records>()) {
  static_assert(offsetof(Records, passport) == 16);
  const int vendor = CurrentDeviceSettings().zero_vendor_id;
  for (const auto& [key, model] : Models()) {
    veska::SelectScanner(vendor, static_cast<int>(key));
    if (veska::InitReaderEx(&records_->reader, &records_->passport, L"veska3.ini") == 0) {
      model_key_ = key;
      return;
    }
  }
  throw std::runtime_error("Zero device not connected");
}

Zero::~Zero() {
  worker_.Stop();
  master_ = nullptr;
}

std::string Zero::name() {
  return fmt::format("{} {}", Models().at(model_key_).name, records_->passport.serial_number);
}

float Zero::glassWidth() { throw std::runtime_error("Zero::glassWidth() not implemented"); }
float Zero::glassHeight() { throw std::runtime_error("Zero::glassHeight() not implemented"); }

void Zero::setMaster(ScannerMaster* master) { master_ = master; }

void Zero::releaseMaster() {
  worker_.Stop();
  master_ = nullptr;
}

void Zero::startPreview() {
  worker_.Start([this](CaptureWorker::StopFuture stop) { previewThread(stop); });
}

void Zero::scan(std::set<Light> lights) {
  worker_.Start([this, lights = std::move(lights)](CaptureWorker::StopFuture stop) { scanThread(lights, stop); });
}

void Zero::stop() {
  worker_.Stop();
  veska::SetIdle();
}

Image Zero::capture(int32_t capture_code) {
  const CaptureMode& mode = CaptureModes().at(capture_code);
  veska::SetFrameSizeModeLC(capture_code, true, &records_->passport);
  const int decoded = veska::GetAndDecodeImageLC(capture_code, &records_->passport, true);
  if (decoded != 0) throw std::runtime_error(fmt::format("GetAndDecodeImageLC() = {}", decoded));
  const auto [width, height] = QuerySize(mode.frame_size_type);
  Image image(width, height, mode.format);
  const uint8_t* pixels = nullptr;
  if (mode.frame_size_type == 0) {
    pixels = records_->reader.preview_pixels;
  } else {
    switch (mode.channel_selector) {
      case 0: pixels = records_->passport.grey_pixels; break;
      case 1: pixels = records_->passport.colour_pixels; break;
      case 2: pixels = records_->passport.ultraviolet_pixels; break;
      default: throw std::runtime_error("unknown error");
    }
  }
  if (pixels == nullptr) {
    throw std::runtime_error(fmt::format("GetAndDecodeImageLC() delivered no pixels for capture code {}", capture_code));
  }
  image.copyFrom(pixels);
  return image;
}

void Zero::report(const std::string& text) {
  if (master_ == nullptr) return;
  try {
    master_->onDeviceError(text);
  } catch (...) {
    LOG(ERROR) << "the scanner master failed to take the error: " << text;
  }
}

void Zero::scanThread(std::set<Light> lights, const CaptureWorker::StopFuture& stop) {
  try {
    const std::vector<LightEntry> entries = Models().at(model_key_).lights;
    for (const LightEntry& entry : entries) {
      if (CaptureWorker::StopRequested(stop)) break;
      if (!lights.empty() && lights.count(entry.light) == 0) continue;
      Image image;
      try {
        image = capture(entry.capture_code);
      } catch (const std::exception& e) {
        // A light that could not be captured is skipped; the others may
        // still come.
        report(e.what());
        continue;
      }
      if (master_ != nullptr) entry.receiver(*master_, std::move(image));
    }
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  if (master_ != nullptr) {
    try {
      master_->onFinished();
    } catch (const std::exception& e) {
      LOG(ERROR) << "the scanner master failed to take the end of a scan: " << e.what();
    } catch (...) {
      LOG(ERROR) << "the scanner master failed to take the end of a scan";
    }
  }
  veska::SetIdle();
  stop.wait();
}

void Zero::previewThread(const CaptureWorker::StopFuture& stop) {
  try {
    const int32_t code = Models().at(model_key_).live_code;
    veska::SetFrameSizeModeLC(code, true, &records_->passport);
    const auto [width, height] = QuerySize(1);
    Image frame(width, height, PixelFormat::Gray8);
    while (!CaptureWorker::StopRequested(stop)) {
      const uint8_t* pixels = nullptr;
      if (veska::GetAndDecodeImageLC(code, &records_->passport, true) == 0) pixels = records_->passport.grey_pixels;
      if (pixels == nullptr) {
        // A failed live frame is skipped; the pause keeps a reader that
        // fails every frame from spinning the thread.
        stop.wait_for(kFailedFramePause);
        continue;
      }
      frame.copyFrom(pixels);
      if (master_ != nullptr) master_->onPreviewFrame(frame);
    }
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  veska::SetIdle();
  stop.wait();
}

}  // namespace Ostrel::Device
