// An ICC profile from outside (a CMYK JPEG's ICC_PROFILE markers), through
// everything the JPEG reader does with it: parse, build the absolute and the
// perceptual transform, prepare, and convert a few ink values to sRGB bytes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "piximgio/icc/color_conversions.h"
#include "piximgio/icc/icc_cmm.h"
#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_profile.h"

namespace {

void RunIntent(const std::uint8_t* data, std::size_t size, std::uint32_t intent) {
  piximgio::MinIccMemoryStream stream;
  if (!stream.SetBuffer(data, size)) return;
  auto profile = std::make_unique<piximgio::MinIccProfile>();
  if (profile->ParseProfile(stream) != 0) return;
  (void)profile->LookUpTag(piximgio::IccSignature("wtpt"));
  piximgio::MinIccCmm cmm;
  if (cmm.AddProfile(profile.get(), intent, 0, 0, true) != 0) return;
  profile.release();
  if (cmm.Prepare(true) != 0) return;
  static const float kInks[][4] = {{0, 0, 0, 0},       {1, 1, 1, 1},       {0.5f, 0.25f, 0.75f, 0.1f},
                                   {1, 0, 1, 0},       {-1, 2, 0.3f, 0.9f}, {0.999f, 0.001f, 1, 0.5f}};
  for (const auto& ink : kInks) {
    float pcs[3] = {};
    if (cmm.TransformPixel(pcs, ink) != 0) return;
    piximgio::PcsLabToSrgb(pcs, pcs);
    volatile int sink = 0;
    for (float v : pcs) sink = sink + static_cast<int>(piximgio::ClampUnit(v) * 255.0 + 0.5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunIntent(data, size, 3);
  RunIntent(data, size, 0);
  return 0;
}
