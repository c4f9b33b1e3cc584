// The choice of the best alternative field of "field_alternatives_selector".

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "recognizer/postprocessors/selectors/field_selectors.h"
#include "test_util.h"

namespace {

using namespace tolvex_internal;
using namespace tolvex_internal::testing;
using qz::ocr::ConfidenceEntry;
using qz::ocr::ConfidenceInfo;
using qz::ocr::OcrCell;
using qz::ocr::OcrField;
using qz::ocr::OcrFieldCollection;
using qz::ocr::OcrString;

std::unique_ptr<FieldAlternativesSelectorPostprocessor> Selector(const std::string& scorer) {
  return MakeAs<FieldAlternativesSelectorPostprocessor>(
      "field_alternatives_selector",
      R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "output_field_name": "o",
          "field_scorer": ")" + scorer + "\"}");
}

OcrField Scored(const std::string& text, float cumulative) {
  return OcrField(OcrString(text), ConfidenceInfo({ConfidenceEntry("a", "b", 1.0f, 0.2f),
                                                   ConfidenceEntry("c", "d", 1.0f, cumulative)}));
}

// A field whose cells' readings have these confidences, cell by cell.
OcrField Cells(std::initializer_list<std::initializer_list<float>> cells) {
  OcrField field;
  for (const auto& confidences : cells) {
    OcrCell cell;
    for (const float confidence : confidences) cell.variants.push_back({u'x', confidence, 0});
    field.value.cells.push_back(cell);
  }
  return field;
}

TEST(SelectBestField, OverallTakesTheFieldConfidence) {
  const auto selector = Selector("overall");
  EXPECT_EQ(selector->SelectBestField({}), "");
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("1", 0.7f)}, {"b", Scored("2", 0.9f)}, {"c", Scored("3", 0.9f)}}),
            "b");
  // Fields without characters never compete.
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("", 1.0f)}, {"b", Scored("2", 0.1f)}}), "b");
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("", 1.0f)}, {"b", OcrField()}}), "");
  // Not a number never wins; an empty trail scores 0, which still beats the
  // lowest score.
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("1", NAN)}, {"b", Scored("2", -1.0f)}}), "b");
  OcrField untrailed(OcrString("1"), ConfidenceInfo(std::vector<ConfidenceEntry>{}));
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("1", -1.0f)}, {"b", untrailed}}), "b");
  EXPECT_EQ(selector->SelectBestField({{"a", Scored("1", -3.4028235e38f)}}), "");
}

TEST(SelectBestField, MinBestCellVariantTakesTheWeakestCell) {
  const auto selector = Selector("min_best_cell_variant");
  // 0.4 against 0.7 (the best of 0.5, 0.7 and 0.7).
  EXPECT_EQ(selector->SelectBestField({{"a", Cells({{0.9f}, {0.4f}, {0.8f}})}, {"b", Cells({{0.5f, 0.7f, 0.7f}})}}),
            "b");
  EXPECT_EQ(selector->SelectBestField({{"a", Cells({{0.9f}, {0.4f}, {0.8f}})}, {"b", Cells({{0.1f, 0.3f}})}}), "a");
  EXPECT_EQ(ErrorOf([&] { selector->SelectBestField({{"a", Cells({{0.9f}, {}})}}); }),
            "OcrCell::GetBestByConfidence: no variants");
}

}  // namespace
