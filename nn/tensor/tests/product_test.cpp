// The float matrix product: the worked example, NumPy's matmul on small
// integers and the float32 emulation of its slice order.

#include <gtest/gtest.h>

#include "nn/tensor/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::LcgFloats;
using testing::LcgInts;
using testing::ReadFixture;
using testing::SameFloats;
using testing::Tensor;
using testing::Values;

TEST(MatrixProduct, WorkedExample) {
  auto A = Tensor(TensorShape(2, 1, 1, 3), {1, 2, 3, 4, 5, 6});
  auto B = Tensor(TensorShape(3, 1, 1, 2), {1, 0, 0, 1, 1, 1});
  CPUMatrixFloat C;
  C.addProduct_RC_(*A, *B, 0.0f, 1.0f);
  EXPECT_EQ(C.shape(), TensorShape(2, 1, 1, 2));
  EXPECT_EQ(Values(C), (std::vector<float>{4, 5, 10, 11}));
  CPUMatrixFloat D;
  D.addProduct(*A, *B, 0.0f, 1.0f);
  EXPECT_EQ(Values(D), Values(C));
}

TEST(MatrixProduct, AgainstNumPy) {
  const std::vector<float> want = ReadFixture<float>("product.f32");
  std::size_t at = 0;
  const auto check = [&](const IMatrix2& A, const IMatrix2& B, float beta, float alpha,
                         CPUMatrixFloat& C, const char* what) {
    C.addProduct_RC_(A, B, beta, alpha);
    const std::size_t n = C.size();
    EXPECT_TRUE(SameFloats(Values(C), std::vector<float>(want.begin() + at, want.begin() + at + n)))
        << what;
    at += n;
  };
  std::vector<float> ai, bi;
  for (std::int32_t v : LcgInts(71, 13 * 37)) ai.push_back(static_cast<float>((v % 7 + 7) % 7));
  for (std::int32_t v : LcgInts(72, 37 * 6)) bi.push_back(static_cast<float>((v % 5 + 5) % 5));
  CPUMatrixFloat C;
  check(*Tensor(TensorShape(13, 1, 1, 37), ai), *Tensor(TensorShape(37, 1, 1, 6), bi), 0, 1, C,
        "integers");
  const struct {
    std::uint32_t seed;
    std::uint64_t M, K, P;
    float alpha;
    const char* what;
  } cases[] = {{73, 13, 681, 5, 1.0f, "K 681: one slice"},
               {74, 13, 700, 5, 1.0f, "K 700: slices of 684 and 16"},
               {75, 17, 30, 9, 1.0f, "12 + 4 + 1 rows"},
               {76, 5, 8, 3, 0.5f, "alpha 0.5"}};
  for (const auto& c : cases) {
    auto A = Tensor(TensorShape(c.M, 1, 1, c.K), LcgFloats(c.seed, c.M * c.K));
    auto B = Tensor(TensorShape(c.K, 1, 1, c.P), LcgFloats(c.seed + 100, c.K * c.P));
    check(*A, *B, 0, c.alpha, C, c.what);
  }
  auto A = Tensor(TensorShape(6, 1, 1, 9), LcgFloats(78, 54));
  auto B = Tensor(TensorShape(9, 1, 1, 4), LcgFloats(79, 36));
  auto old = Tensor(TensorShape(6, 1, 1, 4), LcgFloats(77, 24));
  check(*A, *B, 0.25f, 2.0f, *old, "beta 0.25");
}

TEST(MatrixProduct, Refusals) {
  auto A = Tensor(TensorShape(2, 1, 1, 3), {1, 2, 3, 4, 5, 6});
  auto B = Tensor(TensorShape(2, 1, 1, 2), {1, 0, 0, 1});
  CPUMatrixFloat C;
  EXPECT_EQ(ErrorText([&] { C.addProduct_RC_(*A, *B, 0.0f, 1.0f); }),
            "Assertion failed in addProduct_RC_\n");
  auto wide = Tensor(TensorShape(2, 1, 1, 4), std::vector<float>(8, 0.0f));
  auto view = wide->sliceLastDim(0, 3);
  auto B3 = Tensor(TensorShape(3, 1, 1, 2), {1, 0, 0, 1, 1, 1});
  EXPECT_EQ(ErrorText([&] { view->addProduct_RC_(*A, *B3, 0.0f, 1.0f); }), "Assertion failed in resize\n");
  CPUMatrixFloat other(TensorShape(3, 1, 1, 2));
  EXPECT_EQ(ErrorText([&] { other.addProduct_RC_(*A, *B3, 1.0f, 1.0f); }),
            "Assertion failed in addProduct_RC_\n");
}

}  // namespace
}  // namespace nnalgebra
