// The multipliers' contract: parameters, scratch sizes, factories, the
// quantisation bookkeeping and every refusal.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "nn/matmul/create_multiplier.h"
#include "nn/matmul/internal/multiplier_impl.h"
#include "piximg/cpu_features.h"

namespace {

using namespace nnalgebra;
using internal::CreateMultiplier;
using internal::MultiplierImpl;

constexpr SIMDType kFlavours[] = {SIMD_GENERIC, SIMD_128, SIMD_256};

// A multiplier ready to multiply: right matrix packed, quantisation set,
// scratch bound.
template <DataType In, DataType Out>
struct Ready {
  using E = typename ElementOf<In>::type;
  std::unique_ptr<MultiplierInterface<In, Out>> m;
  BlockStorage storage;
  MultiplicationParameters p;

  Ready(std::unique_ptr<MultiplierInterface<In, Out>> multiplier, const std::vector<E>& right, std::int64_t n,
        std::int64_t k)
      : m(std::move(multiplier)) {
    p = m->GetDefaultParameters(n, k);
    EXPECT_EQ(m->SetRightMatrix(right.data(), static_cast<std::size_t>(k), p), 0);
    const std::size_t bytes = m->GetScratchSize(p);
    EXPECT_EQ(storage.Reserve(bytes, 1, 64), 0);
    EXPECT_EQ(m->SetScratch(*storage.Allocate<std::uint8_t>(bytes, 64)), 0);
  }
};

TEST(Multiplier, DefaultParametersFollowTheFlavour) {
  const auto f2 = CreateMultiplier<Real32, Real32>(SIMD_256, false);
  const MultiplicationParameters p = f2->GetDefaultParameters(64, 5000);
  EXPECT_EQ(p.right_rows, 64);
  EXPECT_EQ(p.depth, 5000);
  EXPECT_EQ(p.depth_block, 512);
  EXPECT_EQ(p.alignment, 64);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_GENERIC, false)->GetDefaultParameters(64, 5000).depth_block), 2048);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_128, false)->GetDefaultParameters(64, 5000).depth_block), 684);
  EXPECT_EQ(f2->GetDefaultParameters(64, 300).depth_block, 300);
  const std::int64_t u8[] = {2732, 2732, 2048};
  const std::int64_t s5[] = {2732, 4096, 2048};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ((CreateMultiplier<LinQuantU8, LinQuantI32>(kFlavours[s], false)->GetDefaultParameters(8, 9000).depth_block),
              u8[s]);
    EXPECT_EQ((CreateMultiplier<LinQuantS5, LinQuantI32>(kFlavours[s], false)->GetDefaultParameters(8, 9000).depth_block),
              s5[s]);
  }
}

TEST(Multiplier, ScratchSizes) {
  const MultiplicationParameters p{10, 100, 100, 64};
  // 16 x 100 floats of left panel, 10 x 16 floats of tile, 5 alignments.
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_256, false)->GetScratchSize(p)), 6400u + 640u + 320u);
  // LinQuantU8, flavour 1: roundup(24 x 50, 64) + 4 x 10 x 12 + 320.
  EXPECT_EQ((CreateMultiplier<LinQuantU8, LinQuantI32>(SIMD_128, false)->GetScratchSize(p)), 1216u + 480u + 320u);
  // LinQuantS5, flavour 1: roundup(16 x 50, 64) + 4 x 10 x 8 + 320.
  EXPECT_EQ((CreateMultiplier<LinQuantS5, LinQuantI32>(SIMD_128, false)->GetScratchSize(p)), 832u + 320u + 320u);
  // Sizes beyond 64 bits saturate, so that no block can be reserved for them.
  const MultiplicationParameters huge{std::numeric_limits<std::int64_t>::max(), 100, 100, 64};
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_256, false)->GetScratchSize(huge)), SIZE_MAX);
}

TEST(Multiplier, FactoryFlavoursAndFallback) {
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "flavour 2 needs AVX2";
  auto three = CreateMultiplier<Real32, Real32>(static_cast<SIMDType>(3), true);
  EXPECT_NE((dynamic_cast<MultiplierImpl<Real32, Real32, 2>*>(three.get())), nullptr);
  auto seven = CreateMultiplier<LinQuantU8, LinQuantI32>(static_cast<SIMDType>(7), true);
  EXPECT_NE((dynamic_cast<MultiplierImpl<LinQuantU8, LinQuantI32, 0>*>(seven.get())), nullptr);
  auto four = CreateMultiplier<LinQuantS5, LinQuantI32>(static_cast<SIMDType>(4), true);
  EXPECT_NE((dynamic_cast<MultiplierImpl<LinQuantS5, LinQuantI32, 0>*>(four.get())), nullptr);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(static_cast<SIMDType>(3), false)), nullptr);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(static_cast<SIMDType>(7), false)), nullptr);
  EXPECT_EQ((CreateMultiplier<LinQuantU8, LinQuantU8>(static_cast<SIMDType>(3), 255, false, -1, 1)), nullptr);
  auto requantizing = CreateMultiplier<LinQuantS5, LinQuantU8>(static_cast<SIMDType>(3), 255, true, -1, 1);
  EXPECT_NE((dynamic_cast<MultiplierImpl<LinQuantS5, LinQuantU8, 2>*>(requantizing.get())), nullptr);
  EXPECT_EQ(ChooseSIMDType(), piximg::CpuHasAvx2() ? SIMD_256 : SIMD_128);
}

TEST(Multiplier, NoAvx2MeansNoFlavour2) {
  piximg_testing::ForceNoAvx2(true);
  EXPECT_EQ(ChooseSIMDType(), SIMD_128);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_256, false)), nullptr);
  auto two = CreateMultiplier<LinQuantS5, LinQuantI32>(SIMD_256, true);
  EXPECT_NE((dynamic_cast<MultiplierImpl<LinQuantS5, LinQuantI32, 1>*>(two.get())), nullptr);
  auto three = CreateMultiplier<LinQuantU8, LinQuantU8>(static_cast<SIMDType>(3), 255, true, -1, 1);
  EXPECT_NE((dynamic_cast<MultiplierImpl<LinQuantU8, LinQuantU8, 1>*>(three.get())), nullptr);
  piximg_testing::ForceNoAvx2(false);
}

TEST(Multiplier, ResultRecordsFromTheRange) {
  const LinQuantU8Params u8 = CreateMultiplier<LinQuantU8, LinQuantU8>(SIMD_256, 255, true, -1, 1)->GetOutputQuantization();
  EXPECT_EQ(u8.scale, 0.0078740157f);
  EXPECT_EQ(u8.zero_point, 127);
  EXPECT_TRUE(u8.levels255);
  const LinQuantU8Params u8b = CreateMultiplier<LinQuantS5, LinQuantU8>(SIMD_GENERIC, 256, true, 0.5f, 2)->GetOutputQuantization();
  EXPECT_EQ(u8b.scale, 2.0f / 255.0f);  // [0.5, 2] is taken as [0, 2]
  EXPECT_EQ(u8b.zero_point, 0);
  EXPECT_FALSE(u8b.levels255);
  struct {
    int levels;
    int zero_point;
  } s5[] = {{31, -1}, {15, -1}, {23, 0}, {127, -1}, {3, 0}};
  for (const auto& c : s5) {
    SCOPED_TRACE(c.levels);
    const LinQuantS5Params r = CreateMultiplier<LinQuantU8, LinQuantS5>(SIMD_128, c.levels, true, -1, 1)->GetOutputQuantization();
    EXPECT_EQ(r.zero_point, c.zero_point);
    EXPECT_EQ(r.levels, c.levels);
    EXPECT_EQ(r.scale, 2.0f / static_cast<float>(c.levels - 1));
  }
  EXPECT_EQ((CreateMultiplier<LinQuantU8, LinQuantU8>(SIMD_256, 100, true, -1, 1)), nullptr);
  EXPECT_EQ((CreateMultiplier<LinQuantS5, LinQuantU8>(SIMD_256, 254, true, -1, 1)), nullptr);
  EXPECT_EQ((CreateMultiplier<LinQuantS5, LinQuantS5>(SIMD_256, 2, true, -1, 1)), nullptr);
  EXPECT_EQ((CreateMultiplier<LinQuantU8, LinQuantS5>(SIMD_256, 128, true, -1, 1)), nullptr);
  // A range of zero width gives scale 0; the zero point stays a defined code.
  const LinQuantS5Params flat = CreateMultiplier<LinQuantS5, LinQuantS5>(SIMD_GENERIC, 31, true, 0, 0)->GetOutputQuantization();
  EXPECT_EQ(flat.scale, 0.0f);
  EXPECT_EQ(flat.zero_point, -128);
}

TEST(Multiplier, OutputScaleIsDerivedOnce) {
  auto m = CreateMultiplier<LinQuantU8, LinQuantI32>(SIMD_256, false);
  EXPECT_EQ(m->SetLeftQuantization({3, 0.5f, false}), 0);
  EXPECT_EQ(m->SetRightQuantization({7, 0.25f, true}), 0);
  EXPECT_EQ(m->GetOutputQuantization(), 0.125f);
  EXPECT_EQ(m->SetLeftQuantization({3, 1.0f, false}), 0);
  EXPECT_EQ(m->GetOutputQuantization(), 0.125f);
  auto* impl = dynamic_cast<MultiplierImpl<LinQuantU8, LinQuantI32, 2>*>(m.get());
  EXPECT_EQ(impl->product_scale, 0.25f);
  EXPECT_EQ(m->SetOutputQuantization(2.0f), 0);
  EXPECT_EQ(m->Clone()->GetOutputQuantization(), 2.0f);
  EXPECT_EQ((CreateMultiplier<Real32, Real32>(SIMD_128, false)->GetOutputQuantization()), 0.0f);
}

TEST(Multiplier, LinQuantS5Pairings) {
  struct {
    int left_levels, right_levels, zero_point, code;
  } cases[] = {
      {15, 19, 0, -1},   // 7 x 9 = 63
      {17, 33, 0, -1},   // 8 x 16 = 128
      {17, 17, 0, 0},    // 8 x 8 = 64
      {255, 3, 0, 0},    // 127 x 1 = 127
      {31, 17, 1, -1},   // the weights must be centred on zero
  };
  for (SIMDType s : kFlavours) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << s << " " << c.left_levels << " x " << c.right_levels);
      auto fresh = CreateMultiplier<LinQuantS5, LinQuantI32>(s, false);
      EXPECT_EQ(fresh->SetLeftQuantization({2, static_cast<std::uint8_t>(c.left_levels), 0.5f}), 0);
      EXPECT_EQ(fresh->SetRightQuantization({static_cast<std::int8_t>(c.zero_point),
                                             static_cast<std::uint8_t>(c.right_levels), 4.0f}),
                c.code);
    }
  }
}

TEST(Multiplier, RefusedPairingKeepsTheEarlierOne) {
  auto m = CreateMultiplier<LinQuantS5, LinQuantS5>(SIMD_128, 31, false, -1, 1);
  auto* impl = dynamic_cast<MultiplierImpl<LinQuantS5, LinQuantS5, 1>*>(m.get());
  ASSERT_EQ(m->SetLeftQuantization({2, 31, 0.5f}), 0);
  ASSERT_EQ(m->SetRightQuantization({0, 17, 0.25f}), 0);
  EXPECT_EQ(impl->product_scale, 0.125f);
  EXPECT_EQ(impl->left_shift, -15);
  EXPECT_EQ(m->SetLeftQuantization({5, 7, 8.0f}), -1);  // 3 x 8 = 24
  EXPECT_EQ(impl->product_scale, 0.125f);
  EXPECT_EQ(impl->left_zero_point, 2);
  EXPECT_EQ(impl->left_shift, -15);
  EXPECT_TRUE(impl->operand_quant_set);
  EXPECT_EQ(m->SetRightQuantization({0, 17, 1.0f}), -1);  // still paired with 7 levels
  EXPECT_EQ(impl->product_scale, 0.125f);
}

TEST(Multiplier, RightMatrixRefusals) {
  const std::vector<float> right(40, 1.0f);
  for (SIMDType s : kFlavours) {
    auto m = CreateMultiplier<Real32, Real32>(s, false);
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {5, 8, 8, 0}), -6);
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {5, 8, 8, -64}), -6);
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {5, 8, 0, 64}), -1);
    // A packed size beyond 64 bits is refused before any row is read.
    const std::int64_t big = std::int64_t{1} << 40;
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {big, big, big, 64}), -6);
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {-1, 8, 8, 64}), -6);
    EXPECT_EQ(m->SetRightMatrix(right.data(), 8, {5, 0, 0, 64}), 0);
    auto u = CreateMultiplier<LinQuantS5, LinQuantI32>(s, false);
    std::vector<std::int8_t> codes(40, 1);
    EXPECT_EQ(u->SetRightMatrix(codes.data(), 8, {big, big, -1, 64}), -6);
    EXPECT_EQ(u->SetRightMatrix(codes.data(), 8, {5, 8, 0, 64}), -1);
  }
}

// Multiply refuses, writing nothing, until the multiplier is ready.
template <DataType In, DataType Out>
void CheckNotReady(SIMDType s) {
  using E = typename ElementOf<In>::type;
  using O = typename ElementOf<Out>::type;
  using Acc = typename MultiplierInterface<In, Out>::Accumulator;
  using Q = typename MultiplierInterface<In, Out>::InQuant;
  std::unique_ptr<MultiplierInterface<In, Out>> m;
  if constexpr (In != Real32 && (Out == LinQuantU8 || Out == LinQuantS5))
    m = CreateMultiplier<In, Out>(s, 31 + 224 * (Out == LinQuantU8), false, -1, 1);
  else
    m = CreateMultiplier<In, Out>(s, false);
  const std::vector<E> right(6 * 5, E(1)), left(4 * 5, E(1));
  std::vector<O> out(6 * 4, O(9));
  const auto untouched = out;
  const auto multiply = [&](std::int64_t rows) { return m->Multiply(rows, out.data(), 4, left.data(), 5, nullptr); };
  EXPECT_EQ(multiply(4), -1);  // nothing set
  const MultiplicationParameters p = m->GetDefaultParameters(6, 5);
  ASSERT_EQ(m->SetRightMatrix(right.data(), 5, p), 0);
  EXPECT_EQ(multiply(4), -1);  // no scratch
  BlockStorage storage;
  ASSERT_EQ(storage.Reserve(m->GetScratchSize(p), 2, 64), 0);
  auto block = storage.Allocate<std::uint8_t>(m->GetScratchSize(p), 64);
  // A block smaller than the layout is refused.
  BlockReserve short_block = *block;
  short_block.bytes -= 1;
  EXPECT_EQ(m->SetScratch(short_block), -6);
  ASSERT_EQ(m->SetScratch(*block), 0);
  if constexpr (In != Real32) {
    EXPECT_EQ(multiply(4), -1);  // no operand records
    if constexpr (In == LinQuantU8) {
      ASSERT_EQ(m->SetLeftQuantization(Q{1, 1.0f, false}), 0);
      EXPECT_EQ(multiply(4), -1);
      ASSERT_EQ(m->SetRightQuantization(Q{1, 1.0f, false}), 0);
    } else {
      ASSERT_EQ(m->SetLeftQuantization(Q{0, 31, 1.0f}), 0);
      EXPECT_EQ(m->SetRightQuantization(Q{0, 3, 1.0f}), -1);  // refused pairing
      EXPECT_EQ(multiply(4), -1);
      ASSERT_EQ(m->SetRightQuantization(Q{0, 17, 1.0f}), 0);
    }
  }
  EXPECT_EQ(multiply(-1), -1);
  EXPECT_EQ(multiply(0), 0);
  EXPECT_EQ(m->Multiply(4, nullptr, 4, left.data(), 5, nullptr), -1);
  EXPECT_EQ(m->Multiply(4, out.data(), 4, nullptr, 5, nullptr), -1);
  EXPECT_EQ(m->Multiply(4, out.data(), 3, left.data(), 5, nullptr), -1);  // rows would overlap
  EXPECT_EQ(out, untouched);
  auto clone = m->Clone();  // a clone needs its own scratch
  EXPECT_EQ(clone->Multiply(4, out.data(), 4, left.data(), 5, nullptr), -1);
  ASSERT_EQ(m->SetRightMatrix(right.data(), 5, p), 0);  // a new right matrix needs a new scratch
  EXPECT_EQ(multiply(4), -1);
  EXPECT_EQ(out, untouched);
  ASSERT_EQ(m->SetScratch(*block), 0);
  EXPECT_EQ(multiply(4), 0);
  EXPECT_NE(out, untouched);
  // A failed SetRightMatrix leaves nothing to multiply with.
  EXPECT_EQ(m->SetRightMatrix(right.data(), 5, {6, 5, 0, 64}), -1);
  EXPECT_EQ(m->SetScratch(*block), 0);
  EXPECT_EQ(multiply(4), -1);
  (void)sizeof(Acc);
}

TEST(Multiplier, NothingIsWrittenBeforeEverythingIsReady) {
  for (SIMDType s : kFlavours) {
    SCOPED_TRACE(s);
    CheckNotReady<Real32, Real32>(s);
    CheckNotReady<LinQuantU8, LinQuantI32>(s);
    CheckNotReady<LinQuantU8, LinQuantU8>(s);
    CheckNotReady<LinQuantU8, LinQuantS5>(s);
    CheckNotReady<LinQuantS5, LinQuantI32>(s);
    CheckNotReady<LinQuantS5, LinQuantS5>(s);
    CheckNotReady<LinQuantS5, LinQuantU8>(s);
  }
}

TEST(Multiplier, EvenResultLevelsRefuseToMultiply) {
  for (SIMDType s : kFlavours) {
    auto m = CreateMultiplier<LinQuantU8, LinQuantS5>(s, 30, false, -1, 1);
    ASSERT_TRUE(m);
    const std::vector<std::uint8_t> right(4 * 3, 5), left(2 * 3, 7);
    Ready<LinQuantU8, LinQuantS5> r(std::move(m), right, 4, 3);
    ASSERT_EQ(r.m->SetLeftQuantization({0, 0.5f, false}), 0);
    ASSERT_EQ(r.m->SetRightQuantization({0, 0.2f, false}), 0);
    std::vector<std::int8_t> out(8, 42);
    EXPECT_EQ(r.m->Multiply(2, out.data(), 2, left.data(), 3, nullptr), -1);
    EXPECT_EQ(out, std::vector<std::int8_t>(8, 42));
    EXPECT_EQ(r.m->SetOutputQuantization({0, 0, 1.0f}), 0);  // an unset record: 0 levels
    EXPECT_EQ(r.m->Multiply(2, out.data(), 2, left.data(), 3, nullptr), -1);
    EXPECT_EQ(out, std::vector<std::int8_t>(8, 42));
    EXPECT_EQ(r.m->SetOutputQuantization({0, 31, 1.0f}), 0);
    EXPECT_EQ(r.m->Multiply(2, out.data(), 2, left.data(), 3, nullptr), 0);
    // 3 x 5 x 7 = 105 at 0.1 per unit is 10.5: single rows round halves away from zero.
    EXPECT_EQ(out, std::vector<std::int8_t>(8, 11));
  }
}

}  // namespace
