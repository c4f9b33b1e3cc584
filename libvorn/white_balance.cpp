#include "libvorn/white_balance.h"

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "libvorn/api_guard.h"
#include "libvorn/camera_table.h"
#include "libvorn/commands.h"
#include "libvorn/libvorn.h"
#include "libvorn/lights.h"
#include "libvorn/log_msg.h"

namespace vorn {
namespace {

constexpr uint32_t kGainSlots[3] = {0x1D0, 0x1F0, 0x210};
constexpr int kFramesPerMeasurement = 5;

// Calls `visit(E0, O0, E1, O1)` for every used cell.
template <typename Visit>
void ForUsedCells(const wbImgInfo& info, Visit&& visit) {
  if (info.data == nullptr || info.bpr <= 0 || info.h < 0 || info.w < 0) return;
  const int64_t I = (int64_t{info.h} + 2) / 2;
  const int64_t J = (int64_t{info.w} + 2) / 4;
  for (int64_t i = 0; i < I; ++i) {
    if (!(0.4 * static_cast<double>(I) < static_cast<double>(i) && static_cast<double>(i) < 0.6 * static_cast<double>(I)))
      continue;
    // The frame holds h rows of bpr bytes.
    if (2 * i + 1 >= int64_t{info.h}) continue;
    for (int64_t j = 0; j < J; ++j) {
      if (!(0.4 * static_cast<double>(J) < static_cast<double>(j) && static_cast<double>(j) < 0.6 * static_cast<double>(J)))
        continue;
      if (4 * j + 3 >= info.bpr) continue;
      const uint8_t* r0 = info.data + static_cast<size_t>(2 * i) * static_cast<size_t>(info.bpr) + 4 * j;
      const uint8_t* r1 = r0 + info.bpr;
      visit((r0[0] + r0[2]) / 2.0, (r0[1] + r0[3]) / 2.0, (r1[0] + r1[2]) / 2.0, (r1[1] + r1[3]) / 2.0);
    }
  }
}

std::array<double, 4> Canonical(const wbImgInfo& info, double e0, double o0, double e1, double o1) {
  if (info.gLine == 0 && info.gb == 0) return {e0, o0, e1, o1};
  if (info.gLine == 1 && info.gb == 0) return {o0, e0, o1, e1};
  if (info.gLine == 1 && info.gb == 1) return {e1, o1, e0, o0};
  return {o1, e1, o0, e0};
}

}  // namespace

void wbPatternFlags(uint8_t code, uint8_t* gLine, uint8_t* gb) {
  *gLine = code == 0xC2 || code == 0xC3 ? 1 : 0;
  *gb = code == 0xC3 || code == 0xC4 ? 1 : 0;
}

int64_t wbUsedCells(const wbImgInfo& info) {
  int64_t n = 0;
  ForUsedCells(info, [&](double, double, double, double) { ++n; });
  return n;
}

uint8_t wbGetBayerColor(const wbImgInfo& info, int32_t x, int32_t y) {
  return info.data[static_cast<size_t>(y) * static_cast<size_t>(info.bpr) + static_cast<size_t>(x)];
}

void wbCalcAverCs(const wbImgInfo& info, double avg[4]) {
  double e0 = 0, o0 = 0, e1 = 0, o1 = 0;
  int64_t n = 0;
  ForUsedCells(info, [&](double a, double b, double c, double d) {
    e0 += a;
    o0 += b;
    e1 += c;
    o1 += d;
    ++n;
  });
  const std::array<double, 4> sums = Canonical(info, e0, o0, e1, o1);
  for (int k = 0; k < 4; ++k) avg[k] = sums[k] / static_cast<double>(n);
}

int32_t wbFindBaseColor(const wbImgInfo& info) {
  double avg[4];
  wbCalcAverCs(info, avg);
  double best = -1;
  int32_t base = 0;
  for (int k = 0; k < 4; ++k)
    if (avg[k] > best) {
      best = avg[k];
      base = k + 1;
    }
  return base;
}

void wbCalcAverKs(const wbImgInfo& info, int32_t base, double K[4]) {
  for (int k = 0; k < 4; ++k) K[k] = 0;
  int64_t n = 0;
  ForUsedCells(info, [&](double a, double b, double c, double d) {
    const std::array<double, 4> ch = Canonical(info, a, b, c, d);
    double v = base >= 1 && base <= 4 ? ch[static_cast<size_t>(base - 1)] - info.bl : 0;
    if (v < 0) v = 0;
    for (int k = 0; k < 4; ++k) {
      const double denominator = ch[static_cast<size_t>(k)] - info.bl;
      K[k] += denominator > 0 ? v / denominator : v;
    }
    ++n;
  });
  for (int k = 0; k < 4; ++k) K[k] /= static_cast<double>(n);
}

int32_t wbGetGainByK(double K) {
  if (!(K >= 1)) return 0;
  const double gain = (K - 1) * 128 + 0.5;
  // Far beyond any gain byte; keeps the conversion defined.
  return gain >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(gain);
}

void wbCalcGainsByKs(int32_t base, const double K[4], uint32_t gains[4]) {
  for (int k = 0; k < 4; ++k)
    if (k + 1 != base) gains[k] = static_cast<uint32_t>(wbGetGainByK(K[k]));
}

void wbCalcGainsByImg(const wbImgInfo& info, uint32_t gains[4]) {
  const int32_t base = wbFindBaseColor(info);
  double K[4];
  wbCalcAverKs(info, base, K);
  wbCalcGainsByKs(base, K, gains);
}

void wbCalcWBState(const wbImgInfo& info, double K[4]) {
  wbCalcAverKs(info, wbFindBaseColor(info), K);
}

namespace {

uint32_t GainSlot(const Camera& camera) {
  const int32_t light = camera.mLightMode;
  return kGainSlots[light >= 1 ? (light - 1) % 3 : 0];
}

int32_t SetWhiteBalanceOn(Camera& camera, const uint32_t gains[4], int32_t store) {
  const int32_t light = camera.mLightMode;
  if (light != 0 && (store & 0xFF)) {
    const uint32_t slot = GainSlot(camera);
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t r = EepromWriteByte(camera, slot + k, static_cast<uint8_t>(gains[k]));
      if (r != 0) return r;
    }
  }
  return SendCode(camera, 0x52,
                  {{1, 0x00},
                   {3, static_cast<uint8_t>(gains[0])},
                   {4, static_cast<uint8_t>(gains[1])},
                   {5, static_cast<uint8_t>(gains[2])},
                   {6, static_cast<uint8_t>(gains[3])}});
}

int32_t GetWhiteBalanceOn(Camera& camera, uint8_t gains[4]) {
  const uint32_t slot = GainSlot(camera);
  for (uint32_t k = 0; k < 4; ++k) {
    const int32_t r = EepromReadByte(camera, slot + k, &gains[k]);
    if (r != 0) return r;
  }
  return KR_OK;
}

// The frame last captured into `frame`, described for the computations.
wbImgInfo Describe(const Camera& camera, const uint8_t* frame) {
  wbImgInfo info;
  wbPatternFlags(camera.PatternType, &info.gLine, &info.gb);
  info.bl = camera.WBBlackLevel;
  info.data = frame;
  info.bpr = camera.HorRes;
  info.w = camera.HorRes - 2;
  info.h = camera.VertRes - 2;
  return info;
}

int32_t CaptureFrames(int32_t did, uint8_t* buffer) {
  for (int k = 0; k < kFramesPerMeasurement; ++k) {
    const int32_t r = ItfCaptureFrame(did, buffer, 0);
    if (r != 0) return r;
  }
  return KR_OK;
}

}  // namespace
}  // namespace vorn

using namespace vorn;

extern "C" {

int32_t SetWhiteBalance(int32_t did, uint32_t g1, uint32_t g2, uint32_t g3, uint32_t g4, int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    const uint32_t gains[4] = {g1, g2, g3, g4};
    return SetWhiteBalanceOn(*camera, gains, store);
  });
}

int32_t GetWhiteBalance(int32_t did, uint32_t* g1, uint32_t* g2, int32_t* g3, int32_t* g4) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (g1 == nullptr || g2 == nullptr || g3 == nullptr || g4 == nullptr) return KR_BADARG;
    const uint32_t slot = GainSlot(*camera);
    uint8_t byte = 0;
    int32_t r = EepromReadByte(*camera, slot, &byte);
    if (r != 0) return r;
    *g1 = byte;
    if ((r = EepromReadByte(*camera, slot + 1, &byte)) != 0) return r;
    *g2 = byte;
    if ((r = EepromReadByte(*camera, slot + 2, &byte)) != 0) return r;
    *g3 = byte;
    if ((r = EepromReadByte(*camera, slot + 3, &byte)) != 0) return r;
    *g4 = byte;
    return KR_OK;
  });
}

int32_t WhiteBalance(int32_t did, int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_NODEV;
    uint8_t* buffer = camera->pTempWBMap.get();
    if (buffer == nullptr) return KR_NOTINIT;
    // A frame with no cell in its central window gives no usable gains:
    // refuse before the camera's gains are touched.
    if (wbUsedCells(Describe(*camera, buffer)) == 0) return KR_BADARG;
    int32_t r = KR_OK;
    if (FeatureMask(camera->PIDConCam) & kFeatureAutoWhiteBalance)
      if ((r = SetAutoWhiteBalanceOn(*camera, 0)) != 0) return r;
    uint8_t old[4] = {};
    r = GetWhiteBalanceOn(*camera, old);
    print_log_msg(LOG_VERBOSE, "WhiteBalance DID: %d oldG1 %d oldG2 %d oldG3 %d oldG4 %d", did, old[0], old[1],
                  old[2], old[3]);
    if (r != 0) return r;
    const uint32_t neutral[4] = {0, 0, 0, 0};
    if ((r = SetWhiteBalanceOn(*camera, neutral, 0)) != 0) return r;
    if ((r = CaptureFrames(did, buffer)) != 0) return r;
    const wbImgInfo info = Describe(*camera, buffer);
    print_log_msg(LOG_VERBOSE, "WhiteBalance DID: %d gb %d gLine %d bl %d w %d h %d bpr %d HR %d VR %d", did,
                  info.gb, info.gLine, info.bl, info.w, info.h, info.bpr, camera->HorRes.load(),
                  camera->VertRes.load());
    uint32_t gains[4] = {0, 0, 0, 0};
    wbCalcGainsByImg(info, gains);
    print_log_msg(LOG_VERBOSE, "WhiteBalance DID: %d resG1 %d resG2 %d resG3 %d resG4 %d", did, gains[0], gains[1],
                  gains[2], gains[3]);
    for (uint32_t& g : gains)
      if (g > 255) g = 255;
    if ((r = SetWhiteBalanceOn(*camera, gains, store)) != 0) return r;
    if ((r = CaptureFrames(did, buffer)) != 0) return r;
    double K[4];
    wbCalcWBState(Describe(*camera, buffer), K);
    {
      std::lock_guard<std::mutex> guard(camera->compens_lock);
      for (int k = 0; k < 4; ++k) camera->kCoef[static_cast<size_t>(k)] = K[k];
    }
    print_log_msg(LOG_VERBOSE, "WhiteBalance DID: %d resC1 %f resC2 %f resC3 %f resC4 %f", did, K[0], K[1], K[2],
                  K[3]);
    return KR_OK;
  });
}

int32_t WBState(int32_t did, double out[4]) {
  return VORN_GUARDED(KR_FAILED, {
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_NODEV;
    if (out == nullptr) return KR_BADARG;
    const uint8_t* frame = camera->pTempMap.get();
    if (frame == nullptr) return KR_NOTINIT;
    const wbImgInfo info = Describe(*camera, frame);
    if (wbUsedCells(info) == 0) return KR_BADARG;
    double K[4];
    wbCalcWBState(info, K);
    std::lock_guard<std::mutex> guard(camera->compens_lock);
    for (int k = 0; k < 4; ++k) {
      camera->kCoef[static_cast<size_t>(k)] = K[k];
      out[k] = K[k];
    }
    return KR_OK;
  });
}

}  // extern "C"
