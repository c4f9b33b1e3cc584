// Float tensor arithmetic against the NumPy emulations of make_fixtures.py,
// the operators' NaN rules, and the random fills.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nn/tensor/random_source.h"
#include "nn/tensor/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::LcgFloats;
using testing::Part;
using testing::ReadFixture;
using testing::SameFloats;
using testing::Tensor;
using testing::Values;

const float kSpecial[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, -2.0f, 3.5f,
                          0.5f, 0.6f, 1e-40f, 88.8f, -104.0f, 20.25f, -3.3e38f, -3.4028235e38f};
constexpr std::size_t kCount = sizeof(kSpecial) / sizeof(kSpecial[0]);

TEST(Operators, UnaryAndBinaryAgainstNumPy) {
  const std::vector<float> unary = ReadFixture<float>("op_unary.f32");
  ASSERT_EQ(unary.size(), 7 * kCount);
  const std::unique_ptr<UnaOp> ops[] = {
      std::make_unique<UnaOp_Square>(), std::make_unique<UnaOp_Sqrt>(),
      std::make_unique<UnaOp_BiggerThanScalar>(0.5f), std::make_unique<UnaOp_AddScalar>(-1.25f),
      std::make_unique<UnaOp_MaxWithScalar>(0.0f), std::make_unique<UnaOp_Exp>(),
      std::make_unique<UnaOp_Ln>()};
  for (std::size_t k = 0; k < 7; ++k) {
    std::vector<float> got(kCount);
    ops[k]->applyArray(got.data(), kSpecial, static_cast<std::int32_t>(kCount));
    const std::vector<float> want(unary.begin() + k * kCount, unary.begin() + (k + 1) * kCount);
    if (k >= 5) {  // expf and logf may differ from NumPy's by one unit in the last place
      EXPECT_TRUE(testing::WithinUlps(got, want, 1)) << "op " << k;
    } else {
      EXPECT_TRUE(SameFloats(got, want)) << "op " << k;
    }
  }
  const std::vector<float> binary = ReadFixture<float>("op_binary.f32");
  ASSERT_EQ(binary.size(), 6 * kCount * kCount);
  const std::unique_ptr<BinOp> bops[] = {
      std::make_unique<BinOp_BiggerThan>(), std::make_unique<BinOp_Add>(),
      std::make_unique<BinOp_WeightedAdd>(0.5f, 2.0f), std::make_unique<BinOp_Divide>(),
      std::make_unique<BinOp_Multiply>(), std::make_unique<BinOp_Equals>()};
  for (std::size_t k = 0; k < 6; ++k) {
    std::vector<float> got;
    for (float a : kSpecial)
      for (float b : kSpecial) got.push_back((*bops[k])(a, b));
    const std::vector<float> want(binary.begin() + k * kCount * kCount,
                                  binary.begin() + (k + 1) * kCount * kCount);
    EXPECT_TRUE(SameFloats(got, want)) << "binary op " << k;
  }
}

TEST(Operators, EdgeCases) {
  Agg_Max mx;
  const auto fold = [&](std::initializer_list<float> xs) {
    float acc = mx.init();
    for (float x : xs) acc = mx.combine(x, acc);
    return acc;
  };
  EXPECT_EQ(fold({}), -3.3e38f);
  EXPECT_EQ(fold({-3.4028235e38f}), -3.3e38f);
  EXPECT_EQ(fold({NAN, 1.0f}), 1.0f);
  EXPECT_TRUE(std::isnan(fold({1.0f, NAN})));
  EXPECT_EQ(UnaOp_MaxWithScalar(0)(-2.0f), 0.0f);
  EXPECT_TRUE(std::isnan(UnaOp_MaxWithScalar(0)(NAN)));
  EXPECT_EQ(UnaOp_BiggerThanScalar(0.5f)(0.5f), 0.0f);
  EXPECT_EQ(BinOp_WeightedAdd(0.5f, 2.0f)(4.0f, 3.0f), 8.0f);
  float out[1] = {7.0f};
  const float in[1] = {1.0f};
  UnaOp_Square().applyArray(out, in, 0);
  UnaOp_Square().applyArray(out, in, -3);
  EXPECT_EQ(out[0], 7.0f);
}

TEST(FloatTensor, BroadcastsAgainstNumPy) {
  const std::vector<float> want = ReadFixture<float>("binv.f32");
  std::size_t at = 0;
  auto x = Tensor(TensorShape(6, 1, 1, 5), LcgFloats(1, 30));
  auto v = Tensor(TensorShape(6, 1, 1, 1), LcgFloats(2, 6));
  CPUMatrixFloat out(x->shape());
  out.fromAddVector(*x, *v, 0.75f);
  EXPECT_TRUE(SameFloats(Values(out), Part(want, at, 30)));
  out.copyFrom(*x);
  out.fromEltwiseDivideByVector(*v);
  EXPECT_TRUE(SameFloats(Values(out), Part(want, at, 30)));
  auto xr = Tensor(TensorShape(4, 1, 1, 7), LcgFloats(3, 28));
  auto vr = Tensor(TensorShape(1, 1, 1, 7), LcgFloats(4, 7));
  CPUMatrixFloat outr(xr->shape());
  outr.fromApplyBinaryV_(*xr, *vr, nullptr, -1.5f);
  EXPECT_TRUE(SameFloats(Values(outr), Part(want, at, 28)));
  xr->fromEltwiseMultByVector(*vr);
  EXPECT_TRUE(SameFloats(Values(*xr), Part(want, at, 28)));
  // A vector that fits neither way.
  auto bad = Tensor(TensorShape(1, 1, 1, 3), {1, 2, 3});
  EXPECT_EQ(ErrorText([&] { out.fromAddVector(*bad); }), "Assertion failed in fromApplyBinaryV_\n");
}

TEST(FloatTensor, ReductionsAgainstNumPy) {
  const std::vector<float> want = ReadFixture<float>("aggregate.f32");
  auto src = Tensor(TensorShape(5, 1, 1, 9), LcgFloats(5, 45));
  std::size_t at = 0;
  for (bool isMax : {false, true})
    for (auto [beta, alpha] : {std::pair{0.5f, 2.0f}, std::pair{0.0f, 1.0f}}) {
      auto rows = Tensor(TensorShape(5, 1, 1, 1), LcgFloats(6, 5));
      auto cols = Tensor(TensorShape(1, 1, 1, 9), LcgFloats(7, 9));
      if (beta == 0.0f) {  // beta 0 ignores the old contents, NaN included
        rows->fill(NAN);
        cols->fill(NAN);
      }
      Agg* a3 = isMax ? static_cast<Agg*>(new Agg_Max) : new Agg_Sum;
      Agg* a0 = isMax ? static_cast<Agg*>(new Agg_Max) : new Agg_Sum;
      rows->aggregate_(*src, 3, a3, beta, alpha);
      cols->aggregate_(*src, 0, a0, beta, alpha);
      EXPECT_TRUE(SameFloats(Values(*rows), Part(want, at, 5))) << isMax << beta;
      EXPECT_TRUE(SameFloats(Values(*cols), Part(want, at, 9))) << isMax << beta;
    }
  // The allocating form, and the sum over {2,1,1,3} = rows (1,2,3), (4,5,6).
  EXPECT_EQ(Values(*src->aggregate_(0, new Agg_Sum, 0.0f, 1.0f)).size(), 9u);
  auto small = Tensor(TensorShape(2, 1, 1, 3), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(small->totalAgg_(new Agg_Sum), 21.0f);
  const std::vector<float> total = ReadFixture<float>("total_agg.f32");
  auto t = Tensor(TensorShape(7, 1, 1, 11), LcgFloats(8, 77));
  EXPECT_TRUE(SameFloats({t->totalAgg_(new Agg_Sum), t->totalAgg_(new Agg_Max)}, total));
  EXPECT_EQ(ErrorText([&] { src->aggregate_(*src, 1, new Agg_Sum, 0.0f, 1.0f); }),
            "Assertion failed in aggregate_\n");
  // The receiver of an axis-3 reduction holds one value per source row.
  CPUMatrixFloat planes(TensorShape(2, 2, 1, 3)), perChannel(TensorShape(2, 1, 1, 1));
  planes.fill(1.0f);
  EXPECT_EQ(ErrorText([&] { perChannel.fromSum(planes, 3); }), "Assertion failed in aggregate_\n");
}

TEST(FloatTensor, ScalarMultiplyPermuteAndValidity) {
  auto m = Tensor(TensorShape(37, 1, 1, 1), LcgFloats(9, 37));
  CPUMatrixFloat scaled(m->shape());
  scaled.fromMultByScalar(*m, 0.3f);
  m->multByScalar(0.3f);
  EXPECT_TRUE(SameFloats(Values(*m), ReadFixture<float>("mult_scalar.f32")));
  EXPECT_TRUE(SameFloats(Values(scaled), Values(*m)));
  const std::vector<float> perm = ReadFixture<float>("permute.f32");
  std::vector<float> seq(120);
  for (int i = 0; i < 120; ++i) seq[i] = static_cast<float>(i);
  auto p = Tensor(TensorShape(2, 3, 4, 5), seq);
  p->permute(3, 1, 2, 0);
  EXPECT_EQ(p->shape(), TensorShape(5, 3, 4, 2));
  EXPECT_EQ(p->rowPitch(), 8u);
  EXPECT_EQ(Values(*p), std::vector<float>(perm.begin(), perm.begin() + 120));
  auto q = Tensor(TensorShape(2, 3, 4, 5), seq);
  q->permute(2, 0, 3, 1);
  EXPECT_EQ(Values(*q), std::vector<float>(perm.begin() + 120, perm.end()));

  auto sum = Tensor(TensorShape(1, 1, 1, 3), {1, 2, 3});
  sum->add(*sum, 0.0f);
  EXPECT_EQ(Values(*sum), (std::vector<float>{1, 2, 3}));
  auto two = Tensor(TensorShape(1, 1, 1, 3), {0, 0, 0});
  two->addScaled(*sum, 0.0f, 2.0f);
  EXPECT_EQ(Values(*two), (std::vector<float>{2, 4, 6}));

  EXPECT_FALSE(Tensor(TensorShape(1, 1, 1, 2), {NAN, 1})->isValid());
  EXPECT_FALSE(Tensor(TensorShape(1, 1, 1, 2), {1, INFINITY})->isValid());
  EXPECT_TRUE(Tensor(TensorShape(1, 1, 1, 2), {-INFINITY, 0})->isValid());
  CPUMatrixFloat empty;
  EXPECT_EQ(ErrorText([&] { empty.fill(1.0f); }),
            "Assertion failed in fillCPUMatrixFloat::fill: zero elements\n");
  EXPECT_EQ(ErrorText([&] { empty.eltwiseSqrt(); }), "Assertion failed in eltwiseSqrt\n");
  EXPECT_EQ(ErrorText([&] { sum->fromApplyBinary_(*sum, *two->slice(0, 1, 0, 2), new BinOp_Add); }),
            "Assertion failed in fromApplyBinary_Tensors have different shape\n");
}

TEST(FloatTensor, ConsumesOperatorsUnlessKept) {
  struct Counting : UnaOp {
    explicit Counting(int& d) : deaths(d) {}
    ~Counting() override { ++deaths; }
    float operator()(float x) const override { return x + 1.0f; }
    int& deaths;
  };
  int deaths = 0;
  auto t = Tensor(TensorShape(1, 1, 1, 2), {1, 2});
  t->apply(new Counting(deaths));
  EXPECT_EQ(deaths, 1);
  auto* kept = new Counting(deaths);
  kept->keep = true;
  t->apply(kept);
  t->apply(kept);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(Values(*t), (std::vector<float>{4, 5}));
  delete kept;
  CPUMatrixFloat empty;
  empty.apply(new Counting(deaths));
  EXPECT_EQ(deaths, 3);
}

TEST(FloatTensor, RandomFillsAreReproducibleAndKeepTheirLaws) {
  const std::uint64_t n = 200000;
  CPUMatrixFloat a(TensorShape(n, 1, 1, 1)), b(TensorShape(n, 1, 1, 1));
  SeedRandomGenerator(42);
  a.randomizeUniform(-1.0f, 1.0f);
  SeedRandomGenerator(42);
  b.randomizeUniform(-1.0f, 1.0f);
  EXPECT_EQ(Values(a), Values(b));
  const auto moments = [](const CPUMatrixFloat& t, double& mean, double& var, double& lo, double& hi) {
    mean = var = 0;
    lo = hi = t.floats()[0];
    for (std::uint64_t i = 0; i < t.size(); ++i) {
      const double v = t.floats()[i];
      mean += v;
      var += v * v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    mean /= t.size();
    var = var / t.size() - mean * mean;
  };
  double mean, var, lo, hi;
  moments(a, mean, var, lo, hi);
  EXPECT_GE(lo, -1.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(var, 1.0 / 3.0, 0.005);
  a.randomizeNormal(2.0f, 0.5f);
  moments(a, mean, var, lo, hi);
  EXPECT_NEAR(mean, 2.0, 0.01);
  EXPECT_NEAR(var, 0.25, 0.005);
  a.randomizeKaiming_(8);
  moments(a, mean, var, lo, hi);
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(var, 0.25, 0.005);  // 2 / fanIn
  EXPECT_EQ(ErrorText([&] { a.randomizeNormal(0.0f, 0.0f); }), "Assertion failed in randomizeNormal_\n");
  EXPECT_EQ(ErrorText([&] { a.randomizeKaiming_(0); }), "Assertion failed in randomizeKaiming_\n");
  EXPECT_EQ(ErrorText([&] { a.randomizeUniform(1.0f, -1.0f); }),
            "Assertion failed in randomizeUniform_\n");
}

}  // namespace
}  // namespace nnalgebra
