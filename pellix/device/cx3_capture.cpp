// The camera scanner's capture sequences on its worker thread: the plain and
// the automatic-exposure scan, the preview, one light under the current
// correction mode, a burst, the wait for the exposure to settle, and the
// delivery to the master.

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "libvorn/libvorn.h"
#include "pellix/device/cx3.h"
#include "pellix/device/device_settings.h"

namespace Ostrel::Device {
namespace {

constexpr std::chrono::milliseconds kFailedFramePause{10};

// factor x value in single precision, truncated, within [0, limit]; a factor
// that is not a number gives 0.
int32_t Scaled(float factor, float value, float limit) {
  const float product = factor * value;
  if (std::isnan(product)) return 0;
  return static_cast<int32_t>(std::clamp(product, 0.0f, limit));
}

bool Requested(const std::set<Light>& lights, Light light) { return lights.empty() || lights.count(light) != 0; }

}  // namespace

void Cx3::plainScan(const std::set<Light>& lights, const CaptureWorker::StopFuture& stop) {
  try {
    selectFrameSizeMode(1);
    for (const LightDef& def : lights_) {
      if (CaptureWorker::StopRequested(stop)) break;
      if (!Requested(lights, def.light)) continue;
      try {
        selectLightMode(def.mode);
        deliver(def.light, captureLight(def));
      } catch (const std::exception& e) {
        report(e.what());
        break;
      } catch (...) {
        report("unknown error");
        break;
      }
    }
    selectLightMode(0);
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  finish();
  stop.wait();
}

void Cx3::autoExposureScan(const std::set<Light>& lights, const CaptureWorker::StopFuture& stop) {
  try {
    std::vector<const LightDef*> chosen;
    for (const LightDef& def : lights_) {
      if (Requested(lights, def.light)) chosen.push_back(&def);
    }
    selectFrameSizeMode(0);
    selectLightMode(1);
    enableAutoExposure(true);
    Image image = newFrameImage();
    for (const LightDef* def : chosen) {
      selectLightMode(def->mode);
      waitExposureSettled(stop, image, nullptr);
    }
    selectFrameSizeMode(1);
    for (const LightDef* def : chosen) {
      try {
        selectLightMode(def->mode);
        deliver(def->light, captureLight(*def));
      } catch (const std::exception& e) {
        report(e.what());
      } catch (...) {
        report("unknown error");
      }
    }
    selectFrameSizeMode(0);
    selectLightMode(0);
    enableAutoExposure(false);
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  finish();
  stop.wait();
}

void Cx3::preview(const CaptureWorker::StopFuture& stop) {
  try {
    selectFrameSizeMode(0);
    selectLightMode(1);
    enableAutoExposure(auto_exposure_);
    Image image = newFrameImage();
    image.setTag(static_cast<int32_t>(Light::IR));
    checkFrameFits(image);
    while (!CaptureWorker::StopRequested(stop)) {
      if (GetImageLive(device_id_, image.data(), 0) == 0) {
        if (master_ != nullptr) master_->onPreviewFrame(image);
      } else {
        // A failed frame is dropped; the pause keeps a camera that fails
        // every frame from spinning the thread.
        stop.wait_for(kFailedFramePause);
      }
      if (auto_exposure_) checkExposure();
    }
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  SetLightMode(device_id_, 0);
  stop.wait();
}

Image Cx3::captureLight(const LightDef& light) {
  Image image = newFrameImage();
  if (correction_mode_ == 0 || correction_mode_ == 1) {
    checkFrameFits(image);
    if (GetImageLive(device_id_, image.data(), correction_mode_) != 0) {
      throw std::runtime_error("Ошибка при захвате кадра");
    }
    return image;
  }
  const auto vnp = light.corrections.find(kVnp);
  if (vnp == light.corrections.end()) throw std::runtime_error("IP без КНО пока не поддерживается");
  const uint16_t reference = vnp->second.processor.getRef();
  const auto type = static_cast<QELA::Type>(static_cast<uint32_t>(correction_mode_));
  // A copy: the capture never changes the stored correction; its processor
  // shares the stored map.
  Correction correction = light.corrections.count(type) != 0 ? light.corrections.at(type) : vnp->second;
  if (correction.ramps.empty()) {
    throw std::runtime_error(fmt::format("the correction of the light {} has no LED sets", light.key));
  }
  if (type == kPgrnp && light.corrections.count(type) != 0) {
    checkExposure();
    const AecState& state = *aec_;
    SetExposition(device_id_, Scaled(exposureFactor(), static_cast<float>(state.exposure), 4000.0f), 0);
    SetGlobalGain(device_id_, Scaled(gainFactor(), static_cast<float>(state.gain), 255.0f), 0);
  }
  correction.processor.setRef(reference);
  correction.processor.setDebug(false);
  correction.processor.start();
  for (const auto& set : correction.ramps) {
    setLedsBrightness(set.data());
    captureBurst(image);
    correction.processor.next(image);
  }
  correction.processor.finish(image);
  return image;
}

void Cx3::captureBurst(Image& image) {
  if (image.format() == PixelFormat::Invalid) image = newFrameImage();
  checkFrameFits(image);
  for (int i = 0; i < 4; ++i) {
    const int32_t result = ItfCaptureFrame(device_id_, image.data(), 0);
    if (result != 0) throw std::runtime_error(fmt::format("ItfCaptureFrame() return {}", result));
  }
}

bool Cx3::waitExposureSettled(const CaptureWorker::StopFuture& stop, Image& image, uint8_t* reached) {
  using Clock = std::chrono::steady_clock;
  const auto limit = CurrentDeviceSettings().exposure_settle_limit;
  if (image.format() == PixelFormat::Invalid) image = newFrameImage();
  checkFrameFits(image);
  const Clock::time_point start = Clock::now();
  uint8_t previous = 0;
  bool changed = true;
  for (;;) {
    if (CaptureWorker::StopRequested(stop)) return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (elapsed > limit) {
      LOG(ERROR) << fmt::format("  Установка АЭ не удалась в течение {}мс", elapsed.count());
      if (reached != nullptr) *reached = previous;
      return true;
    }
    for (int i = 0; i < 4; ++i) {
      const int32_t result = GetImageLive(device_id_, image.data(), 0);
      if (result != 0) {
        const std::string text = fmt::format("GetImageLive() = {}", result);
        LOG(ERROR) << text;
        report(text);
      }
    }
    const uint8_t value = checkExposure();
    if (value == previous) {
      if (!changed) {
        if (reached != nullptr) *reached = value;
        return true;
      }
      changed = false;
    } else {
      previous = value;
      changed = true;
    }
  }
}

void Cx3::deliver(Light light, Image image) {
  if (master_ == nullptr) return;
  switch (light) {
    case Light::White: master_->onWhiteImage(std::move(image)); break;
    case Light::IR: master_->onIrImage(std::move(image)); break;
    case Light::UV: master_->onUvImage(std::move(image)); break;
    default: break;
  }
}

}  // namespace Ostrel::Device
