// "set_confidence": the trail replaced by one entry of the configured value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrFieldCollection TwoFields() {
  OcrField long_trail = Field("A", 0.5f);
  long_trail.confidence.Append("Postprocessor", "levdict", 0.5);
  return {{"a", long_trail}, {"e", Field("")}};
}

TEST(SetConfidence, ReplacesEveryTrail) {
  OcrFieldCollection fields = TwoFields();
  Make("set_confidence", R"({"confidence": 0.3})")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "e="}));
  EXPECT_EQ(Trail(fields.at("a")), std::vector<std::string>{"//0.3/0.3"});
  EXPECT_EQ(Trail(fields.at("e")), std::vector<std::string>{"//0.3/0.3"});
  EXPECT_EQ(fields.at("a").confidence.entries[0].self_confidence, 0.3f);
}

TEST(SetConfidence, OnlyEmptyValuesWhenAsked) {
  OcrFieldCollection fields = TwoFields();
  Make("set_confidence", R"({"confidence": 1, "if_field_empty": true})")->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("a")), (std::vector<std::string>{"//1/0.5", "Postprocessor/levdict/0.5/0.25"}));
  EXPECT_EQ(Trail(fields.at("e")), std::vector<std::string>{"//1/1"});
  OcrFieldCollection none;
  Make("set_confidence", R"({"confidence": 1})")->Postprocess(none, {});
  EXPECT_TRUE(none.empty());
}

TEST(SetConfidence, ConfigurationErrors) {
  EXPECT_EQ(ErrorOf([] { Make("set_confidence", "{}"); }), "[config][settings][confidence]: node not a double");
  EXPECT_EQ(ErrorOf([] { Make("set_confidence", R"({"confidence": "1"})"); }),
            "[config][settings][confidence]: node not a double");
  EXPECT_EQ(ErrorOf([] { Make("set_confidence", R"({"confidence": 1, "if_field_empty": 1})"); }),
            "[config][settings][if_field_empty]: node not a boolean");
}

}  // namespace
