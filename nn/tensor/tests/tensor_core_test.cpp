// Creation, layout, views, copies, resizing and the weights-message mapping.

#include <gtest/gtest.h>

#include <typeinfo>

#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorText;
using testing::Tensor;
using testing::Values;

TEST(TensorCreate, EmptyTensorsOfEveryType) {
  const struct {
    DataType type;
    std::uint64_t elementSize;
  } cases[] = {{DataType::Real32, 4}, {DataType::LinQuantU8, 1}, {DataType::LinQuantS5, 1},
               {DataType::LinQuantI32, 4}};
  for (const auto& c : cases) {
    std::unique_ptr<IMatrix2> t(IMatrix::create(false, c.type));
    EXPECT_EQ(t->dataType(), c.type);
    EXPECT_EQ(t->elementSize(), c.elementSize);
    EXPECT_EQ(t->size(), 0u);
    EXPECT_TRUE(t->isContiguous());
    EXPECT_TRUE(t->ownsData());
  }
  std::unique_ptr<IMatrix2> f(IMatrixFloat::create(false));
  EXPECT_EQ(f->norm(), 0.0f);
}

TEST(TensorCreate, RefusesUnknownTypesAndDevices) {
  EXPECT_EQ(ErrorText([] { IMatrix::create(false, static_cast<DataType>(5)); }),
            "Assertion failed in createIMatrix::create: unrecognized matrix type\n");
  EXPECT_EQ(ErrorText([] { IMatrix::create(true, DataType::Real32); }),
            "Assertion failed in create\n");
  EXPECT_EQ(ErrorText([] { IMatrix::create(true, static_cast<DataType>(7)); }),
            "Assertion failed in createIMatrix::create: unrecognized matrix type\n");
  EXPECT_EQ(ErrorText([] { IMatrixFloat::create(true, TensorShape(1, 1, 1, 1)); }),
            "Assertion failed in create\n");
}

TEST(TensorLayout, ElementAtRowAndColumn) {
  // Element (c, y, x, n) of {2, 3, 4, 5} at row (c*3 + y)*4 + x, column n.
  std::vector<float> v(120);
  for (int i = 0; i < 120; ++i) v[i] = static_cast<float>(i);
  auto t = Tensor(TensorShape(2, 3, 4, 5), v);
  EXPECT_EQ(t->sampleSize(), 24u);
  EXPECT_EQ(t->rowPitch(), 20u);
  EXPECT_EQ(t->rowStride(), 5u);
  const float* p = t->floats();
  EXPECT_EQ(p[((1 * 3 + 2) * 4 + 3) * 5 + 4], 119.0f);
  EXPECT_EQ(p[((1 * 3 + 0) * 4 + 2) * 5 + 1], static_cast<float>((12 + 2) * 5 + 1));
}

TEST(TensorResize, KeepsOrReplacesTheBuffer) {
  CPUMatrixFloat t(TensorShape(2, 3, 4, 5));
  float* before = t.floats();
  EXPECT_FALSE(t.resize(TensorShape(2, 3, 4, 5)));
  EXPECT_FALSE(t.resize(TensorShape(4, 3, 2, 5)));
  EXPECT_EQ(t.floats(), before);
  EXPECT_EQ(t.rowPitch(), 20u);
  EXPECT_TRUE(t.resize(TensorShape(1, 1, 1, 7)));
  EXPECT_EQ(t.rowPitch(), 28u);
  // A view may be "resized" to its own shape only.
  auto view = t.sliceLastDim(0, 3);
  EXPECT_FALSE(view->resize(TensorShape(1, 1, 1, 3)));
  EXPECT_EQ(ErrorText([&] { view->resize(TensorShape(1, 1, 1, 2)); }),
            "Assertion failed in resize\n");
  // Quantised tensors get one default record per column.
  std::unique_ptr<IMatrix2> q(IMatrix::create(false, DataType::LinQuantU8));
  EXPECT_TRUE(q->resize(TensorShape(2, 1, 1, 3)));
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(q->linquant8Records()[n].zero_point, 0);
    EXPECT_EQ(q->linquant8Records()[n].scale, 1.0f);
  }
  EXPECT_EQ(ErrorText([&] { q->reshape(TensorShape(3, 1, 1, 2)); }),
            "Assertion failed in reshape\n");
}

TEST(TensorViews, SlicesAndBounds) {
  std::vector<float> v(15);
  for (int i = 0; i < 15; ++i) v[i] = static_cast<float>(i);
  auto t = Tensor(TensorShape(3, 1, 1, 5), v);
  auto one = t->slice(0, 1, 0, 1);
  EXPECT_EQ(one->shape(), TensorShape(1, 1, 1, 1));
  EXPECT_EQ(one->rowPitch(), 20u);
  EXPECT_TRUE(one->isContiguous());
  auto cols = t->sliceLastDim(1, 3);
  EXPECT_FALSE(cols->isContiguous());
  EXPECT_EQ(Values(*cols), (std::vector<float>{1, 2, 6, 7, 11, 12}));
  EXPECT_TRUE(t->sliceLastDim(0, 5)->isContiguous());
  EXPECT_EQ(Values(*t->sliceFirstDim(1, 3)), (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(ErrorText([&] { t->sliceLastDim(3, 3); }), "Assertion failed in checkBounds_\n");
  EXPECT_EQ(ErrorText([&] { t->slice(0, 4, 0, 1); }), "Assertion failed in checkBounds_\n");
  CPUMatrixFloat tall(TensorShape(1, 2, 1, 1));
  EXPECT_EQ(ErrorText([&] { tall.sliceFirstDim(0, 2); }),
            "Assertion failed in sliceFirstDimW and H dimensions are not 1: cannot slice\n");
  // zeroFill leaves a non-contiguous view alone.
  cols->zeroFill();
  EXPECT_EQ(Values(*t)[1], 1.0f);
}

TEST(TensorCopy, BetweenPitchesAndItsRefusals) {
  std::vector<float> v(15);
  for (int i = 0; i < 15; ++i) v[i] = static_cast<float>(i);
  auto t = Tensor(TensorShape(3, 1, 1, 5), v);
  CPUMatrixFloat dst(TensorShape(3, 1, 1, 2));
  dst.copyFrom(*t->sliceLastDim(2, 4));
  EXPECT_EQ(Values(dst), (std::vector<float>{2, 3, 7, 8, 12, 13}));
  auto other = Tensor(TensorShape(3, 1, 1, 5), std::vector<float>(15, -1.0f));
  other->sliceLastDim(3, 5)->copyFrom(dst);
  EXPECT_EQ(Values(*other), (std::vector<float>{-1, -1, -1, 2, 3, -1, -1, -1, 7, 8, -1, -1, -1, 12, 13}));
  auto copied = t->copy();
  EXPECT_EQ(Values(*copied), v);
  EXPECT_EQ(ErrorText([&] { dst.copyFrom(*t); }),
            "Assertion failed in copyFromTensors have different shapes!\n");
  std::unique_ptr<IMatrix2> q(IMatrix::create(false, DataType::LinQuantU8));
  q->resize(TensorShape(3, 1, 1, 2));
  EXPECT_EQ(ErrorText([&] { q->copyFrom(dst); }),
            "Assertion failed in copyFromTensors have different data types!\n");
  // A LinQuantI32 tensor takes the elements and then fails.
  std::unique_ptr<IMatrix2> a(IMatrixLinquant32::create(false)), b(IMatrixLinquant32::create(false));
  a->resize(TensorShape(1, 1, 1, 2));
  b->resize(TensorShape(1, 1, 1, 2));
  b->data<std::int32_t>()[0] = 7;
  b->data<std::int32_t>()[1] = -9;
  EXPECT_EQ(ErrorText([&] { a->copyFrom(*b); }), "Assertion failed in copyAllFrom_\n");
  EXPECT_EQ(a->data<std::int32_t>()[1], -9);
}

TEST(TensorQuantised, UnimplementedOperationsAndRecordAccess) {
  std::unique_ptr<IMatrix2> q(IMatrix::create(false, DataType::LinQuantS5));
  q->resize(TensorShape(2, 1, 1, 2));
  CPUMatrixFloat f(TensorShape(2, 1, 1, 2));
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"copy", [&] { q->copy(); }},
      {"gpu", [&] { q->gpu(); }},
      {"slice", [&] { q->slice(0, 1, 0, 1); }},
      {"permute", [&] { q->permute(3, 1, 2, 0); }},
      {"fill", [&] { q->fill(1.0f); }},
      {"fromExp", [&] { q->fromExp(f); }},
      {"multByScalar", [&] { q->multByScalar(2.0f); }},
      {"totalAgg_", [&] { q->totalAgg_(new Agg_Sum); }},
      {"addProduct_RC_", [&] { q->addProduct_RC_(f, f, 0.0f, 1.0f); }},
      {"fromApplyBinaryV_", [&] { q->fromApplyBinaryV_(f, f, nullptr, 1.0f); }},
      {"aggregate_", [&] { q->aggregate_(3, new Agg_Sum, 0.0f, 1.0f); }},
      {"isValid_", [&] { q->isValid_(); }},
      {"gpu", [&] { f.gpu(); }},
      {"addMatrix", [&] { f.addMatrix(f, 0.0f, 1.0f); }},
      {"randint_", [&] { f.randint_(0, 1); }},
  };
  for (const auto& [name, call] : cases)
    EXPECT_EQ(ErrorText(call), std::string("Assertion failed in ") + name + "\n") << name;
  EXPECT_NE(q->linquantS5Records(), nullptr);
  EXPECT_THROW(q->linquant8Records(), std::bad_cast);
  EXPECT_THROW(f.linquant32Scales(), std::bad_cast);
}

TEST(TensorQuantised, ColumnViewsReferToTheParentsRecords) {
  std::unique_ptr<IMatrix2> q(IMatrix::create(false, DataType::LinQuantU8));
  q->resize(TensorShape(2, 1, 1, 4));
  auto* u8 = static_cast<CPUMatrixLinquant8*>(q.get());
  // One record for the whole tensor (as after calculateQuantParams).
  EXPECT_EQ(u8->recordCount(), 1u);
  auto view = q->sliceLastDim(2, 4);
  EXPECT_EQ(view->linquant8Records(), u8->records());
  EXPECT_EQ(view->data<std::uint8_t>(), u8->data<std::uint8_t>() + 2);
  EXPECT_EQ(view->rowPitch(), 4u);
  u8->setRecordCount(4);
  EXPECT_EQ(q->sliceLastDim(2, 4)->linquant8Records(), u8->records() + 2);
  std::unique_ptr<IMatrix2> s(IMatrix::create(false, DataType::LinQuantS5));
  s->resize(TensorShape(1, 1, 1, 3));
  EXPECT_EQ(s->sliceLastDim(1, 3)->linquantS5Records(), s->linquantS5Records() + 1);
}

// ---- weights messages --------------------------------------------------------------

pb::MatrixVector Parse(const std::string& file) {
  pb::MatrixVector m;
  EXPECT_TRUE(m.ParseFromString(testing::ReadFile(file)));
  return m;
}

TEST(WeightsMessage, LoadsEveryEntryKind) {
  const pb::MatrixVector m = Parse("weights_ok.pb");
  EXPECT_EQ(IMatrix2::loadFromMatrixVector(m, "absent"), nullptr);
  std::unique_ptr<IMatrix2> w(IMatrix2::loadFromMatrixVector(m, "w"));  // the first of two
  EXPECT_EQ(w->dataType(), DataType::Real32);
  EXPECT_EQ(w->shape(), TensorShape(2, 1, 1, 3));
  EXPECT_EQ(Values(*w), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  std::unique_ptr<IMatrix2> q8(IMatrix2::loadFromMatrixVector(m, "q8"));
  ASSERT_EQ(q8->dataType(), DataType::LinQuantU8);
  EXPECT_EQ(q8->shape(), TensorShape(2, 1, 1, 2));
  EXPECT_EQ(static_cast<IMatrixLinquant8&>(*q8).recordCount(), 2u);
  EXPECT_EQ(q8->data<std::uint8_t>()[3], 4);
  EXPECT_EQ(q8->linquant8Records()[1].scale, 1.0f);
  std::unique_ptr<IMatrix2> s5(IMatrix2::loadFromMatrixVector(m, "s5"));
  ASSERT_EQ(s5->dataType(), DataType::LinQuantS5);
  EXPECT_EQ(s5->data<std::int8_t>()[0], -15);
  EXPECT_EQ(s5->data<std::int8_t>()[2], 15);
  EXPECT_EQ(s5->linquantS5Records()[2].levels, 0);
  EXPECT_EQ(Values(*std::unique_ptr<IMatrix2>(IMatrix2::loadFromMatrixVector(m, "r32"))),
            (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(std::unique_ptr<IMatrix2>(IMatrix2::loadFromMatrixVector(m, "empty"))->shape(),
            TensorShape(0, 1, 1, 4));
  // Unpacked floats read like packed ones; an unknown type reads as float.
  EXPECT_EQ(Values(*std::unique_ptr<IMatrix2>(IMatrix2::loadFromMatrixVector(m, "unpacked"))),
            (std::vector<float>{1.5f, 2.5f}));
  std::unique_ptr<IMatrix2> t7(IMatrix2::loadFromMatrixVector(m, "type7"));
  EXPECT_EQ(t7->dataType(), DataType::Real32);
  EXPECT_EQ(Values(*t7), std::vector<float>{3.0f});
}

TEST(WeightsMessage, RefusesEntriesThatDisagreeWithTheirCounts) {
  const pb::MatrixVector m = Parse("weights_bad.pb");
  for (const char* name : {"short", "long", "negrows", "negcols", "qshort", "s5short", "huge", "hugeq"}) {
    const std::string text = ErrorText([&] { delete IMatrix2::loadFromMatrixVector(m, name); });
    EXPECT_EQ(text.rfind("Assertion failed in loadFromMatrixVectorMatrix \"" + std::string(name) + "\"", 0), 0u)
        << name << ": " << text;
  }
}

TEST(WeightsMessage, SavesTheBytesProtocEncodes) {
  std::vector<float> v(12);
  for (int i = 0; i < 12; ++i) v[i] = static_cast<float>(i);
  auto t = Tensor(TensorShape(2, 1, 3, 2), v);
  pb::MatrixVector m;
  t->saveToMatrixVector(m, "saved");
  EXPECT_EQ(m.SerializeAsString(), testing::ReadFile("saved.pb"));
  std::unique_ptr<IMatrix2> back(IMatrix2::loadFromMatrixVector(m, "saved"));
  EXPECT_EQ(back->shape(), TensorShape(6, 1, 1, 2));
  EXPECT_EQ(Values(*back), v);
  EXPECT_EQ(ErrorText([&] { t->sliceLastDim(0, 1)->saveToMatrixVector(m, "view"); }),
            "Assertion failed in saveToMatrixVector\n");
}

}  // namespace
}  // namespace nnalgebra
