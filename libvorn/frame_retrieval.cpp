// Frames for the host: raw (GetImageLive) or decoded to RGB (GetRGBFrame2).

#include <chrono>

#include "libvorn/api_guard.h"
#include "libvorn/bayer_decode.h"
#include "libvorn/camera_table.h"
#include "libvorn/libvorn.h"
#include "libvorn/light_compensation.h"
#include "libvorn/log_msg.h"
#include "libvorn/mode_calibration.h"
#include "libvorn/qvr_compens_helper.h"

using namespace vorn;

extern "C" {

int32_t GetImageLive(int32_t did, uint8_t* out, int32_t compensate) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    const int32_t code = ItfCaptureFrame(did, out, 0);
    if (code != 0 || compensate != 1) return code;
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_OK;
    // Compensation never changes the code: without a usable calibration
    // the frame stays as captured.
    std::lock_guard<std::mutex> guard(camera->compens_lock);
    if (camera->imgProcessorSupported) {
      CompensateQvrFrame(*camera, out);
      return KR_OK;
    }
    if (LoadCurModeCalibration(camera, L"") != 0) return KR_OK;
    const int index = LC_getCurMapIndex(*camera);
    const int32_t W = camera->HorRes, H = camera->VertRes - 2;
    if (index >= 0 && W > 0 && H > 0)
      lightCompens(out, &camera->devlc.maps[index], static_cast<unsigned>(W), static_cast<unsigned>(H),
                   camera->WBBlackLevel);
    return KR_OK;
  });
}

int32_t GetRGBFrame2(int32_t did, uint8_t* out, bool demosaic, bool rgb, bool flip, int32_t stride,
                     int32_t compensate) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) {
      print_log_msg(LOG_ERROR, "KR_NOTINIT");
      return KR_NOTINIT;
    }
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) {
      print_log_msg(LOG_ERROR, "KR_NODEV");
      return KR_NODEV;
    }
    print_log_msg(LOG_INFO, "GetRGBFrame2 DID: %d", did);
    if (out == nullptr) return KR_BADARG;
    // Demosaicing writes three bytes per pixel whether or not rgb is asked.
    const int32_t width = camera->HorRes;
    const int32_t rows = camera->VertRes - 2;
    const int64_t needed = (rgb || demosaic) ? int64_t{width} * 3 : int64_t{width};
    if (stride == 0) stride = static_cast<int32_t>(needed);
    if (stride < needed) return KR_BADARG;
    bool greenFirst = false, blueSide = false;
    PatternFlags(camera->PatternType, &greenFirst, &blueSide);
    const auto start = std::chrono::steady_clock::now();
    const int32_t code = GetImageLive(did, camera->pTempMap.get(), compensate);
    if (code != 0) {
      print_log_msg(LOG_ERROR, "GetImageLive err %d", code);
      return code;
    }
    DecodeBayerBilinear(camera->pTempMap.get(), out, demosaic, rgb, width, rows, flip,
                        greenFirst, blueSide, stride);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    print_log_msg(LOG_INFO, "GetRGBFrame2 Done DID: %d Elapsed: %d", did, static_cast<int>(elapsed));
    return KR_OK;
  });
}

int32_t GetRGBFrame(int32_t did, uint8_t* out, bool demosaic, bool rgb, bool flip, int32_t stride) {
  return GetRGBFrame2(did, out, demosaic, rgb, flip, stride, 0);
}

}  // extern "C"
