// Weight records with their optimizer steps, and the detection box helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "nn/tensor/box_helpers.h"
#include "nn/tensor/tests/test_support.h"
#include "nn/tensor/weights.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::LcgFloats;
using testing::ReadFixture;
using testing::Tensor;
using testing::Values;

std::unique_ptr<Weights> Record(const std::string& optimizer, std::vector<float> w, float eps,
                                float wc, float mom) {
  const TensorShape s(w.size(), 1, 1, 1);
  auto r = std::make_unique<Weights>(Tensor(s, w).release(),
                                     Tensor(s, std::vector<float>(w.size(), 0.0f)).release(),
                                     Tensor(s, std::vector<float>(w.size(), 0.0f)).release(),
                                     Tensor(s, std::vector<float>(w.size(), 0.0f)).release(),
                                     optimizer, eps, wc, mom, 0.9f, 0.999f);
  r->grad->fill(1.0f);
  r->onDevice = true;  // the step is meant for device records; tests reach it here
  return r;
}

TEST(WeightsUpdate, NeedsADeviceRecord) {
  Weights w(Tensor(TensorShape(1, 1, 1, 1), {2.0f}).release(), false, 0, 1.0f);
  EXPECT_EQ(ErrorText([&] { w.update("conv", OptimizerStep{}); }), "Assertion failed in update\n");
  EXPECT_EQ(Values(*w.value), std::vector<float>{2.0f});
}

TEST(WeightsUpdate, SgdWithMomentumWarmupAndDecay) {
  auto r = Record("SGD", {1.0f, -1.0f}, 0.1f, 0.0f, 0.9f);
  r->update("conv", OptimizerStep{});
  EXPECT_EQ(Values(*r->inc), (std::vector<float>{0.1f, 0.1f}));
  EXPECT_EQ(Values(*r->value)[0], 1.0f + 0.1f);
  r->update("conv", OptimizerStep{});
  EXPECT_FLOAT_EQ(Values(*r->inc)[0], 0.19f);
  // Warm-up at the first epoch: f = 0, inc = eps*G.
  r->update("conv", OptimizerStep{3, 3, 0, 0, true});
  EXPECT_EQ(Values(*r->inc)[0], 0.1f);
  // eps 0 still adds the old increment; weight decay multiplies by 1 - wc*eps.
  auto d = Record("SGD", {2.0f}, 0.1f, 0.5f, 0.0f);
  d->update("conv", OptimizerStep{});
  EXPECT_FLOAT_EQ(Values(*d->value)[0], (2.0f + 0.1f) * 0.95f);
  d->eps = 0.0f;
  d->update("conv", OptimizerStep{});
  EXPECT_FLOAT_EQ(Values(*d->value)[0], (2.0f + 0.1f) * 0.95f + 0.1f);
}

TEST(WeightsUpdate, AdamAgainstTorch) {
  auto first = Record("Adam", {0.0f, 0.0f}, 0.1f, 0.0f, 0.0f);
  first->grad->copyFrom(*Tensor(TensorShape(2, 1, 1, 1), {1.0f, -3.0f}));
  first->update("conv", OptimizerStep{0, 0, 1, 0, true});
  EXPECT_NEAR(Values(*first->inc)[0], 0.1f, 1e-6f);
  EXPECT_NEAR(Values(*first->inc)[1], -0.1f, 1e-6f);
  // Three steps of torch.optim.Adam(lr 0.01) on the gradient -G.
  auto r = Record("Adam", LcgFloats(81, 6), 0.01f, 0.0f, 0.0f);
  r->grad->copyFrom(*Tensor(TensorShape(6, 1, 1, 1), LcgFloats(82, 6)));
  for (std::uint64_t i = 0; i < 3; ++i) r->update("conv", OptimizerStep{0, 0, 1, i, true});
  const std::vector<float> torch = ReadFixture<float>("adam_torch.f32");
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Values(*r->value)[i], torch[i], 1e-6f) << i;
}

TEST(WeightsUpdate, Refusals) {
  auto r = Record("ADAgrad", {1.0f}, 0.1f, 0.0f, 0.0f);
  EXPECT_EQ(ErrorText([&] { r->update("conv", OptimizerStep{}); }), "Assertion failed in update\n");
  EXPECT_EQ(Values(*r->value), std::vector<float>{1.0f});
  auto nan = Record("SGD", {1.0f}, 0.1f, 0.0f, 0.0f);
  nan->grad->fill(NAN);
  EXPECT_EQ(ErrorText([&] { nan->update("conv", OptimizerStep{}); }), "Assertion failed in update\n");
  auto inf = Record("SGD", {3e38f}, 1.0f, 0.0f, 0.0f);
  inf->grad->fill(3e38f);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ErrorText([&] { inf->update("conv7", OptimizerStep{}); }), "Assertion failed in update\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nconv7\n");
}

TEST(BoxHelpers, ExpandClipAndOverlap) {
  using qz::common::Point;
  using qz::common::Quadrangle;
  const Quadrangle square(Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10));
  const Quadrangle big = ExpandQuadrangle(square, 0.5f);
  const double want[4][2] = {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(big[i].x, want[i][0]);
    EXPECT_EQ(big[i].y, want[i][1]);
  }
  const auto clipped = ClipRectToSize({-5, 3, 20, 4}, {10, 5});
  EXPECT_EQ(clipped.x, 0);
  EXPECT_EQ(clipped.y, 3);
  EXPECT_EQ(clipped.width, 10);
  EXPECT_EQ(clipped.height, 2);
  EXPECT_EQ(ClipRectToSize({12, 0, 3, 3}, {10, 10}).width, -2);
  EXPECT_EQ(ClipRectToSize({INT32_MAX - 1, 0, INT32_MAX, 3}, {10, 10}).width, 10 - (INT32_MAX - 1));

  const Quadrangle quads[] = {
      square, Quadrangle(Point(5, 5), Point(15, 5), Point(15, 15), Point(5, 15)),
      Quadrangle(Point(1.25, 2.5), Point(7.75, 2.0), Point(8.5, 9.125), Point(0.5, 8.0)),
      Quadrangle(Point(3.1, 4.7), Point(12.9, 5.3), Point(11.3, 13.3), Point(2.7, 12.1))};
  const std::vector<float> iou = ReadFixture<float>("iou.f32");
  std::vector<float> got;
  for (const auto& a : quads)
    for (const auto& b : quads) got.push_back(ComputeQuadsBoundingBoxIoU(a, b));
  EXPECT_TRUE(testing::SameFloats(got, iou));
  EXPECT_EQ(got[0], 1.0f);
  const Quadrangle dot(Point(1, 1), Point(1, 1), Point(1, 1), Point(1, 1));
  EXPECT_EQ(ComputeQuadsBoundingBoxIoU(dot, dot), 0.0f);
  const Quadrangle far(Point(50, 50), Point(60, 50), Point(60, 60), Point(50, 60));
  EXPECT_EQ(ComputeQuadsBoundingBoxIoU(square, far), 0.0f);
}

}  // namespace
}  // namespace nnalgebra
