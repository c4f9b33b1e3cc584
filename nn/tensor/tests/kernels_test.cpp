// The shared layer kernels and the image conversions against NumPy.

#include <gtest/gtest.h>

#include <cmath>

#include "nn/tensor/float_kernels.h"
#include "nn/tensor/tests/test_support.h"
#include "piximg/record.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::LcgFloats;
using testing::Part;
using testing::ReadFixture;
using testing::SameFloats;
using testing::Tensor;
using testing::Values;

std::vector<float> Scaled(std::vector<float> v, float a, float b) {
  for (float& x : v) x = x * a + b;
  return v;
}

TEST(BatchNorm, InferenceAndTrainingAgainstNumPy) {
  const std::vector<float> want = ReadFixture<float>("sbn.f32");
  std::size_t at = 0;
  const TensorShape shape(3, 2, 2, 2);
  const TensorShape per(3, 1, 1, 1);
  auto X = Tensor(shape, LcgFloats(31, 24));
  auto M = Tensor(per, LcgFloats(32, 3));
  auto V = Tensor(per, Scaled(LcgFloats(33, 3), 0.5f, 1.0f));
  auto G = Tensor(per, Scaled(LcgFloats(34, 3), 1.0f, 1.5f));
  auto B = Tensor(per, LcgFloats(35, 3));
  CPUMatrixFloat Y(shape), Z(shape);
  ScratchBuffer scratch;
  SBN_passF(*X, Y, Z, *G, *B, true, 1e-3f, 0.1f, 3, true, *M, *V, scratch);
  EXPECT_EQ(X->shape(), shape);
  EXPECT_EQ(Y.shape(), shape);
  EXPECT_TRUE(SameFloats(Values(Y), Part(want, at, 24)));
  SBN_passF(*X, Y, Z, *G, *B, false, 1e-5f, 0.1f, 3, true, *M, *V, scratch);
  EXPECT_TRUE(SameFloats(Values(Y), Part(want, at, 24)));
  EXPECT_TRUE(SameFloats(Values(Z), Part(want, at, 24)));
  EXPECT_TRUE(SameFloats(Values(*M), Part(want, at, 3)));
  EXPECT_TRUE(SameFloats(Values(*V), Part(want, at, 3)));
  EXPECT_EQ(Z.shape(), shape);
  EXPECT_EQ(ErrorText([&] { SBN_passF(*X, Y, Z, *G, *B, true, 1e-3f, 0.1f, 5, true, *M, *V, scratch); }),
            "Assertion failed in SBN_passF\n");
}

TEST(BatchNorm, WorkedExample) {
  // Channel rows (1, 3) and (2, 2): mean (2, 2), variance (1, 0).
  auto X = Tensor(TensorShape(2, 1, 1, 2), {1, 3, 2, 2});
  auto G = Tensor(TensorShape(2, 1, 1, 1), {1, 1});
  auto B = Tensor(TensorShape(2, 1, 1, 1), {0, 0});
  auto M = Tensor(TensorShape(2, 1, 1, 1), {0, 0});
  auto V = Tensor(TensorShape(2, 1, 1, 1), {0, 0});
  CPUMatrixFloat Y(X->shape()), Z(X->shape());
  ScratchBuffer scratch;
  SBN_passF(*X, Y, Z, *G, *B, false, 1e-5f, 0.1f, 2, true, *M, *V, scratch);
  const float r = 1.0f / std::sqrt(1.00001f);
  EXPECT_FLOAT_EQ(Values(Y)[0], -r);
  EXPECT_FLOAT_EQ(Values(Y)[1], r);
  EXPECT_EQ(Values(Y)[2], 0.0f);
  EXPECT_EQ(Values(Z), Values(Y));
  EXPECT_FLOAT_EQ(Values(*M)[0], 0.2f);
}

TEST(DetectionLoss, ForwardAndGradientAgainstNumPy) {
  const std::vector<float> want = ReadFixture<float>("loss.f32");
  auto P = Tensor(TensorShape(10, 1, 1, 3), Scaled(Scaled(LcgFloats(41, 30), 1.0f, 1.0f), 0.5f, 0.0f));
  std::vector<float> t = Scaled(Scaled(LcgFloats(42, 30), 1.0f, 1.0f), 0.5f, 0.0f);
  t[0] = 1.0f;
  t[1] = 0.0f;
  t[2] = -1.0f;
  t[15] = 0.5f;
  t[16] = 1.0f;
  t[17] = 1.0f;
  t[20] = P->floats()[20] + 0.0005f;
  auto T = Tensor(P->shape(), t);
  CPUMatrixFloat L(P->shape()), G;
  std::vector<float> stats;
  SimpleLossFpropCPU(L, *P, *T, 1, 1, stats, 0, 0, 0);
  SimpleLossBpropCPU(G, *P, *T, 1, 1, stats, 0.7f, 1.3f, 0);
  std::size_t at = 0;
  // logf may be one unit from the correctly rounded logarithm.
  EXPECT_TRUE(testing::WithinUlps(Values(L), Part(want, at, 30), 1));
  EXPECT_TRUE(SameFloats(Values(G), Part(want, at, 30)));
  EXPECT_TRUE(testing::WithinUlps(stats, Part(want, at, 4), 2));
  // Groups must be read inside the predictions.
  auto planes = Tensor(TensorShape(5, 2, 1, 1), std::vector<float>(10, 0.5f));
  CPUMatrixFloat L2(planes->shape());
  EXPECT_EQ(ErrorText([&] { SimpleLossFpropCPU(L2, *planes, *planes, 1, 2, stats, 0, 0, 0); }),
            "Assertion failed in SimpleLossFpropCPU\n");
}

TEST(WindowKernels, AccumulationUpsamplingAndMaximum) {
  const std::vector<float> want = ReadFixture<float>("window.f32");
  std::size_t at = 0;
  auto S = Tensor(TensorShape(3, 4, 5, 2), LcgFloats(51, 120));
  auto D = Tensor(TensorShape(2, 5, 6, 2), LcgFloats(52, 120));
  addWindowCPU(*S, *D, 1, 2, 1, 2, 1, 0, 3, 2, 2);
  EXPECT_TRUE(SameFloats(Values(*D), Part(want, at, 120)));
  EXPECT_EQ(ErrorText([&] { addWindowCPU(*S, *D, 3, 2, 1, 2, 1, 0, 3, 2, 2); }),
            "Assertion failed in addWindowCPU\n");

  auto U = Tensor(TensorShape(2, 2, 3, 2), LcgFloats(53, 24));
  CPUMatrixFloat up(TensorShape(2, 6, 6, 2));
  doUpsampleCPU<DataType::Real32>(*U, up, 3, 2, 2, 6, 6, 2, 2, 3);
  EXPECT_TRUE(SameFloats(Values(up), Part(want, at, 144)));
  EXPECT_EQ(ErrorText([&] { doUpsampleCPU<DataType::Real32>(*U, up, 3, 2, 2, 6, 6, 2, 0, 3); }),
            "Assertion failed in doUpsampleCPU\n");
  // A 1 x 1 quantised plane with its records.
  std::unique_ptr<IMatrix2> qi(IMatrix::create(false, DataType::LinQuantU8)),
      qo(IMatrix::create(false, DataType::LinQuantU8));
  qi->resize(TensorShape(1, 1, 1, 1));
  qo->resize(TensorShape(1, 3, 2, 1));
  qi->data<std::uint8_t>()[0] = 77;
  qi->linquant8Records()[0] = {9, 0.25f, true};
  doUpsampleCPU<DataType::LinQuantU8>(*qi, *qo, 1, 1, 1, 2, 3, 1, 2, 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(qo->data<std::uint8_t>()[i], 77);
  EXPECT_EQ(qo->linquant8Records()[0].zero_point, 9);
  EXPECT_TRUE(qo->linquant8Records()[0].levels255);

  auto in = Tensor(TensorShape(1, 5, 6, 2), LcgFloats(54, 60));
  CPUMatrixFloat out(in->shape());
  applyMaxWindowCPU(out, *in, {3, 2}, 1, 6, 5, "neg_inf");
  EXPECT_TRUE(SameFloats(Values(out), Part(want, at, 60)));
  EXPECT_EQ(ErrorText([&] { applyMaxWindowCPU(out, *in, {3, 2}, 2, 6, 5, "zero"); }),
            "Assertion failed in applyMaxWindowCPUNumber of channels should be 1!\n");
  EXPECT_EQ(ErrorText([&] { applyMaxWindowCPU(out, *in, {3, 2}, 1, 6, 5, "nan"); }),
            "Assertion failed in applyMaxWindowCPUUnrecognized fill type in applyMaxWindow\n");
  // 5 x 5 plane, maximum at (2, 2), window 3 x 3: columns and rows 0..3.
  std::vector<float> plane(25, 1.0f);
  plane[2 * 5 + 2] = 9.0f;
  auto p = Tensor(TensorShape(1, 5, 5, 1), plane);
  CPUMatrixFloat q(p->shape());
  applyMaxWindowCPU(q, *p, {3, 3}, 1, 5, 5, "zero");
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(q.floats()[y * 5 + x], (x < 4 && y < 4) ? plane[y * 5 + x] : 0.0f);
}

TEST(ArgMax, ColumnsByRowStride) {
  auto t = Tensor(TensorShape(3, 1, 1, 3), {1, -INFINITY, NAN, 5, -INFINITY, 2, 5, -INFINITY, NAN});
  EXPECT_EQ(argmax(0, *t), (std::vector<std::int32_t>{1, -1, 1}));
  EXPECT_EQ(argmax(0, *t->sliceLastDim(1, 3)), (std::vector<std::int32_t>{-1, 1}));
  EXPECT_EQ(ErrorText([&] { argmax(1, *t); }), "Assertion failed in argmax\n");
}

TEST(ImageConversion, RoundTripsAgainstNumPyTransposes) {
  const std::vector<float> want = ReadFixture<float>("images.f32");
  std::size_t at = 0;
  // Two 3-channel 4 x 3 images, interleaved, image after image.
  const std::vector<float> pixels = LcgFloats(61, 72);
  std::vector<PixImg> images(2);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(piximg::SetupPrototype(images[k], 4, 3, 3, TYP_REAL32), 0);
    for (int y = 0; y < 3; ++y)
      std::memcpy(piximg::GetLine<real32_t>(images[k], y), pixels.data() + (k * 3 + y) * 12, 48);
  }
  CPUMatrixFloat batch(TensorShape(3, 3, 4, 2));
  imgsToMat(images, batch);
  EXPECT_TRUE(SameFloats(Values(batch), Part(want, at, 72)));
  CPUMatrixFloat wrong(TensorShape(3, 4, 3, 2));
  EXPECT_EQ(ErrorText([&] { imgsToMat(images, wrong); }), "Assertion failed in imgsToMat\n");
  for (PixImg& img : images) piximg::FreeImage(img);

  const std::vector<float> planes = LcgFloats(62, 72);
  std::vector<CPUMatrixFloat> tensors;
  for (int k = 0; k < 2; ++k)
    tensors.push_back(std::move(*Tensor(TensorShape(3, 3, 4, 1),
                                        std::vector<float>(planes.begin() + 36 * k, planes.begin() + 36 * (k + 1)))));
  std::vector<PixImg> out;
  matVToImgs(tensors, out, 4, 3, 3);
  ASSERT_EQ(out.size(), 2u);
  std::vector<float> got;
  for (PixImg& img : out) {
    for (int y = 0; y < 3; ++y) {
      const float* line = piximg::GetLine<real32_t>(img, y);
      got.insert(got.end(), line, line + 12);
    }
    piximg::FreeImage(img);
  }
  EXPECT_TRUE(SameFloats(got, Part(want, at, 72)));
  std::vector<PixImg> di;
  matVToDIImgs(tensors, di, 4, 3, 3);
  got.clear();
  for (PixImg& img : di) {
    EXPECT_EQ(img.width, 12);
    EXPECT_EQ(img.height, 3);
    for (int c = 0; c < 3; ++c) {
      const float* line = piximg::GetLine<real32_t>(img, c);
      got.insert(got.end(), line, line + 12);
    }
    piximg::FreeImage(img);
  }
  EXPECT_TRUE(SameFloats(got, Part(want, at, 72)));
  // Every tensor must hold the image, not only the first.
  tensors.push_back(CPUMatrixFloat(TensorShape(1, 1, 1, 1)));
  std::vector<PixImg> none;
  EXPECT_EQ(ErrorText([&] { matVToImgs(tensors, none, 4, 3, 3); }), "Assertion failed in matVToImgs\n");
  EXPECT_TRUE(none.empty());
  // An image that cannot be set up (the entry already holds pixels) is an
  // exception, not a write through a null row.
  std::vector<PixImg> held(1);
  ASSERT_EQ(piximg::SetupPrototype(held[0], 2, 2, 1, TYP_REAL32), 0);
  tensors.pop_back();
  EXPECT_NE(ErrorText([&] { matVToImgs(tensors, held, 4, 3, 3); }), "");
  for (PixImg& img : held) piximg::FreeImage(img);
  ::testing::internal::CaptureStdout();
  matVToImgs({}, none, 1, 1, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Return from vecsize == 0\n");
}

}  // namespace
}  // namespace nnalgebra
