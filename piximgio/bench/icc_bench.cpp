// CMYK to sRGB through an embedded profile, the per-pixel path of the JPEG
// reader for CMYK files with an ICC profile, beside lcms2 doing the same
// conversion with the same profile (absolute intent, to its built-in sRGB).
// lcms2 normally folds the whole chain into one precomputed 8-bit table;
// "lcms2_full" asks it to evaluate the profile for every pixel as we do.

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximgio/icc/color_conversions.h"
#include "piximgio/icc/icc_cmm.h"
#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_profile.h"

namespace {

constexpr int kPixels = 1000 * 300;  // a band of a CMYK scan

std::vector<std::uint8_t> ProfileBytes() {
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/icc_cmyk_lut16.icc";
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) std::abort();
  return bytes;
}

// Stored CMYK samples of a scan-like band: smooth tints with noise.
std::vector<std::uint8_t> Inks() {
  std::vector<std::uint8_t> inks(std::size_t{kPixels} * 4);
  std::mt19937 rng(9);
  for (int i = 0; i < kPixels; ++i) {
    const int x = i % 1000, y = i / 1000;
    inks[4 * i + 0] = std::uint8_t((x / 4 + rng() % 5) & 0xFF);
    inks[4 * i + 1] = std::uint8_t((y + rng() % 5) & 0xFF);
    inks[4 * i + 2] = std::uint8_t(((x + y) / 5 + rng() % 5) & 0xFF);
    inks[4 * i + 3] = std::uint8_t(255 - ((x * y) % 97));
  }
  return inks;
}

void IccQz(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = ProfileBytes();
  const std::vector<std::uint8_t> inks = Inks();
  piximgio::MinIccMemoryStream stream;
  auto profile = std::make_unique<piximgio::MinIccProfile>();
  piximgio::MinIccCmm cmm;
  if (!stream.SetBuffer(bytes.data(), bytes.size()) || profile->ParseProfile(stream) != 0 ||
      cmm.AddProfile(profile.get(), 3, 0, 0, true) != 0)
    std::abort();
  profile.release();
  if (cmm.Prepare(true) != 0) std::abort();
  std::vector<std::uint8_t> rgb(std::size_t{kPixels} * 3);
  for (auto _ : state) {
    for (int i = 0; i < kPixels; ++i) {
      const std::uint8_t* s = &inks[4 * std::size_t(i)];
      const float in[4] = {(255 - s[0]) / 255.0f, (255 - s[1]) / 255.0f, (255 - s[2]) / 255.0f,
                           (255 - s[3]) / 255.0f};
      float v[3];
      cmm.TransformPixel(v, in);
      piximgio::PcsLabToSrgb(v, v);
      for (int c = 0; c < 3; ++c)
        rgb[3 * std::size_t(i) + c] = std::uint8_t(int(piximgio::ClampUnit(v[c]) * 255.0 + 0.5));
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  piximg_bench::SetPixelRate(state, kPixels);
}

void IccLcms(benchmark::State& state, cmsUInt32Number flags) {
  const std::vector<std::uint8_t> bytes = ProfileBytes();
  const std::vector<std::uint8_t> inks = Inks();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (cmyk == nullptr || srgb == nullptr) std::abort();
  // Adobe CMYK JPEGs store inverted inks, as the plain reader assumes.
  cmsHTRANSFORM xform = cmsCreateTransform(cmyk, TYPE_CMYK_8_REV, srgb, TYPE_RGB_8,
                                           INTENT_ABSOLUTE_COLORIMETRIC, flags | cmsFLAGS_NOCACHE);
  if (xform == nullptr) std::abort();
  std::vector<std::uint8_t> rgb(std::size_t{kPixels} * 3);
  for (auto _ : state) {
    cmsDoTransform(xform, inks.data(), rgb.data(), kPixels);
    benchmark::DoNotOptimize(rgb.data());
  }
  piximg_bench::SetPixelRate(state, kPixels);
  cmsDeleteTransform(xform);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
}

void IccLcmsOptimised(benchmark::State& state) { IccLcms(state, 0); }
void IccLcmsFull(benchmark::State& state) { IccLcms(state, cmsFLAGS_NOOPTIMIZE); }

}  // namespace

BENCHMARK(IccQz)->Name("IccCmykToSrgb/1000x300/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(IccLcmsOptimised)->Name("IccCmykToSrgb/1000x300/lcms2")->Unit(benchmark::kMillisecond);
BENCHMARK(IccLcmsFull)->Name("IccCmykToSrgb/1000x300/lcms2_full")->Unit(benchmark::kMillisecond);
