// Every multiplier kind at every flavour against the independently computed
// products of tests/data (see make_fixtures.py): 32-bit results exactly,
// Real32 bit for bit, requantised codes exactly; elements outside the call's
// rows and right rows keep their canary.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fixture_cases.h"
#include "nn/matmul/create_multiplier.h"
#include "piximg/cpu_features.h"

namespace {

using namespace nnalgebra;
using matmul_test::FixtureCase;
using matmul_test::SplitMix;

template <DataType In>
struct Operands {
  using E = typename ElementOf<In>::type;
  using Acc = std::conditional_t<In == Real32, float, std::int32_t>;
  std::vector<E> left, right;
  std::vector<Acc> bias;
  std::size_t stride = 0;
};

// Same order of draws as the script: right, left, bias, over whole strides.
template <DataType In>
Operands<In> MakeOperands(const FixtureCase& c) {
  Operands<In> o;
  o.stride = static_cast<std::size_t>(c.k + c.pad);
  SplitMix g{static_cast<std::uint64_t>(c.seed)};
  const auto draw = [&](std::vector<typename Operands<In>::E>& v, std::int64_t count, std::int64_t half) {
    v.resize(static_cast<std::size_t>(count));
    for (auto& x : v) {
      if constexpr (In == Real32) x = g.Real();
      else if constexpr (In == LinQuantU8) x = g.Byte();
      else x = g.Code(static_cast<int>(half));
    }
  };
  if (c.seed == -1) {  // every code at the end of its range
    o.right.assign(static_cast<std::size_t>(c.n * (c.k + c.pad)), static_cast<typename Operands<In>::E>(c.rlev >> 1));
    o.left.assign(static_cast<std::size_t>(c.rows * (c.k + c.pad)), static_cast<typename Operands<In>::E>(c.llev >> 1));
    return o;
  }
  draw(o.right, c.n * (c.k + c.pad), c.rlev >> 1);
  draw(o.left, c.rows * (c.k + c.pad), c.llev >> 1);
  o.bias.resize(static_cast<std::size_t>(c.n));
  for (auto& b : o.bias) {
    if constexpr (In == Real32) {
      b = g.Real();
    } else {
      // Python's floor division of the signed draw.
      const std::int64_t v = g.Int32();
      const std::int64_t q = c.bias_scale;
      b = static_cast<std::int32_t>(v >= 0 ? v / q : -((-v + q - 1) / q));
    }
  }
  // Padding columns must never be read: NaN for floats would show in every
  // product that touched them.
  if constexpr (In == Real32) {
    for (std::size_t r = 0; r < o.left.size() / o.stride; ++r)
      for (std::size_t i = static_cast<std::size_t>(c.k); i < o.stride; ++i)
        o.left[r * o.stride + i] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t r = 0; r < o.right.size() / o.stride; ++r)
      for (std::size_t i = static_cast<std::size_t>(c.k); i < o.stride; ++i)
        o.right[r * o.stride + i] = std::numeric_limits<float>::quiet_NaN();
  }
  return o;
}

template <DataType In>
typename MultiplierInterface<In, LinQuantI32>::InQuant Quant(const FixtureCase& c, bool left) {
  if constexpr (In == LinQuantU8) {
    return LinQuantU8Params{static_cast<std::uint8_t>(left ? c.lz : c.rz), left ? c.ls : c.rs, false};
  } else {
    return LinQuantS5Params{static_cast<std::int8_t>(left ? c.lz : 0),
                            static_cast<std::uint8_t>(left ? c.llev : c.rlev), left ? c.ls : c.rs};
  }
}

template <DataType In, DataType Out>
void RunCase(const FixtureCase& c, int simd) {
  using E = typename ElementOf<Out>::type;
  std::unique_ptr<MultiplierInterface<In, Out>> m;
  if constexpr (In != Real32 && (Out == LinQuantU8 || Out == LinQuantS5)) {
    m = internal::CreateMultiplier<In, Out>(static_cast<SIMDType>(simd), static_cast<int>(c.levels), false, -1.0f, 1.0f);
  } else {
    m = internal::CreateMultiplier<In, Out>(static_cast<SIMDType>(simd), false);
  }
  ASSERT_TRUE(m);
  const Operands<In> o = MakeOperands<In>(c);
  MultiplicationParameters p = m->GetDefaultParameters(c.n, c.k);
  if (c.kc >= 0) p.depth_block = c.kc;
  ASSERT_EQ(m->SetRightMatrix(o.right.data(), o.stride, p), 0);
  if constexpr (In != Real32) {
    ASSERT_EQ(m->SetLeftQuantization(Quant<In>(c, true)), 0);
    ASSERT_EQ(m->SetRightQuantization(Quant<In>(c, false)), 0);
  }
  // A clone with its own scratch does the work: it shares the packed matrix.
  auto worker = m->Clone();
  BlockStorage storage;
  const std::size_t scratch = worker->GetScratchSize(p);
  ASSERT_EQ(storage.Reserve(scratch, 1, 64), 0);
  ASSERT_EQ(worker->SetScratch(*storage.Allocate<std::uint8_t>(scratch, 64)), 0);

  const std::size_t out_stride = static_cast<std::size_t>(c.rows + c.opad);
  const E canary = static_cast<E>(-77);
  std::vector<E> out(out_stride * static_cast<std::size_t>(c.n + 1), canary);
  ASSERT_EQ(worker->Multiply(c.rows, out.data(), out_stride, o.left.data(), o.stride, c.bias ? o.bias.data() : nullptr),
            0);

  const auto& blob = matmul_test::ExpectedBlob();
  const std::uint64_t count = static_cast<std::uint64_t>(c.rows * c.n);
  ASSERT_LE(c.expected[simd] + count * sizeof(E), blob.size());
  std::vector<E> expected(count);
  std::memcpy(expected.data(), blob.data() + c.expected[simd], count * sizeof(E));
  int mismatches = 0;
  for (std::int64_t n = 0; n < c.n + 1; ++n) {
    for (std::size_t mm = 0; mm < out_stride; ++mm) {
      const E got = out[static_cast<std::size_t>(n) * out_stride + mm];
      const bool owned = n < c.n && mm < static_cast<std::size_t>(c.rows);
      const E want = owned ? expected[static_cast<std::size_t>(n * c.rows) + mm] : canary;
      if (std::memcmp(&got, &want, sizeof(E)) != 0 && ++mismatches <= 5)
        ADD_FAILURE() << "right row " << n << " left row " << mm << (owned ? "" : " (canary)") << ": got "
                      << +got << ", expected " << +want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

class FixtureTest : public ::testing::TestWithParam<int> {};

TEST_P(FixtureTest, EveryKindMatchesTheIndependentResults) {
  const int simd = GetParam();
  if (simd == 2 && !piximg::CpuHasAvx2()) GTEST_SKIP() << "flavour 2 needs AVX2";
  for (const FixtureCase& c : matmul_test::LoadCases()) {
    SCOPED_TRACE(c.Name());
    if (c.kind == "f32") RunCase<Real32, Real32>(c, simd);
    else if (c.kind == "u8i32") RunCase<LinQuantU8, LinQuantI32>(c, simd);
    else if (c.kind == "u8u8") RunCase<LinQuantU8, LinQuantU8>(c, simd);
    else if (c.kind == "u8s5") RunCase<LinQuantU8, LinQuantS5>(c, simd);
    else if (c.kind == "s5i32") RunCase<LinQuantS5, LinQuantI32>(c, simd);
    else if (c.kind == "s5s5") RunCase<LinQuantS5, LinQuantS5>(c, simd);
    else if (c.kind == "s5u8") RunCase<LinQuantS5, LinQuantU8>(c, simd);
    else ADD_FAILURE() << "unknown kind " << c.kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Flavours, FixtureTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Simd" + std::to_string(info.param); });

}  // namespace
