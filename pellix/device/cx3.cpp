// The camera scanner: construction, naming, attachment, light and frame size
// switches, automatic exposure, LEDs and the worker thread.

#include "pellix/device/cx3.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <stdexcept>
#include <utility>

#include "libvorn/libvorn.h"

namespace Ostrel::Device {

const std::map<int32_t, std::string> Cx3::modelNames = {
    {2050, "M-ALPHA-04"},
    {2054, "M-EPSILON"},
};

Cx3::Cx3(int deviceId, const std::string& serial)
    : device_id_(deviceId), serial_(serial), aec_(std::make_unique<AecState>()) {
  int32_t pid = 0;
  if (GetDevicePID(device_id_, &pid) == 0) product_id_ = pid;
}

Cx3::~Cx3() {
  stopWorker();
  master_ = nullptr;
}

std::string Cx3::serialNumber(int deviceId) {
  char buffer[64] = {};
  const int32_t result = GetUsbSerialNumber(deviceId, buffer, sizeof buffer);
  // Positive codes (no such camera, library not open) fail as much as the
  // negative ones of a failed read.
  if (result != 0) {
    LOG(ERROR) << fmt::format("- GetUsbSerialNumber() = {}", result);
    return "UNKNOWN";
  }
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

void Cx3::setAutoExposure(bool on) { auto_exposure_ = on; }

std::string Cx3::name() { return fmt::format("{} {}", modelNames.at(product_id_), serial_); }

float Cx3::glassWidth() { return 132.0f; }
float Cx3::glassHeight() { return 95.0f; }

void Cx3::setMaster(ScannerMaster* master) {
  master_ = master;
  lights_ = defaultLights();
  frame_modes_.clear();
  for (const auto& [mode, name] : {std::pair{0, "preview"}, std::pair{1, "full"}}) {
    selectFrameSizeMode(mode);
    const auto width = static_cast<uint16_t>(GetHRes(device_id_));
    const auto height = static_cast<uint16_t>(GetVRes(device_id_));
    uint8_t code = 0;
    if (GetPatternType(device_id_, &code) != 0) {
      const char* text = "не удалось получить сведения о формате изображения";
      LOG(ERROR) << text;
      throw std::runtime_error(text);
    }
    if (code < 193 || code > 196) {
      const char* text = "формат изображения, предлагаемый устройством, не поддерживается";
      LOG(ERROR) << text;
      throw std::runtime_error(text);
    }
    frame_modes_.push_back({mode, name, static_cast<PixelFormat>(code - 191), width, height});
  }
  selectFrameSizeMode(0);
  if (!loadSettings()) applyDefaultCorrections();
}

void Cx3::releaseMaster() {
  stopWorker();
  master_ = nullptr;
  lights_.clear();
}

void Cx3::startPreview() {
  startWorker([this](const CaptureWorker::StopFuture& stop) { preview(stop); });
}

void Cx3::scan(std::set<Light> lights) {
  const bool automatic = auto_exposure_;
  startWorker([this, automatic, lights = std::move(lights)](const CaptureWorker::StopFuture& stop) {
    if (automatic) autoExposureScan(lights, stop);
    else plainScan(lights, stop);
  });
}

void Cx3::stop() {
  stopWorker();
  SetLightMode(device_id_, 0);
}

void Cx3::setLedBrightness(uint8_t led, uint8_t brightness) { SetLedBrightness(device_id_, led, brightness, 0); }

void Cx3::setLedsBrightness(const uint8_t* brightness) { SetLedsBrightness(device_id_, brightness); }

void Cx3::calibrate() {
  startWorker([this](const CaptureWorker::StopFuture& stop) { calibration(stop); });
}

void Cx3::setMode(int mode) { correction_mode_ = mode; }
void Cx3::setExposureFactor(float factor) { exposure_factor_ = factor; }
void Cx3::setGainFactor(float factor) { gain_factor_ = factor; }
float Cx3::exposureFactor() { return exposure_factor_; }
float Cx3::gainFactor() { return gain_factor_; }

void Cx3::selectFrameSizeMode(int mode) {
  const int32_t result = SetFrameSizeMode(device_id_, mode, 0);
  if (result != 0) LOG(ERROR) << fmt::format("error: SetFrameSizeMode(_did, KR_FM1, KR_IR) = {}", result);
  frame_width_ = GetHRes(device_id_);
  frame_height_ = GetVRes(device_id_);
  current_light_ = 0;
  current_frame_size_mode_ = mode;
}

void Cx3::selectLightMode(int mode) {
  const int32_t result = SetLightMode(device_id_, static_cast<uint8_t>(mode));
  if (result != 0) LOG(ERROR) << fmt::format("error: SetLightMode(_did, KR_IR) = {}", result);
  current_light_ = mode == 0 ? 0 : static_cast<int32_t>(lightByMode(mode).light);
}

const Cx3::LightDef& Cx3::lightByMode(int mode) const {
  for (const LightDef& light : lights_) {
    if (light.mode == mode) return light;
  }
  throw std::out_of_range("LM is out of range");
}

const Cx3::FrameMode& Cx3::currentFrameMode() const {
  for (const FrameMode& mode : frame_modes_) {
    if (mode.mode == current_frame_size_mode_) return mode;
  }
  throw std::out_of_range("FM is out of range");
}

Image Cx3::newImage(PixelFormat format) {
  // A camera that reports no geometry gives an empty image, never a
  // negative size.
  const size_t width = frame_width_ > 0 ? static_cast<size_t>(frame_width_) : 0;
  const size_t height = frame_height_ > 0 ? static_cast<size_t>(frame_height_) : 0;
  Image image(width, height, format);
  image.setTag(current_light_);
  image.setPpm({static_cast<float>(frame_width_) * 1000.0f / glassWidth(),
                static_cast<float>(frame_height_) * 1000.0f / glassHeight()});
  return image;
}

Image Cx3::newFrameImage() { return newImage(currentFrameMode().format); }

bool Cx3::enableAutoExposure(bool on) {
  uint8_t params[7] = {};
  int32_t result = GetAECParams(device_id_, params);
  if (result != 0) {
    LOG(ERROR) << fmt::format("error: GetAECParams() = {}", result);
    return false;
  }
  params[0] = on ? 1 : 0;
  result = SetAEC(device_id_, params, 0);
  if (result != 0) {
    LOG(ERROR) << fmt::format("error: SetAEC() = {}", result);
    return false;
  }
  return true;
}

void Cx3::setExposureDetector(int kind, int window) {
  uint8_t params[7] = {};
  int32_t result = GetAECParams(device_id_, params);
  if (result != 0) throw std::runtime_error(fmt::format("error: GetAECParams() = {}", result));
  if (kind == 128) {
    params[0] = 0;
  } else {
    params[0] = 1;
    params[1] = static_cast<uint8_t>(kind);
    if (kind == 0) params[4] = static_cast<uint8_t>(window);
    if (kind == 1) params[5] = static_cast<uint8_t>(window);
  }
  result = SetAEC(device_id_, params, 0);
  if (result != 0) throw std::runtime_error(fmt::format("error: SetAEC() = {}", result));
}

uint8_t Cx3::checkExposure() {
  AecState& state = *aec_;
  const int32_t result = CheckAEC(device_id_, &state.level, &state.reached, &state.exposure, &state.gain);
  if (result != 0) {
    LOG(ERROR) << fmt::format("error: CheckAEC() = {}", result);
    return 0;
  }
  VLOG(3) << fmt::format("level: {}, real: {}, exp: {}, gain: {}", state.level, state.reached, state.exposure,
                         state.gain);
  return state.reached;
}

void Cx3::startWorker(std::function<void(const CaptureWorker::StopFuture&)> sequence) {
  worker_.Start([sequence = std::move(sequence)](CaptureWorker::StopFuture stop) { sequence(stop); });
}

void Cx3::stopWorker() { worker_.Stop(); }

void Cx3::report(const std::string& text) {
  if (master_ == nullptr) return;
  try {
    master_->onDeviceError(text);
  } catch (...) {
    LOG(ERROR) << "the scanner master failed to take the error: " << text;
  }
}

void Cx3::finish() {
  if (master_ == nullptr) return;
  try {
    master_->onFinished();
  } catch (const std::exception& e) {
    LOG(ERROR) << "the scanner master failed to take the end of a capture: " << e.what();
  } catch (...) {
    LOG(ERROR) << "the scanner master failed to take the end of a capture";
  }
}

void Cx3::checkFrameFits(const Image& image) const {
  const uint64_t needed = static_cast<uint64_t>(GetHRes(device_id_) > 0 ? GetHRes(device_id_) : 0) *
                          static_cast<uint64_t>(GetVRes(device_id_) > 0 ? GetVRes(device_id_) : 0);
  if (needed > 0 && (image.data() == nullptr || image.size() < needed)) {
    throw std::runtime_error(
        fmt::format("the frame buffer holds {} bytes, the camera delivers {}", image.size(), needed));
  }
}

}  // namespace Ostrel::Device
