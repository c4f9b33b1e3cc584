// The shared row kernels: each 256-bit kernel and its 128-bit twin against a
// model of the kernel's formula, on every length around the vector widths,
// in place, and with the divisions checked exhaustively against the exact
// rounded quotient.

#include "piximg/vector_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::SameBits;

// A swapped scalar and count must not compile.
template <typename N, typename S>
concept DividesByScalar = requires(real32_t* d, const real32_t* s, N n, S x) {
  DivideRowByScalarReal32(d, s, n, x);
};
template <typename N, typename S>
concept MultiplyAdds = requires(real32_t* d, const real32_t* a, N n, S x) {
  MultiplyAddRowsReal32(d, a, a, n, x);
};
template <typename N, typename S>
concept TwinDividesByScalar = requires(real32_t* d, const real32_t* s, N n, S x) {
  piximg_sse::DivideRowByScalarReal32(d, s, n, x);
};
static_assert(DividesByScalar<real32_t, int> && DividesByScalar<double, std::int64_t>);
static_assert(!DividesByScalar<int, real32_t> && !DividesByScalar<std::size_t, double>);
static_assert(MultiplyAdds<real32_t, int> && !MultiplyAdds<int, real32_t>);
static_assert(TwinDividesByScalar<real32_t, int> && !TwinDividesByScalar<int, real32_t>);

constexpr int kLengths[] = {1, 3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 31, 32, 33, 100};

std::vector<real32_t> SpecialFloats(int n, std::mt19937& rng) {
  std::vector<real32_t> v(n);
  for (auto& x : v) x = piximg_test::SpecialSample<real32_t>(rng);
  return v;
}

// Runs body(kernel set) with the 256-bit kernels (when the processor has
// them) and with the twins.
template <typename Kernels, typename Body>
void ForBothKernels(const Kernels& avx2, const Kernels& sse, Body&& body) {
  if (piximg::CpuHasAvx2()) {
    SCOPED_TRACE("256-bit kernel");
    body(avx2);
  }
  SCOPED_TRACE("128-bit twin");
  body(sse);
}

using BinaryRows = void (*)(real32_t*, const real32_t*, const real32_t*, int);
using ScalarRow = void (*)(real32_t*, const real32_t*, real32_t, int);

struct BinaryCase {
  const char* name;
  BinaryRows avx2, sse;
  real32_t (*model)(real32_t, real32_t);
};

const BinaryCase kBinary[] = {
    {"MinRowsReal32", MinRowsReal32, piximg_sse::MinRowsReal32,
     [](real32_t a, real32_t b) { return a < b ? a : b; }},
    {"MaxRowsReal32", MaxRowsReal32, piximg_sse::MaxRowsReal32,
     [](real32_t a, real32_t b) { return a > b ? a : b; }},
    {"AddRowsReal32", AddRowsReal32, piximg_sse::AddRowsReal32,
     [](real32_t a, real32_t b) { return a + b; }},
    {"AverageRowsReal32", AverageRowsReal32, piximg_sse::AverageRowsReal32,
     [](real32_t a, real32_t b) { return (a + b) / 2; }},
    {"DivideRowsReal32", DivideRowsReal32, piximg_sse::DivideRowsReal32,
     [](real32_t a, real32_t b) { return a / b; }},
};

TEST(VectorRows, Real32RowPairsMatchTheirFormula) {
  std::mt19937 rng(41);
  for (const BinaryCase& k : kBinary) {
    SCOPED_TRACE(k.name);
    for (int n : kLengths) {
      const auto a = SpecialFloats(n, rng), b = SpecialFloats(n, rng);
      ForBothKernels(k.avx2, k.sse, [&](BinaryRows kernel) {
        std::vector<real32_t> out(n + 1, 7.0f);
        kernel(out.data(), a.data(), b.data(), n);
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(out[i], k.model(a[i], b[i]))) << "n " << n << " i " << i;
        EXPECT_EQ(out[n], 7.0f);
        // In place on either operand.
        std::vector<real32_t> in_a = a, in_b = b;
        kernel(in_a.data(), in_a.data(), b.data(), n);
        kernel(in_b.data(), a.data(), in_b.data(), n);
        EXPECT_EQ(std::memcmp(in_a.data(), out.data(), n * sizeof(real32_t)), 0);
        EXPECT_EQ(std::memcmp(in_b.data(), out.data(), n * sizeof(real32_t)), 0);
      });
    }
  }
}

struct ScalarCase {
  const char* name;
  ScalarRow avx2, sse;
  real32_t (*model)(real32_t, real32_t);
};

const ScalarCase kScalar[] = {
    {"MinRowScalarReal32", MinRowScalarReal32, piximg_sse::MinRowScalarReal32,
     [](real32_t x, real32_t s) { return x < s ? x : s; }},
    {"MaxRowScalarReal32", MaxRowScalarReal32, piximg_sse::MaxRowScalarReal32,
     [](real32_t x, real32_t s) { return x > s ? x : s; }},
    {"AddRowScalarReal32", AddRowScalarReal32, piximg_sse::AddRowScalarReal32,
     [](real32_t x, real32_t s) { return x + s; }},
    {"AverageRowScalarReal32", AverageRowScalarReal32, piximg_sse::AverageRowScalarReal32,
     [](real32_t x, real32_t s) { return (x + s) / 2; }},
    {"DivideRowByScalarReal32", DivideRowByScalarReal32, piximg_sse::DivideRowByScalarReal32,
     [](real32_t x, real32_t s) { return x / s; }},
};

TEST(VectorRows, Real32RowWithScalarMatchesItsFormula) {
  std::mt19937 rng(42);
  for (const ScalarCase& k : kScalar) {
    SCOPED_TRACE(k.name);
    for (int n : kLengths)
      for (int trial = 0; trial < 4; ++trial) {
        const auto x = SpecialFloats(n, rng);
        const real32_t s = piximg_test::SpecialSample<real32_t>(rng);
        ForBothKernels(k.avx2, k.sse, [&](ScalarRow kernel) {
          std::vector<real32_t> out(n + 1, 7.0f);
          kernel(out.data(), x.data(), s, n);
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(out[i], k.model(x[i], s))) << "n " << n << " i " << i;
          EXPECT_EQ(out[n], 7.0f);
          std::vector<real32_t> in_place = x;
          kernel(in_place.data(), in_place.data(), s, n);
          EXPECT_EQ(std::memcmp(in_place.data(), out.data(), n * sizeof(real32_t)), 0);
        });
      }
  }
}

TEST(VectorRows, MultiplyAddAndAccumulateRoundEachStep) {
  std::mt19937 rng(43);
  for (int n : kLengths) {
    const auto a = SpecialFloats(n, rng), b = SpecialFloats(n, rng), start = SpecialFloats(n, rng);
    const real32_t s = 0.3f;
    using MultiplyAdd = void (*)(real32_t*, const real32_t*, const real32_t*, real32_t, int);
    ForBothKernels(static_cast<MultiplyAdd>(MultiplyAddRowsReal32),
                   static_cast<MultiplyAdd>(piximg_sse::MultiplyAddRowsReal32),
                   [&](MultiplyAdd kernel) {
                     std::vector<real32_t> out(n);
                     kernel(out.data(), a.data(), b.data(), s, n);
                     for (int i = 0; i < n; ++i) {
                       const real32_t product = s * b[i];  // rounded before the sum
                       ASSERT_TRUE(SameBits(out[i], product + a[i])) << i;
                     }
                   });
    ForBothKernels(AccumulateRowPairReal32, piximg_sse::AccumulateRowPairReal32,
                   [&](BinaryRows kernel) {
                     std::vector<real32_t> acc = start;
                     kernel(acc.data(), a.data(), b.data(), n);
                     for (int i = 0; i < n; ++i) {
                       const real32_t first = start[i] + a[i];
                       ASSERT_TRUE(SameBits(acc[i], first + b[i])) << i;
                     }
                   });
  }
}

TEST(VectorRows, AccumulateUint8PairsIntoUint16Wraps) {
  std::mt19937 rng(44);
  using Kernel = void (*)(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, int);
  for (int n : {1, 31, 32, 33, 70}) {
    std::vector<std::uint16_t> start(n);
    std::vector<std::uint8_t> a(n), b(n);
    for (int i = 0; i < n; ++i) {
      start[i] = static_cast<std::uint16_t>(rng());
      a[i] = static_cast<std::uint8_t>(rng());
      b[i] = static_cast<std::uint8_t>(rng());
    }
    start[0] = 65535;
    a[0] = 1;
    b[0] = 0;
    ForBothKernels(static_cast<Kernel>(AccumulateRowPairUint8ToUint16),
                   static_cast<Kernel>(piximg_sse::AccumulateRowPairUint8ToUint16),
                   [&](Kernel kernel) {
                     std::vector<std::uint16_t> acc = start;
                     kernel(acc.data(), a.data(), b.data(), n);
                     EXPECT_EQ(acc[0], 0);  // 65535 + 1 + 0 wraps
                     for (int i = 0; i < n; ++i)
                       ASSERT_EQ(acc[i], static_cast<std::uint16_t>(start[i] + a[i] + b[i]));
                   });
  }
}

// For every divisor up to 256 and every sum of that many bytes, the rounded
// mean: (2v + d) div 2d.
TEST(VectorRows, PackRowGivesTheRoundedMeanOfEverySum) {
  using Kernel = void (*)(std::uint8_t*, const std::uint16_t*, std::uint16_t, int);
  std::vector<std::uint16_t> sums(255 * 256 + 1);
  for (std::size_t v = 0; v < sums.size(); ++v) sums[v] = static_cast<std::uint16_t>(v);
  ForBothKernels(static_cast<Kernel>(PackRowUint16ToUint8),
                 static_cast<Kernel>(piximg_sse::PackRowUint16ToUint8), [&](Kernel kernel) {
                   std::vector<std::uint8_t> out(sums.size());
                   for (int d = 1; d <= 256; ++d) {
                     const int n = 255 * d + 1;
                     kernel(out.data(), sums.data(), static_cast<std::uint16_t>(d), n);
                     for (int v = 0; v < n; ++v)
                       ASSERT_EQ(out[v], (2 * v + d) / (2 * d)) << v << " / " << d;
                   }
                   const auto one = [&](std::uint16_t v, std::uint16_t d) {
                     std::uint8_t r;
                     kernel(&r, &v, d, 1);
                     return r;
                   };
                   EXPECT_EQ(one(65280, 256), 255);
                   EXPECT_EQ(one(128, 256), 1);
                   EXPECT_EQ(one(510, 2), 255);
                   EXPECT_EQ(one(300, 1), 255);  // outside the contract: saturated
                   EXPECT_EQ(one(0, 0), 0);      // a zero divisor does not trap
                   EXPECT_EQ(one(9, 0), 255);
                 });
}

// Every 16-bit value, outside the contract too, gives the same byte on both
// paths.
TEST(VectorRows, PackRowTwinsAgreeOnEverySample) {
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<std::uint16_t> all(65536);
  for (int v = 0; v < 65536; ++v) all[v] = static_cast<std::uint16_t>(v);
  std::vector<std::uint8_t> a(65536), b(65536);
  for (int d : {0, 1, 2, 3, 7, 100, 255, 256, 257, 1000, 65535}) {
    PackRowUint16ToUint8(a.data(), all.data(), static_cast<std::uint16_t>(d), 65536);
    piximg_sse::PackRowUint16ToUint8(b.data(), all.data(), static_cast<std::uint16_t>(d), 65536);
    EXPECT_EQ(a, b) << d;
  }
}

TEST(VectorRows, DivideUint16ByScalarIsExactForEverySampleAndDivisor) {
  using Kernel = void (*)(std::uint16_t*, const std::uint16_t*, std::uint16_t, int);
  std::vector<std::uint16_t> all(65536);
  for (int v = 0; v < 65536; ++v) all[v] = static_cast<std::uint16_t>(v);
  std::vector<int> divisors;
  for (int d = 1; d <= 1100; ++d) divisors.push_back(d);
  for (int p = 11; p < 16; ++p)
    for (int delta : {-1, 0, 1}) divisors.push_back((1 << p) + delta);
  for (int d : {32767, 32768, 32769, 43690, 65533, 65534, 65535}) divisors.push_back(d);
  std::mt19937 rng(45);
  for (int i = 0; i < 200; ++i)
    divisors.push_back(std::uniform_int_distribution<int>(1101, 65535)(rng));
  ForBothKernels(static_cast<Kernel>(DivideRowByScalarUint16),
                 static_cast<Kernel>(piximg_sse::DivideRowByScalarUint16), [&](Kernel kernel) {
                   std::vector<std::uint16_t> out(65536);
                   for (int d : divisors) {
                     kernel(out.data(), all.data(), static_cast<std::uint16_t>(d), 65536);
                     int v = 0;
                     while (v < 65536 && out[v] == (2 * v + d) / (2 * d)) ++v;
                     ASSERT_EQ(v, 65536) << "first wrong quotient: " << v << " / " << d;
                   }
                   kernel(out.data(), all.data(), 0, 65536);  // does not trap
                   EXPECT_EQ(out[0], 0);
                   EXPECT_EQ(out[1], 65535);
                   std::vector<std::uint16_t> in_place = all;
                   kernel(in_place.data(), in_place.data(), 3, 65536);
                   EXPECT_EQ(in_place[65535], 21845);
                   kernel(in_place.data(), in_place.data(), 1, 65536);  // copies
                   EXPECT_EQ(in_place[65535], 21845);
                 });
}

TEST(VectorRows, BilinearBlendUsesItsTwoFormulas) {
  std::mt19937 rng(46);
  std::uniform_real_distribution<float> value(-100, 100), weight(0, 1);
  std::uniform_int_distribution<int> offset(0, 63);
  using Kernel = void (*)(real32_t*, const real32_t*, const real32_t*, const std::int32_t*,
                          const std::int32_t*, const real32_t*, real32_t, int);
  std::vector<real32_t> row0(64), row1(64);
  for (int i = 0; i < 64; ++i) {
    row0[i] = value(rng);
    row1[i] = value(rng);
  }
  for (int n : {13, 8, 7, 24, 1}) {
    std::vector<std::int32_t> left(n), right(n);
    std::vector<real32_t> wx(n);
    for (int i = 0; i < n; ++i) {
      left[i] = offset(rng);
      right[i] = offset(rng);
      wx[i] = weight(rng);
    }
    const real32_t wy = weight(rng);
    ForBothKernels(static_cast<Kernel>(BlendRowsBilinearReal32),
                   static_cast<Kernel>(piximg_sse::BlendRowsBilinearReal32), [&](Kernel kernel) {
                     std::vector<real32_t> out(n);
                     kernel(out.data(), row0.data(), row1.data(), left.data(), right.data(),
                            wx.data(), wy, n);
                     for (int i = 0; i < n; ++i) {
                       const int l = left[i], r = right[i];
                       const real32_t w = wx[i];
                       real32_t want;
                       if (i < n - n % 8) {
                         const real32_t vl = (row1[l] - row0[l]) * wy + row0[l];
                         const real32_t vr = (row1[r] - row0[r]) * wy + row0[r];
                         want = vl * (1 - w) + vr * w;
                       } else {
                         want = (1 - w) * row0[l] * (1 - wy) + w * row0[r] * (1 - wy) +
                                (1 - w) * row1[l] * wy + w * row1[r] * wy;
                       }
                       ASSERT_TRUE(SameBits(out[i], want)) << "n " << n << " i " << i;
                     }
                   });
  }
}

TEST(VectorRows, NonPositiveCountsWriteNothing) {
  std::vector<real32_t> a(16, 1.0f), out(16, 5.0f);
  std::vector<std::uint16_t> w(16, 9), w_out(16, 5);
  std::vector<std::uint8_t> bytes(16, 5);
  for (int n : {0, -1, -100}) {
    for (const BinaryCase& k : kBinary) {
      if (piximg::CpuHasAvx2()) k.avx2(out.data(), a.data(), a.data(), n);
      k.sse(out.data(), a.data(), a.data(), n);
    }
    if (piximg::CpuHasAvx2()) {
      DivideRowByScalarReal32(out.data(), a.data(), 2.0f, n);
      DivideRowByScalarUint16(w_out.data(), w.data(), 3, n);
      PackRowUint16ToUint8(bytes.data(), w.data(), 3, n);
    }
    piximg_sse::DivideRowByScalarReal32(out.data(), a.data(), 2.0f, n);
    piximg_sse::DivideRowByScalarUint16(w_out.data(), w.data(), 3, n);
    piximg_sse::PackRowUint16ToUint8(bytes.data(), w.data(), 3, n);
  }
  EXPECT_EQ(out, std::vector<real32_t>(16, 5.0f));
  EXPECT_EQ(w_out, std::vector<std::uint16_t>(16, 5));
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 5));
}

}  // namespace
