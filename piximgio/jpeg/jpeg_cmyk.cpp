#include "piximgio/jpeg/jpeg_cmyk.h"

#include <cstring>
#include <memory>

#include "piximgio/icc/color_conversions.h"
#include "piximgio/icc/icc_cmm.h"
#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_profile.h"

namespace piximgio::internal {

struct CmykTransform {
  MinIccCmm cmm{kIccNotSet, kIccNotSet, true};
};

namespace {

constexpr std::uint32_t kAbsoluteColorimetric = 3;

std::uint8_t ToByte(float unit) { return static_cast<std::uint8_t>(static_cast<int>(ClampUnit(unit) * 255.0 + 0.5)); }

}  // namespace

CmykTransform* CreateCmykTransform(const std::uint8_t* profile, std::size_t size) noexcept {
  try {
    auto transform = std::make_unique<CmykTransform>();
    MinIccMemoryStream stream;  // lent the bytes; it never frees them
    if (!stream.SetBuffer(profile, size)) return nullptr;
    auto parsed = std::make_unique<MinIccProfile>();
    if (parsed->ParseProfile(stream) != 0) return nullptr;
    if (transform->cmm.AddProfile(parsed.get(), kAbsoluteColorimetric, 0, 0, true) != 0) return nullptr;
    parsed.release();  // the module owns the profile now
    if (transform->cmm.Prepare(true) != 0) return nullptr;
    return transform.release();
  } catch (...) {
    return nullptr;
  }
}

void DestroyCmykTransform(CmykTransform* transform) noexcept { delete transform; }

void ConvertCmykRow(const CmykTransform* transform, std::uint8_t* dst, const std::uint8_t* src,
                    int width) noexcept {
  if (transform == nullptr) {
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      const int k = src[3];
      dst[0] = static_cast<std::uint8_t>(k - (((255 - src[0]) * k) >> 8));
      dst[1] = static_cast<std::uint8_t>(k - (((255 - src[1]) * k) >> 8));
      dst[2] = static_cast<std::uint8_t>(k - (((255 - src[2]) * k) >> 8));
    }
    return;
  }
  // The float transform costs far more than a compare: runs of one colour,
  // common in scans, reuse the previous pixel's result.
  MinIccCmm& cmm = const_cast<CmykTransform*>(transform)->cmm;
  std::uint8_t last_in[4] = {};
  std::uint8_t last_out[3] = {};
  bool have_last = false;
  for (int x = 0; x < width; ++x, src += 4, dst += 3) {
    if (have_last && std::memcmp(src, last_in, 4) == 0) {
      std::memcpy(dst, last_out, 3);
      continue;
    }
    const float inks[4] = {static_cast<float>(255 - src[0]) / 255.0f, static_cast<float>(255 - src[1]) / 255.0f,
                           static_cast<float>(255 - src[2]) / 255.0f, static_cast<float>(255 - src[3]) / 255.0f};
    float pcs[3] = {};
    cmm.TransformPixel(pcs, inks);
    PcsLabToSrgb(pcs, pcs);
    dst[0] = ToByte(pcs[0]);
    dst[1] = ToByte(pcs[1]);
    dst[2] = ToByte(pcs[2]);
    std::memcpy(last_in, src, 4);
    std::memcpy(last_out, dst, 3);
    have_last = true;
  }
}

}  // namespace piximgio::internal
