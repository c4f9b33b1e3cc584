// The sequence engine over test engines registered under test keys: merging
// by code, normalisation of cells but not of strings, and its refusals.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "nn/ocrengine/ocr_engine_sequence.h"
#include "nn/ocrengine/tests/engine_support.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Node;

// Gives every cell the variants of its settings ([[code, confidence,
// score], ...]) and a quadrangle of its own; "extra_cell" appends a cell to
// strings. Remembers the paddings it was last given.
class FixedEngine : public OcrEngine {
 public:
  FixedEngine(const yajl::Node& settings, const arch::FilePath&) {
    const yajl::Node variants = settings.Child("variants");
    for (std::size_t i = 0; i < variants.Length(); ++i) {
      std::vector<double> v;
      variants.At(i).ToVector(v);
      variants_.push_back(OcrVariant{static_cast<std::uint16_t>(v[0]), static_cast<float>(v[1]),
                                     static_cast<float>(v[2])});
    }
    extra_cell_ = settings.MaybeChild("extra_cell").AsBool(false);
  }
  std::string GetName() const override { return "test_fixed"; }
  OcrCell RecognizeCell(const PixImg&, bool) const override {
    OcrCell cell;
    cell.variants = variants_;
    cell.quad = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    cell.confidence = 0.5f;
    return cell;
  }
  using OcrEngine::RecognizeString;
  void RecognizeString(OcrString& str, const PixImg&, int padding_x, int padding_y, bool, bool) const override {
    last_padding_x = padding_x;
    last_padding_y = padding_y;
    for (OcrCell& cell : str.cells) {
      cell.variants = variants_;
      cell.quad = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    }
    if (extra_cell_) str.cells.emplace_back();
  }
  std::unique_ptr<OcrEngine> Create(const yajl::Node& settings, const arch::FilePath& path) const override {
    return std::make_unique<FixedEngine>(settings, path);
  }

  static inline int last_padding_x = -1;
  static inline int last_padding_y = -1;

 private:
  std::vector<OcrVariant> variants_;
  bool extra_cell_ = false;
};

class SequenceEngine : public ::testing::Test {
 protected:
  void SetUp() override { arch::RegisterImpl<OcrEngine, FixedEngine>("test_fixed"); }

  static std::string Sub(const std::string& variants, bool extra = false) {
    return R"({"mclass": "OcrEngine", "type": "test_fixed", "settings": {"variants": )" + variants +
           (extra ? R"(, "extra_cell": true)" : "") + "}}";
  }
  OcrEngineSequence Make(const std::string& recognizers) const {
    return OcrEngineSequence(Node(R"({"recognizers": [)" + recognizers + "]}").root, bundle_.Fixtures());
  }

  Bundle bundle_;
  testing::Image cell_;
};

void ExpectVariants(const OcrCell& cell, const std::vector<OcrVariant>& expected) {
  ASSERT_EQ(cell.variants.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cell.variants[i].value, expected[i].value) << i;
    EXPECT_FLOAT_EQ(cell.variants[i].confidence, expected[i].confidence) << i;
    EXPECT_EQ(cell.variants[i].score, expected[i].score) << i;
  }
}

TEST_F(SequenceEngine, CellsMergeByCodeAndNormalise) {
  const OcrEngineSequence sequence =
      Make(Sub("[[97, 0.6, 1.0], [98, 0.4, 2.0]]") + ", " + Sub("[[98, 0.5, 3.0], [99, 0.5, 4.0]]"));
  const OcrCell cell = sequence.RecognizeCell(cell_.img, false);
  ExpectVariants(cell, {{'a', 0.3f, 1.0f}, {'b', 0.45f, 2.0f}, {'c', 0.25f, 4.0f}});
  EXPECT_EQ(cell.confidence, 1.0f);
  EXPECT_EQ(cell.quad.a.x, 0);
  EXPECT_EQ(cell.quad.c.y, 0);
  EXPECT_TRUE(cell.aux_values.empty());
}

TEST_F(SequenceEngine, StringsMergeWithoutNormalising) {
  const OcrEngineSequence sequence =
      Make(Sub("[[97, 0.6, 1.0], [98, 0.4, 2.0]]") + ", " + Sub("[[98, 0.5, 3.0], [99, 0.5, 4.0]]"));
  OcrString str;
  str.cells.resize(2);
  str.cells[0].quad = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  sequence.RecognizeString(str, cell_.img, 2, 3, true, false);
  ASSERT_EQ(str.cells.size(), 2u);
  for (const OcrCell& cell : str.cells) {
    ExpectVariants(cell, {{'a', 0.6f, 1.0f}, {'b', 0.9f, 2.0f}, {'c', 0.5f, 4.0f}});
    EXPECT_EQ(cell.quad.a.x, 0);
    EXPECT_EQ(cell.quad.b.x, 0);
    EXPECT_EQ(cell.confidence, 1.0f);
  }
  EXPECT_EQ(FixedEngine::last_padding_x, 2);
  EXPECT_EQ(FixedEngine::last_padding_y, 3);
  // The four-argument form is the six-argument one with paddings 0.
  sequence.RecognizeString(str, cell_.img, true, false);
  EXPECT_EQ(FixedEngine::last_padding_x, 0);
  EXPECT_EQ(FixedEngine::last_padding_y, 0);
}

TEST_F(SequenceEngine, EqualCodesOfOneCellMergeAndZeroSumsStayAsTheyAre) {
  const OcrEngineSequence sequence = Make(Sub("[[97, 0.0, 1.0], [97, 0.0, 2.0], [98, 0.0, 3.0]]"));
  ExpectVariants(sequence.RecognizeCell(cell_.img, false), {{'a', 0.0f, 1.0f}, {'b', 0.0f, 3.0f}});
  const OcrEngineSequence repeated = Make(Sub("[[97, 0.25, 1.0], [97, 0.25, 2.0], [98, 0.5, 3.0]]"));
  ExpectVariants(repeated.RecognizeCell(cell_.img, false), {{'a', 0.5f, 1.0f}, {'b', 0.5f, 3.0f}});
}

TEST_F(SequenceEngine, NoSubEnginesGiveEmptyCells) {
  const OcrEngineSequence sequence = Make("");
  const OcrCell cell = sequence.RecognizeCell(cell_.img, false);
  EXPECT_TRUE(cell.variants.empty());
  EXPECT_EQ(cell.confidence, 1.0f);
  OcrString str;
  str.cells.resize(3);
  str.cells[1].quad = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  sequence.RecognizeString(str, cell_.img, false, false);
  ASSERT_EQ(str.cells.size(), 3u);
  for (const OcrCell& c : str.cells) {
    EXPECT_TRUE(c.variants.empty());
    EXPECT_EQ(c.quad.c.x, 0);
  }
}

TEST_F(SequenceEngine, ASubEngineThatAddsCellsLeavesTheStringUntouched) {
  const OcrEngineSequence sequence = Make(Sub("[[97, 1.0, 1.0]]", true));
  OcrString str;
  str.cells.resize(2);
  str.cells[0].confidence = 0.25f;
  EXPECT_THROW(sequence.RecognizeString(str, cell_.img, false, false), std::out_of_range);
  ASSERT_EQ(str.cells.size(), 2u);
  EXPECT_EQ(str.cells[0].confidence, 0.25f);
  EXPECT_TRUE(str.cells[0].variants.empty());
}

TEST_F(SequenceEngine, BadRecognizersFailTheConstruction) {
  EXPECT_EQ(ErrorOf([&] { OcrEngineSequence(Node("{}").root, bundle_.Fixtures()); }),
            ErrorOf([&] { Node("{}").root.MaybeChild("recognizers").Length(); }));
  EXPECT_EQ(ErrorOf([&] { Make(R"({"mclass": "OcrEngine", "type": "nothing"})"); }),
            "OcrEngine nothing is not registered");
  EXPECT_NE(ErrorOf([&] { Make(R"("missing.json")"); }).find("missing.json"), std::string::npos);
}

}  // namespace
}  // namespace qz::ocr
