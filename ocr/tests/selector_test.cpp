// "selector" and "phone_number_selector": the four ranking methods with the
// strict tie-break, the mean-confidence veto, storing and removal, and the
// telephone-number prefilter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::string SelectorSettings(const std::string& method, const std::string& more = "") {
  return R"({"output_field_name": "out", "selection_method": ")" + method + "\"" + more + "}";
}

// A field whose cells have the given (first) variant confidences.
OcrField WithConfidences(const std::string& text, std::vector<float> confidences, float trail = 1.0f) {
  OcrField field = Field(text, trail);
  for (std::size_t i = 0; i < confidences.size(); ++i) field.value.cells.at(i).variants[0].confidence = confidences[i];
  return field;
}

TEST(Selector, ByConfidenceTakesTheFirstOfEqualScores) {
  OcrFieldCollection fields{{"b", Field("B", 0.5f)}, {"a", Field("A", 0.5f)}, {"c", Field("C", 0.4f)}};
  Make("selector", SelectorSettings("by_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "b=B", "c=C", "out=A"}));
}

TEST(Selector, ByConfidenceChoosesNothingBelowMinusOne) {
  OcrFieldCollection fields{{"a", Field("A", -2.0f)}, {"b", Field("B", -1.5f)}};
  Make("selector", SelectorSettings("by_confidence", R"(, "remove_other_fields": true)"))->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "b=B"}));
}

TEST(Selector, ByMeanConfidenceSortsEveryValueInPlace) {
  OcrField two_variants = WithConfidences("xy", {0.2f, 0.9f});
  two_variants.value.cells[0].variants.push_back(OcrVariant{'z', 0.8f, 0.0f});
  OcrFieldCollection fields{{"a", two_variants}, {"b", WithConfidences("q", {0.6f})}, {"e", Field("")}};
  Make("selector", SelectorSettings("by_mean_confidence"))->Postprocess(fields, {});
  // a: mean of the best confidences (0.8 + 0.9) / 2 beats b's 0.6.
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=zy", "b=q", "e=", "out=zy"}));
  EXPECT_EQ(fields.at("a").value.cells[0].variants[0].value, 'z');
  EXPECT_EQ(fields.at("out").value.cells[0].variants[0].value, 'z');
}

TEST(Selector, ByMeanConfidenceOverEmptyValuesTakesTheFirst) {
  OcrFieldCollection fields{{"b", Field("")}, {"c", Field("")}};
  Make("selector", SelectorSettings("by_mean_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"b=", "c=", "out="}));
}

TEST(Selector, ByNonemptyCountsCellsThatAreNotBlank) {
  OcrFieldCollection fields{{"a", Field("1 2")}, {"b", Field("12")}};
  Make("selector", SelectorSettings("by_nonempty"))->Postprocess(fields, {});
  EXPECT_EQ(fields.at("out").value.cells.size(), 3u);

  OcrFieldCollection blanks{{"a", Field("  ")}, {"b", Field("")}};
  Make("selector", SelectorSettings("by_nonempty"))->Postprocess(blanks, {});
  EXPECT_EQ(Contents(blanks), (std::vector<std::string>{"a=  ", "b="}));
}

TEST(Selector, ByNonemptyTimesConfidence) {
  OcrFieldCollection fields{{"a", Field("ABCD", 0.25f)}, {"b", Field("AB", 0.6f)}};
  Make("selector", SelectorSettings("by_nonempty_times_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("out")), "AB");
}

// Cells without variants count as blanks of confidence 0, empty trails as
// confidence 0: no read past an empty container.
TEST(Selector, CellsWithoutVariantsAndEmptyTrails) {
  OcrField holes = Field("AB", 0.9f);
  holes.value.cells.insert(holes.value.cells.begin(), OcrCell());
  holes.value.cells.push_back(OcrCell());
  OcrField no_trail(OcrString("ABC"), ConfidenceInfo(std::vector<ConfidenceEntry>{}));
  for (const char* method : {"by_nonempty", "by_nonempty_times_confidence"}) {
    OcrFieldCollection fields{{"a", holes}, {"b", Field("XYZ", 0.7f)}, {"c", no_trail}};
    Make("selector", SelectorSettings(method))->Postprocess(fields, {});
    // a counts 2 non-blank cells, b 3: b wins both ways (3 x 0.7 > 2 x 0.9);
    // c, as many cells without a trail, scores 0 in the product.
    EXPECT_EQ(Text(fields.at("out")), "XYZ") << method;
  }
  OcrFieldCollection fields{{"a", holes}, {"c", no_trail}};
  Make("selector", SelectorSettings("by_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(fields.at("out").value.cells.size(), 4u);
  // The mean over a's four cells counts the two empty ones as 0: 0.5 < 0.6.
  OcrFieldCollection vetoed{{"a", holes}};
  Make("selector", SelectorSettings("by_confidence", R"(, "min_mean_confidence": 0.6)"))->Postprocess(vetoed, {});
  EXPECT_EQ(vetoed.count("out"), 0u);
}

TEST(Selector, MinMeanConfidenceVetoesTheFirstVariants) {
  OcrField chosen = WithConfidences("AB", {1.0f, 0.7f});
  // The first stored variant counts, whatever its rank.
  chosen.value.cells[0].variants.insert(chosen.value.cells[0].variants.begin(), OcrVariant{'Q', 0.1f, 0.0f});
  for (const bool remove : {false, true}) {
    OcrFieldCollection fields{{"a", chosen}, {"b", Field("B", 0.1f)}};
    const std::string more = std::string(R"(, "min_mean_confidence": 0.5, "remove_other_fields": )") +
                             (remove ? "true" : "false");
    Make("selector", SelectorSettings("by_confidence", more))->Postprocess(fields, {});
    EXPECT_EQ(fields.count("out"), 0u);
    EXPECT_EQ(fields.size(), remove ? 0u : 2u);
  }
  OcrFieldCollection fields{{"a", WithConfidences("AB", {1.0f, 0.7f})}};
  Make("selector", SelectorSettings("by_confidence", R"(, "min_mean_confidence": 0.85)"))->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("out")), "AB");
}

TEST(Selector, AnEmptyValueIsStoredWhateverTheThreshold) {
  OcrFieldCollection fields{{"a", Field("", 0.9f)}, {"b", Field("B", 0.1f)}};
  Make("selector", SelectorSettings("by_confidence", R"(, "min_mean_confidence": 2, "remove_other_fields": true)"))
      ->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), std::vector<std::string>{"out="});
}

TEST(Selector, TheOutputOverwritesAnExistingField) {
  OcrFieldCollection fields{{"a", Field("A", 0.9f)}, {"out", Field("OLD", 0.1f)}};
  Make("selector", SelectorSettings("by_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "out=A"}));
  EXPECT_EQ(Trail(fields.at("out")), std::vector<std::string>{"//1/0.9"});
}

TEST(Selector, AnEmptyCollectionStaysEmpty) {
  for (const char* method : {"by_confidence", "by_mean_confidence", "by_nonempty", "by_nonempty_times_confidence"}) {
    for (const char* type : {"selector", "phone_number_selector"}) {
      OcrFieldCollection fields;
      Make(type, SelectorSettings(method))->Postprocess(fields, {});
      EXPECT_TRUE(fields.empty());
    }
  }
}

TEST(Selector, ConfigurationErrors) {
  const struct {
    std::string settings;
    const char* error;
  } cases[] = {
      {SelectorSettings("by_length"), "Failed to init selector postprocessor: unknown selection method by_length"},
      {R"({"selection_method": "by_confidence"})", "[config][settings][output_field_name]: node not a string"},
      {R"({"output_field_name": "o"})", "[config][settings][selection_method]: node not a string"},
      {SelectorSettings("by_confidence", R"(, "remove_other_fields": "yes")"),
       "[config][settings][remove_other_fields]: node not a boolean"},
      {SelectorSettings("by_confidence", R"(, "min_mean_confidence": "high")"),
       "[config][settings][min_mean_confidence]: node not a double"},
  };
  for (const auto& c : cases) {
    for (const char* type : {"selector", "phone_number_selector"}) {
      EXPECT_EQ(ErrorOf([&] { Make(type, c.settings); }), c.error) << type << " " << c.settings;
    }
  }
}

// Phone numbers: the prefilter drops demoted eleven-digit numbers when a
// preferred one is present.
struct PhoneCase {
  const char* name;
  std::vector<std::pair<std::string, float>> fields;  // a, b, c... with trail confidences
  const char* chosen;
};

TEST(PhoneNumberSelector, Prefilter) {
  const PhoneCase cases[] = {
      {"demoted dropped though more confident", {{"79001234567", 0.5f}, {"74001234567", 0.9f}}, "79001234567"},
      {"ten digits beginning with 9 preferred", {{"9001234567", 0.5f}, {"84001234567", 0.9f}}, "9001234567"},
      {"no preferred number: nothing dropped", {{"74001234567", 0.9f}, {"11234567890", 0.5f}}, "74001234567"},
      {"eleven characters not beginning 7-9 dropped too",
       {{"77001234567", 0.1f}, {"84001234567", 0.9f}, {"51234567890", 0.8f}, {"123456789012", 0.2f}},
       "123456789012"},
      {"seven then seven sets the preferred flag", {{"84001234567", 0.9f}, {"77001234567", 0.2f}}, "77001234567"},
  };
  for (const PhoneCase& c : cases) {
    OcrFieldCollection fields;
    char name = 'a';
    for (const auto& [text, confidence] : c.fields) fields[std::string(1, name++)] = Field(text, confidence);
    Make("phone_number_selector", SelectorSettings("by_confidence"))->Postprocess(fields, {});
    EXPECT_EQ(Text(fields.at("out")), c.chosen) << c.name;
  }
}

TEST(PhoneNumberSelector, NeverReordersTheCollection) {
  OcrField a = Field("79001234567", 0.5f);
  a.value.cells[0].variants.insert(a.value.cells[0].variants.begin(), OcrVariant{'1', 0.1f, 0.0f});
  OcrFieldCollection fields{{"a", a}, {"b", Field("74001234567", 0.9f)}};
  Make("phone_number_selector", SelectorSettings("by_mean_confidence"))->Postprocess(fields, {});
  EXPECT_EQ(fields.at("a").value.cells[0].variants[0].value, '1');
  EXPECT_EQ(fields.at("out").value.cells[0].variants[0].value, '1');
  // b (all 1.0) is demoted, so a is chosen although its mean is lower.
  EXPECT_EQ(Text(fields.at("out")), "79001234567");
}

TEST(PhoneNumberSelector, CellsWithoutVariantsMatchNoDigit) {
  OcrField holes = Field("79001234567", 0.1f);
  holes.value.cells[1] = OcrCell();
  OcrFieldCollection fields{{"a", holes}, {"b", Field("74001234567", 0.9f)}};
  Make("phone_number_selector", SelectorSettings("by_confidence"))->Postprocess(fields, {});
  // a's second character is unknown, so no preferred number is seen.
  EXPECT_EQ(Text(fields.at("out")), "74001234567");
}

}  // namespace
