// Quantisation parameters and conversions against the NumPy emulation, the
// Parts' worked numbers, and the vector path against the scalar one.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "nn/tensor/internal/quantize_rows.h"
#include "nn/tensor/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::LcgFloats;
using testing::LcgInts;
using testing::ReadFixture;
using testing::SameFloats;
using testing::Tensor;

constexpr auto R32 = DataType::Real32;
constexpr auto U8 = DataType::LinQuantU8;
constexpr auto S5 = DataType::LinQuantS5;
constexpr auto I32 = DataType::LinQuantI32;

// make_fixtures.py's quant_inputs().
std::vector<float> FloatInputs() {
  std::vector<float> x = LcgFloats(21, 40);
  for (float& v : x) v *= 3.0f;
  const std::pair<int, float> specials[] = {{0, 300.0f},  {5, NAN},     {9, 1e10f},   {12, -1e10f},
                                            {14, INFINITY}, {17, -5.0f}, {33, 300.0f}, {35, NAN},
                                            {37, 1e10f},  {38, -INFINITY}, {39, -300.0f}};
  for (auto [i, v] : specials) x[i] = v;
  return x;
}

std::vector<std::int32_t> IntInputs() {
  std::vector<std::int32_t> v = LcgInts(22, 40);
  v[3] = v[36] = INT32_MIN;
  v[4] = v[37] = INT32_MAX;
  return v;
}

template <typename T>
std::unique_ptr<IMatrix2> Quantised(DataType type, const std::vector<T>& values) {
  std::unique_ptr<IMatrix2> t(IMatrix::create(false, type));
  t->resize(TensorShape(values.size(), 1, 1, 1));
  std::memcpy(t->data<T>(), values.data(), values.size() * sizeof(T));
  return t;
}

template <typename T>
std::vector<T> Codes(const IMatrix2& t) {
  return std::vector<T>(t.data<T>(), t.data<T>() + t.size());
}

TEST(Quantisation, ConversionsAgainstNumPy) {
  auto floats = Tensor(TensorShape(40, 1, 1, 1), FloatInputs());
  auto ints = Quantised(I32, IntInputs());
  std::unique_ptr<IMatrix2> u8(IMatrix::create(false, U8)), s5(IMatrix::create(false, S5));
  u8->resize(floats->shape());
  s5->resize(floats->shape());

  *u8->linquant8Records() = {100, 0.02f, false};
  u8->convertMatrix<R32, U8>(*floats, true);
  EXPECT_EQ(Codes<std::uint8_t>(*u8), ReadFixture<std::uint8_t>("quant_r32_u8.u8"));
  EXPECT_EQ(u8->data<std::uint8_t>()[0], 255);  // 300 anywhere gives the top code
  EXPECT_EQ(u8->data<std::uint8_t>()[33], 255);
  EXPECT_EQ(u8->data<std::uint8_t>()[35], 0);  // NaN and values beyond 32 bits give 0
  EXPECT_EQ(u8->data<std::uint8_t>()[37], 0);

  *s5->linquantS5Records() = {-2, 31, 0.1f};
  s5->convertMatrix<R32, S5>(*floats, true);
  EXPECT_EQ(Codes<std::int8_t>(*s5), ReadFixture<std::int8_t>("quant_r32_s5.i8"));

  CPUMatrixFloat back(floats->shape());
  std::vector<float> dequant;
  back.convertMatrix<U8, R32>(*u8, true);
  for (float v : testing::Values(back)) dequant.push_back(v);
  back.convertMatrix<S5, R32>(*s5, true);
  for (float v : testing::Values(back)) dequant.push_back(v);
  ints->linquant32Scales()[0].scale = 0.5f;
  back.convertMatrix<I32, R32>(*ints, true);
  for (float v : testing::Values(back)) dequant.push_back(v);
  EXPECT_TRUE(SameFloats(dequant, ReadFixture<float>("dequant.f32")));

  *u8->linquant8Records() = {7, 1234.5f, false};
  u8->convertMatrix<I32, U8>(*ints, true);
  EXPECT_EQ(Codes<std::uint8_t>(*u8), ReadFixture<std::uint8_t>("quant_i32_u8.u8"));
  EXPECT_EQ(u8->linquant8Records()[0].scale, 1234.5f * 0.5f);  // now in real units

  ints->linquant32Scales()[0].scale = 1e-6f;
  *s5->linquantS5Records() = {3, 15, 0.001f};
  s5->convertMatrix<I32, S5>(*ints, true);
  EXPECT_EQ(Codes<std::int8_t>(*s5), ReadFixture<std::int8_t>("quant_i32_s5.i8"));
  EXPECT_EQ(s5->linquantS5Records()[0].scale, 0.001f);  // unchanged
}

TEST(Quantisation, VectorStepsAndScalarTailAgree) {
  // Random values over the full code range and past it, every length 0..70.
  std::vector<float> f = LcgFloats(91, 70);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = f[i] * 400.0f + (i % 7 == 0 ? NAN : 0.0f);
  std::vector<std::int32_t> n = LcgInts(92, 70);
  for (std::uint64_t len = 0; len <= 70; ++len) {
    std::vector<std::uint8_t> a(len), b(len);
    internal::QuantizeToU8(a.data(), f.data(), len, 0.75f, 128.0f);
    internal::QuantizeToU8Scalar(b.data(), f.data(), len, 0.75f, 128.0f);
    EXPECT_EQ(a, b) << len;
    std::vector<std::int8_t> c(len), d(len);
    internal::QuantizeToS5(c.data(), n.data(), len, 1e-8f, -1.0f, -15, 15);
    internal::QuantizeToS5Scalar(d.data(), n.data(), len, 1e-8f, -1.0f, -15, 15);
    EXPECT_EQ(c, d) << len;
    for (std::int8_t v : c) EXPECT_TRUE(v >= -15 && v <= 15);
  }
}

TEST(Quantisation, ParametersOfTheWorkedExamples) {
  const float none[2] = {0.0f, 0.0f};
  const struct {
    std::vector<float> values;
    std::uint8_t zp;
    float scale;
  } u8cases[] = {{{0, 0, 0}, 0, 1.0f},
                 {{-1, 1}, 127, 2.0f / 255.0f},
                 {{0.5f, 2}, 0, 2.0f / 255.0f},
                 {{-3, -1}, 255, 3.0f / 255.0f},
                 {{-2, -1}, 254, 2.0f / 255.0f},
                 {{NAN, 1}, 0, 1.0f}};
  std::unique_ptr<IMatrix2> u8(IMatrix::create(false, U8));
  for (const auto& c : u8cases) {
    auto src = Tensor(TensorShape(c.values.size(), 1, 1, 1), c.values);
    u8->resize(src->shape());
    u8->calculateQuantParams<R32, U8>(*src, true, none, 0);
    EXPECT_EQ(u8->linquant8Records()[0].zero_point, c.zp) << c.values[0];
    EXPECT_EQ(u8->linquant8Records()[0].scale, c.scale) << c.values[0];
  }
  auto ints = Quantised<std::int32_t>(I32, {-510, 0, 255});
  u8->resize(ints->shape());
  u8->calculateQuantParams<I32, U8>(*ints, true, none, 0);
  EXPECT_EQ(u8->linquant8Records()[0].zero_point, 170);
  EXPECT_EQ(u8->linquant8Records()[0].scale, 3.0f);

  const struct {
    float range[2];
    std::int32_t levels;
    std::int8_t zp;
    float scale;
  } s5cases[] = {{{-1, 1}, 31, 0, 2.0f / 30.0f},
                 {{0, 3}, 31, -15, 3.0f / 30.0f},
                 {{2, 2}, 31, -15, 1.0f},
                 {{-20, -20}, 31, 5, 1.0f}};
  std::unique_ptr<IMatrix2> s5(IMatrix::create(false, S5));
  s5->resize(TensorShape(1, 1, 1, 1));
  for (const auto& c : s5cases) {
    s5->calculateQuantParams<R32, S5>(*ints, true, c.range, c.levels);  // the source is not read
    EXPECT_EQ(s5->linquantS5Records()[0].zero_point, c.zp) << c.range[0];
    EXPECT_EQ(s5->linquantS5Records()[0].scale, c.scale) << c.range[0];
    EXPECT_EQ(s5->linquantS5Records()[0].levels, 31);
  }

  // Random data: NumPy's parameters.
  std::istringstream table(testing::ReadFile("quant_params.txt"));
  std::string kind;
  int zp;
  std::uint32_t bits;
  table >> kind >> zp >> std::hex >> bits >> std::dec;
  std::vector<float> vals = LcgFloats(23, 50);
  for (float& v : vals) v = v * 2.0f + 0.25f;
  auto src = Tensor(TensorShape(50, 1, 1, 1), vals);
  u8->resize(src->shape());
  u8->calculateQuantParams<R32, U8>(*src, true, none, 0);
  EXPECT_EQ(u8->linquant8Records()[0].zero_point, zp);
  EXPECT_EQ(testing::Bits(u8->linquant8Records()[0].scale), bits);
  table >> kind >> zp >> std::hex >> bits;
  std::vector<std::int32_t> iv = LcgInts(24, 50);
  for (auto& v : iv) v >>= 8;
  auto isrc = Quantised(I32, iv);
  u8->calculateQuantParams<I32, U8>(*isrc, true, none, 0);
  EXPECT_EQ(u8->linquant8Records()[0].zero_point, zp);
  EXPECT_EQ(testing::Bits(u8->linquant8Records()[0].scale), bits);
}

TEST(Quantisation, Refusals) {
  auto f = Tensor(TensorShape(2, 1, 1, 1), {1, 2});
  std::unique_ptr<IMatrix2> u8(IMatrix::create(false, U8));
  u8->resize(f->shape());
  const float range[2] = {-1, 1};
  EXPECT_EQ(ErrorText([&] { u8->convertMatrix<R32, U8>(*f, false); }),
            "Assertion failed in convertMatrix_cpu<nnalgebra::DataType::Real32, "
            "nnalgebra::DataType::LinQuantU8>\n");
  std::unique_ptr<IMatrix2> s5(IMatrix::create(false, S5));
  s5->resize(f->shape());
  EXPECT_EQ(ErrorText([&] { s5->calculateQuantParams<R32, S5>(*f, false, range, 31); }),
            "Assertion failed in calculateQuantParams_cpu<nnalgebra::DataType::Real32, "
            "nnalgebra::DataType::LinQuantS5>\n");
  // Wrong classes.
  EXPECT_THROW((u8->convertMatrix<I32, U8>(*f, true)), std::bad_cast);
  EXPECT_THROW((f->convertMatrix<R32, U8>(*f, true)), std::bad_cast);
  // A destination of another size is refused, not overrun.
  std::unique_ptr<IMatrix2> small(IMatrix::create(false, U8));
  small->resize(TensorShape(1, 1, 1, 1));
  EXPECT_NE(ErrorText([&] { small->convertMatrix<R32, U8>(*f, true); }), "");
  // Operations the quantised classes do not implement.
  EXPECT_EQ(ErrorText([&] { u8->reshape(TensorShape(1, 1, 1, 2)); }), "Assertion failed in reshape\n");
}

}  // namespace
}  // namespace nnalgebra
