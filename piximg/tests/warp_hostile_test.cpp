// Hostile matrices for every warp instance: singular, near-singular, a zero
// third row, NaN, infinities, huge and tiny coefficients, horizons through
// the destination, on sources of one pixel, one row, one column and more.
// Nothing may crash or touch memory outside the images (the sanitizer build
// runs this test too), the call succeeds, and every destination pixel is
// written unless the border option is BO_VOID: the same call on two
// destinations of different prior content gives the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/warp.h"

namespace {

using piximg_test::Layout;
using piximg_test::SameSamples;
using piximg_test::TestImage;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Warp {
  std::string name;
  bool writes_every_pixel;
  bool uint8;
  // Runs the instance with the matrix; the fill pixel when it takes one.
  MinResult (*run)(PixImg&, const PixImg&, const float (*)[3]);
};

const std::uint8_t kFill8[8] = {9, 19, 29, 39, 49, 59, 69, 79};
const real32_t kFill32[4] = {-1, 2.5f, 1e30f, 0};

template <BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult Projective(PixImg& d, const PixImg& s, const float (*m)[3]) {
  return piximg::TransformProjective<std::uint8_t, BO, QO, PC>(d, s, m, BO == BO_CONSTANT ? kFill8 : nullptr);
}
template <typename T, BorderOption BO, QualityOption QO, PrecisionControl PC>
MinResult Affine(PixImg& d, const PixImg& s, const float (*m)[3]) {
  if constexpr (std::is_same_v<T, real32_t>) {
    return piximg::TransformAffine<T, BO, QO, PC>(d, s, m, kFill32);
  } else {
    return piximg::TransformAffine<T, BO, QO, PC>(d, s, m, BO == BO_CONSTANT ? kFill8 : nullptr);
  }
}
// The angle or skew factor is taken from m[0][0], the axis from m[1][0] < 0.
template <typename T, BorderOption BO, QualityOption QO>
MinResult Rotate(PixImg& d, const PixImg& s, const float (*m)[3]) {
  if constexpr (std::is_same_v<T, real32_t>) {
    return piximg::TransformRotate<T, BO, QO>(d, s, m[0][0], kFill32);
  } else {
    return piximg::TransformRotate<T, BO, QO>(d, s, m[0][0], BO == BO_CONSTANT ? kFill8 : nullptr);
  }
}
template <QualityOption QO, PrecisionControl PC>
MinResult Skew(PixImg& d, const PixImg& s, const float (*m)[3]) {
  return piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO, PC>(d, s, m[0][0], m[1][0] < 0, kFill8);
}

const Warp kWarps[] = {
    {"projective repeat/pixel/precise", true, true, Projective<BO_REPEAT, QO_PIXEL, PC_PRECISE>},
    {"projective repeat/pixel/medium", true, true, Projective<BO_REPEAT, QO_PIXEL, PC_MEDIUM>},
    {"projective repeat/subpixel/precise", true, true, Projective<BO_REPEAT, QO_SUBPIXEL, PC_PRECISE>},
    {"projective repeat/subpixel/medium", true, true, Projective<BO_REPEAT, QO_SUBPIXEL, PC_MEDIUM>},
    {"projective constant/pixel/precise", true, true, Projective<BO_CONSTANT, QO_PIXEL, PC_PRECISE>},
    {"projective constant/pixel/medium", true, true, Projective<BO_CONSTANT, QO_PIXEL, PC_MEDIUM>},
    {"projective constant/pixel/low", true, true, Projective<BO_CONSTANT, QO_PIXEL, PC_LOW>},
    {"projective constant/subpixel/precise", true, true, Projective<BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>},
    {"projective constant/subpixel/medium", true, true, Projective<BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>},
    {"projective void/subpixel/precise", false, true, Projective<BO_VOID, QO_SUBPIXEL, PC_PRECISE>},
    {"affine repeat/subpixel", true, true, Affine<std::uint8_t, BO_REPEAT, QO_SUBPIXEL, PC_MEDIUM>},
    {"affine constant/pixel", true, true, Affine<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM>},
    {"affine constant/subpixel/precise", true, true, Affine<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>},
    {"affine constant/subpixel/medium", true, true, Affine<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>},
    {"affine real32 constant/subpixel/precise", true, false, Affine<real32_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>},
    {"affine real32 constant/subpixel/medium", true, false, Affine<real32_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>},
    {"rotate repeat/pixel", true, true, Rotate<std::uint8_t, BO_REPEAT, QO_PIXEL>},
    {"rotate repeat/subpixel", true, true, Rotate<std::uint8_t, BO_REPEAT, QO_SUBPIXEL>},
    {"rotate symmetric/subpixel", true, true, Rotate<std::uint8_t, BO_SYMMETRIC, QO_SUBPIXEL>},
    {"rotate constant/pixel", true, true, Rotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>},
    {"rotate constant/subpixel", true, true, Rotate<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL>},
    {"rotate real32 constant/pixel", true, false, Rotate<real32_t, BO_CONSTANT, QO_PIXEL>},
    {"skew constant/pixel/precise", true, true, Skew<QO_PIXEL, PC_PRECISE>},
    {"skew constant/subpixel/precise", true, true, Skew<QO_SUBPIXEL, PC_PRECISE>},
    {"skew constant/subpixel/medium", true, true, Skew<QO_SUBPIXEL, PC_MEDIUM>},
};

// A mix of hand-picked hostile matrices and random ones whose entries come
// from a hostile palette.
std::vector<std::vector<float>> HostileMatrices(std::mt19937& rng) {
  std::vector<std::vector<float>> out = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0, 0, 0},                                 // third row zero
      {1, 2, 3, 2, 4, 6, 0, 0, 1},                                 // singular
      {1e-4f, 0, 0, 0, 1e-4f, 0, 0, 0, 1},                         // near-singular
      {kNaN, 0, 0, 0, 1, 0, 0, 0, 1},                              // NaN
      {1, 0, kInf, 0, 1, 0, 0, 0, 1},                              // infinite shift
      {1, 0, 0, 0, 1, 0, -kInf, 0, 1},
      {1e30f, 0, -1e30f, 0, 1e30f, 0, 0, 0, 1},                    // huge
      {3e9f, 1, 0, 1, -3e9f, 0, 1e9f, 0, 1},
      {1e-30f, 0, 0.5f, 0, 1e-30f, 0.5f, 0, 0, 1e-30f},            // tiny, w tiny
      {1, 0, 0, 0, 1, 0, -0.05f, -0.05f, 1},                       // horizon through the destination
      {1, 0, 0, 0, 1, 0, 1e-10f, 0, -1e-10f},                      // horizon at infinity, w of either sign
      {-1, 0, 5, 0, -1, 5, 0, 0, -1},                              // negative w everywhere
      {0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f},                  // determinant below the threshold
      {8388608, 0, -8388600, 0, 1, 0, 0, 0, 1},                    // positions beyond 2^23
      {1, 0, 2147483520.0f, 0, 1, -2147483520.0f, 0, 0, 1},
      {static_cast<float>(M_PI / 2), 0, 0, -1, 0, 0, 0, 0, 1},      // rotation angle, vertical skew
      {1e20f, 0, 0, 1, 0, 0, 0, 0, 1},
      {-kInf, 0, 0, -1, 0, 0, 0, 0, 1},
  };
  const float palette[] = {0, -0.0f, 1, -1, 0.5f, 1e-7f, 1e7f, 3e38f, -3e38f, kNaN, kInf, -kInf, 1e-45f, 17, -300};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(palette)) - 1);
  std::uniform_real_distribution<float> mild(-2, 2);
  for (int i = 0; i < 40; ++i) {
    std::vector<float> m(9);
    for (float& v : m) v = (rng() % 3 == 0) ? palette[pick(rng)] : mild(rng);
    out.push_back(m);
  }
  return out;
}

TEST(WarpHostile, NoCrashNoStrayWritesEveryPixelWritten) {
  std::mt19937 rng(31);
  const std::vector<std::vector<float>> matrices = HostileMatrices(rng);
  struct Size {
    int sw, sh, dw, dh, channels;
  };
  const Size sizes[] = {{1, 1, 7, 5, 1}, {1, 9, 30, 4, 3}, {9, 1, 26, 6, 4}, {2, 2, 33, 3, 1}, {37, 23, 29, 17, 3}};
  for (const Size& s : sizes) {
    for (const Warp& warp : kWarps) {
      const int type = warp.uint8 ? TYP_UINT8 : TYP_REAL32;
      TestImage src(type, s.sw, s.sh, warp.uint8 ? s.channels : 1, Layout::kBottomUp);
      src.FillRandom(rng);
      for (std::size_t i = 0; i < matrices.size(); ++i) {
        SCOPED_TRACE(warp.name + " matrix " + std::to_string(i) + " source " + std::to_string(s.sw) + "x" +
                     std::to_string(s.sh));
        float m[3][3];
        for (int k = 0; k < 9; ++k) m[k / 3][k % 3] = matrices[i][k];
        TestImage a(type, s.dw, s.dh, src.img().channels), b(type, s.dw, s.dh, src.img().channels);
        a.FillRandom(rng);
        b.FillRandom(rng);
        ASSERT_EQ(warp.run(a.img(), src.img(), m), 0);
        ASSERT_EQ(warp.run(b.img(), src.img(), m), 0);
        ASSERT_TRUE(a.CanariesIntact());
        ASSERT_TRUE(b.CanariesIntact());
        ASSERT_TRUE(src.CanariesIntact());
        if (warp.writes_every_pixel) {
          ASSERT_TRUE(SameSamples(a.img(), b.img()));
        }
      }
    }
  }
}

}  // namespace
