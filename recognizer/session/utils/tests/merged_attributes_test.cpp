#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "common/testing/thrown.h"
#include "recognizer/session/utils/merged_attributes.h"

namespace {

using namespace tolvex_internal::utils;
using Attributes = std::map<std::string, std::string>;

qz::ocr::OcrField Check(const std::string& verdict, const Attributes& attributes) {
  qz::ocr::OcrField field{qz::ocr::OcrString(verdict), qz::ocr::ConfidenceInfo()};
  field.attributes = attributes;
  return field;
}

Attributes Merge(const qz::ocr::OcrFieldCollection& fields, const std::vector<std::string>& field_names = {},
                 const std::vector<std::string>& attribute_names = {}) {
  Attributes merged;
  MergeConstituentAttributes(merged, fields, field_names, attribute_names);
  return merged;
}

TEST(MergedAttributes, SplitKeepsEmptyPieces) {
  const struct {
    const char* text;
    std::set<std::string> pieces;
  } cases[] = {{"a; ", {"a", ""}}, {"plain", {"plain"}}, {"x; y; x", {"x", "y"}}, {"", {""}}, {"a;b", {"a;b"}}};
  for (const auto& c : cases) {
    std::set<std::string> pieces;
    SplitToSet(pieces, c.text);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(MergedAttributes, DifferingReasonsBecomeAVerboseList) {
  const qz::ocr::OcrFieldCollection fields = {
      {"check_1", Check("undefined", {{"reason", "glare"}, {"DPI", "300"}})},
      {"check_2", Check("undefined", {{"reason", "blur"}, {"DPI", "300"}, {"checked_zones", "{}"}})},
      {"check_1000000010001", Check("failed", {{"reason", "low"}, {"DPI", "72"}})}};
  EXPECT_EQ(Merge(fields), (Attributes{{"DPI", "300"},
                                       {"reason", "constituent fields are undefined"},
                                       {"reason_verbose", "blur; glare"}}));
  // Agreeing reasons stay a plain reason.
  EXPECT_EQ(Merge({{"a", Check("undefined", {{"reason", "same"}})}, {"b", Check("undefined", {{"reason", "same"}})}}),
            (Attributes{{"reason", "same"}}));
  // Verbose pieces are sorted in with the other values.
  EXPECT_EQ(Merge({{"a", Check("undefined", {{"reason_verbose", "a; b"}})}, {"b", Check("undefined", {{"reason", "c"}})}}),
            (Attributes{{"reason", "constituent fields are undefined"}, {"reason_verbose", "a; b; c"}}));
  // Lists of names restrict fields and base names; the DPI check field never
  // takes part.
  EXPECT_EQ(Merge(fields, {"check_1", "check_1000000010001"}), (Attributes{{"DPI", "300"}, {"reason", "glare"}}));
  EXPECT_EQ(Merge(fields, {}, {"DPI", "checked_zones"}), (Attributes{{"DPI", "300"}}));
}

TEST(MergedAttributes, DifferingValuesOfAnotherAttributeAreRefused) {
  Attributes merged;
  const qz::ocr::OcrFieldCollection fields = {{"a", Check("failed", {{"DPI", "300"}, {"ANGLE", "1"}})},
                                              {"b", Check("failed", {{"DPI", "600"}, {"ANGLE", "1"}})}};
  EXPECT_EQ(qz::common::testing::ThrownText<std::runtime_error>(
                [&] { MergeConstituentAttributes(merged, fields, {}, {}); }),
            "creating \"***_verbose\" attribute supported only for \"reason\"");
  // Base names before the refused one were written.
  EXPECT_EQ(merged, (Attributes{{"ANGLE", "1"}}));
}

TEST(MergedAttributes, ReasonsReachOnlyAnUndefinedVerdict) {
  const Attributes merged = {{"DPI", "300"}, {"reason", "r"}, {"reason_verbose", "v"}};
  qz::ocr::OcrField passed = Check("passed", {{"reason", "own"}});
  AssignMergedAttributes(passed, merged);
  EXPECT_EQ(passed.attributes, (Attributes{{"DPI", "300"}, {"reason", "own"}}));
  qz::ocr::OcrField undefined = Check("undefined", {{"DPI", "1"}});
  AssignMergedAttributes(undefined, merged);
  EXPECT_EQ(undefined.attributes, merged);

  // A value the best text cannot be read from fails at the first reason key;
  // what was written before stays.
  qz::ocr::OcrField broken = Check("x", {});
  broken.value.cells[0].variants.clear();
  EXPECT_THROW(AssignMergedAttributes(broken, merged), std::out_of_range);
  EXPECT_EQ(broken.attributes, (Attributes{{"DPI", "300"}}));
}

}  // namespace
