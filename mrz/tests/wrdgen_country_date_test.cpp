// "mrz_wrdgen_country" and "mrz_wrdgen_date" on the Doc 9303 specimen's
// fields read with typical confusions, their acceptance rules and errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mrz/mrz_wrdgen_postprocessors.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

// The sample bundle's country list (Doc 9303's codes), with the given depth
// and additional lists.
std::unique_ptr<Postprocessor> Country(const ScratchBundle& bundle, int depth, const std::string& extra = "") {
  bundle.Write("lists/main.txt", "AAA\nRUS\r\nUTO\n");
  bundle.Write("lists/rare.txt", "XXA\n");
  bundle.Write("lists/extra.txt", "ZZZ");
  return Make("mrz_wrdgen_country",
              R"({"wrdgen_depth": )" + std::to_string(depth) +
                  R"(, "substitution_weight": 1.0, "rare_substitution_weight": 0.5,
                     "main_list_path": "lists/main.txt", "rare_list_path": "lists/rare.txt",
                     "use_additional_lists": )" +
                  (extra.empty() ? "0" : "1, \"additional_lists\": " + extra) + "}",
              bundle.Path());
}

TEST(WrdgenCountry, RestoresTheSpecimensIssuerAgainstTheSampleList) {
  const auto country = Make("mrz_wrdgen_country",
                            R"({"wrdgen_depth": 50, "substitution_weight": 1.0, "rare_substitution_weight": 1.0,
                                "main_list_path": "lists/countries.txt", "rare_list_path": "lists/countries.txt",
                                "use_additional_lists": 0})",
                            MrzEnginePath());
  OcrFieldCollection fields{{"mrz_issuer", FieldOf(Misread("UT0", "UTO"))}};
  country->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["mrz_issuer"]), "UTO");
  // The mean of the chosen confidences: 0.95, 0.95 and the doubted 0.4.
  EXPECT_EQ(LastEntry(fields["mrz_issuer"]), "Postprocessor/mrz_wrdgen_country/0.7667/0.7667");
  const OcrCell& third = fields["mrz_issuer"].value.cells[2];
  EXPECT_EQ(third.variants[0].value, '0');
  EXPECT_EQ(third.variants[0].confidence, 0.0f);
  EXPECT_EQ(third.variants[1].confidence, 1.0f);
}

TEST(WrdgenCountry, DepthListsAndSessionCodes) {
  const ScratchBundle bundle("wrdgen_country");
  // R, then 1 before U, then S: RUS is the second candidate.
  OcrString r1s = Noisy("R1S", 0.9f);
  r1s.cells[1].variants = {{'1', 0.7f, 0.0f}, {'U', 0.3f, 0.0f}};
  const struct {
    int depth;
    std::string text;
    std::string entry;
  } cases[] = {
      {1, "R1S", "Postprocessor/mrz_wrdgen_country/0/0"},
      {2, "RUS", "Postprocessor/mrz_wrdgen_country/0.7/0.7"},  // matches "RUS\r"
      {0, "R1S", "Postprocessor/mrz_wrdgen_country/0/0"},
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields{{"c", FieldOf(r1s)}};
    Country(bundle, c.depth)->Postprocess(fields, {});
    EXPECT_EQ(Text(fields["c"]), c.text) << c.depth;
    EXPECT_EQ(LastEntry(fields["c"]), c.entry) << c.depth;
  }

  // Only in the rare list: never; in the session's codes or an additional
  // list: yes.
  const auto accepts = [&](const std::string& code, const Options& options, const std::string& extra = "") {
    OcrFieldCollection fields{{"c", FieldOf(code)}};
    Country(bundle, 5, extra)->Postprocess(fields, options);
    return fields["c"].confidence.GetCumulativeConfidence() > 0.0f;
  };
  EXPECT_FALSE(accepts("XXA", {}));
  EXPECT_TRUE(accepts("XXA", {{"MRZCountriesListAddition", "XXA|"}}));
  EXPECT_TRUE(accepts("XXB", {{"MRZCountriesListAddition", "XXA|XXB"}}));
  EXPECT_TRUE(accepts("ZZZ", {}, R"({"x": "lists/extra.txt"})"));
  EXPECT_FALSE(accepts("ZZZ", {}));
}

TEST(WrdgenCountry, FieldsOfOtherLengthsAndBadInput) {
  const ScratchBundle bundle("wrdgen_country_bad");
  const auto country = Country(bundle, 10);
  // Name order: "a" (two cells) ends the call, "b" is left alone.
  OcrFieldCollection fields{{"a", FieldOf("RU")}, {"b", FieldOf("RUS")}};
  country->Postprocess(fields, {});
  EXPECT_EQ(LastEntry(fields["a"]), "Postprocessor/mrz_wrdgen_country/0/0");
  EXPECT_EQ(fields["b"].confidence.entries.size(), 1u);

  OcrFieldCollection same = fields;
  EXPECT_EQ(ErrorOf([&] { country->Postprocess(fields, {{"MRZCountriesListAddition", "XXA||XXB"}}); }),
            "MRZ country code length in session option is not equal 3");
  EXPECT_EQ(Contents(fields), Contents(same));
  EXPECT_EQ(fields["a"].confidence.entries.size(), same["a"].confidence.entries.size());

  OcrFieldCollection blank{{"c", FieldOf("RUS")}};
  blank["c"].value.cells[1].variants.clear();
  EXPECT_EQ(ErrorOf([&] { country->Postprocess(blank, {}); }), "OcrCell: cannot allocate MinOcrCell");
}

// ---- dates ----

std::unique_ptr<Postprocessor> Date(const std::string& field, bool check = true) {
  return Make("mrz_wrdgen_date", R"({"wrdgen_depth": 200, "substitution_weight": 1.0, "date_field_name": ")" +
                                     field + R"(", "cd_field_name": "cd", "year_zero_delta": 0,
                                     "check_control_digit": )" +
                                     (check ? "true" : "false") + R"(, "current_year": 2024})",
              {});
}

TEST(WrdgenDate, RestoresTheSpecimensDatesThroughTheirCheckDigits) {
  // Birth 740812 (check digit 2) and expiry 120415 (check digit 9), read with
  // O for 0, I for 1, Z for 2 and S for 5.
  const struct {
    const char* seen;
    const char* printed;
    const char* check_seen;
    const char* check_printed;
  } cases[] = {{"74O8I2", "740812", "Z", "2"}, {"I2O4IS", "120415", "9", "9"}};
  for (const auto& c : cases) {
    OcrFieldCollection fields{{"date", FieldOf(Misread(c.seen, c.printed))},
                              {"cd", FieldOf(Misread(c.check_seen, c.check_printed))},
                              {"__type__", FieldOf(std::string("mrz.mrp"))},
                              {"mrz_issuer", FieldOf(std::string("UTO"))}};
    Date("date")->Postprocess(fields, {});
    EXPECT_EQ(Text(fields["date"]), c.printed);
    EXPECT_EQ(Text(fields["formatted_date"]), c.printed) << "year, month, day";
    EXPECT_EQ(fields["formatted_date"].confidence.entries.size(), 2u);
    EXPECT_EQ(Text(fields["cd"]), c.check_seen) << "the check digit's field is only read";
  }
}

TEST(WrdgenDate, DateRules) {
  const struct {
    const char* codes;  // six date characters and the check character
    const char* type;
    bool check;
    bool accepted;
  } cases[] = {
      {"8002295", "", true, true},      // 29 February of a year divisible by 4
      {"8002290", "", true, false},     // a wrong check digit
      {"800229$", "", true, true},      // no check digit given
      {"8002290", "", false, true},     // check digit not tested
      {"810229$", "", true, false},     // 81 is not a leap year
      {"801301$", "", true, false},     // month 13
      {"800431$", "", true, false},     // 31 April
      {"800000$", "", true, true},      // month 00 counts as January, day 00 passes
      {"<<<<<<0", "", true, true},      // all fillers
      {"8<0229$", "", true, false},     // a pair of a digit and a filler
      {"80O229$", "", true, false},     // a letter
      {"2902809", "mrz.rus.visa", true, true},  // day first
      {"290280$", "", true, false},     // read year first: day 80
  };
  for (const auto& c : cases) {
    const std::string text = c.codes;
    const std::vector<std::int32_t> codes(text.begin(), text.end());
    DateCheckContext context{c.type, c.check};
    EXPECT_EQ(IsSuitableMrzDate(codes.data(), 7, &context), c.accepted) << c.codes << " " << c.type;
  }
  DateCheckContext context;
  const std::int32_t six[] = {'8', '0', '0', '2', '2', '9'};
  EXPECT_FALSE(IsSuitableMrzDate(six, 6, &context));
}

TEST(WrdgenDate, DayFirstAndTwoWayReadings) {
  // A Russian visa writes 29 02 80; an Iranian document is read both ways
  // and the reading that fits wins (check digit off: every cell certain).
  const struct {
    const char* type;
    const char* issuer;
    bool check;
    const char* formatted;
    const char* entry;
  } cases[] = {
      {"mrz.rus.visa", "RUS", true, "800229", "Postprocessor/mrz_wrdgen_date/0.95/0.95"},
      {"mrz.mrp", "IRN", false, "800229", "Postprocessor/mrz_wrdgen_date/0.95/0.95"},
      {"mrz.mrp", "UTO", false, "290280", "Postprocessor/mrz_wrdgen_date/0/0"},
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields{{"date", FieldOf(Misread("290280", "290280"))},
                              {"cd", FieldOf(Misread("9", "9"))},
                              {"__type__", FieldOf(std::string(c.type))},
                              {"mrz_issuer", FieldOf(std::string(c.issuer))}};
    Date("date", c.check)->Postprocess(fields, {});
    EXPECT_EQ(Text(fields["date"]), "290280") << c.issuer;
    EXPECT_EQ(Text(fields["formatted_date"]), c.formatted) << c.issuer;
    EXPECT_EQ(LastEntry(fields["date"]), c.entry) << c.issuer;
    EXPECT_EQ(LastEntry(fields["formatted_date"]), c.entry) << c.issuer;
  }
}

TEST(WrdgenDate, CheckDigitSwitchesAndOddFields) {
  // 800229 has the check digit 5; the field reads 3.
  const auto corrected = [](const std::string& check, const Options& options, bool configured = true) {
    OcrFieldCollection fields{{"date", FieldOf(Misread("800229", "800229"))}, {"cd", FieldOf(check)}};
    Date("date", configured)->Postprocess(fields, options);
    return fields["date"].confidence.GetCumulativeConfidence() > 0.0f;
  };
  EXPECT_FALSE(corrected("3", {}));
  EXPECT_TRUE(corrected("5", {}));
  EXPECT_TRUE(corrected("33", {})) << "a check digit of two cells is not given";
  EXPECT_TRUE(corrected("3", {{"useMrzControlDigitPostprocessing", "false"}}));
  EXPECT_TRUE(corrected("3", {{"useMrzControlDigitPostprocessing", "TRUE"}}));
  EXPECT_FALSE(corrected("3", {{"useMrzControlDigitPostprocessing", "true"}}, false));

  // No type or issuer field: both are added empty.
  OcrFieldCollection bare{{"date", FieldOf("800229")}, {"cd", FieldOf("5")}};
  Date("date")->Postprocess(bare, {});
  ASSERT_EQ(bare.count("__type__") + bare.count("mrz_issuer"), 2u);
  EXPECT_TRUE(bare["__type__"].value.cells.empty());

  // Five cells: the zero entry, and an earlier formatted field stays.
  OcrFieldCollection short_date{{"date", FieldOf("80022")}, {"cd", FieldOf("5")}, {"formatted_date", FieldOf("x")}};
  Date("date")->Postprocess(short_date, {});
  EXPECT_EQ(LastEntry(short_date["date"]), "Postprocessor/mrz_wrdgen_date/0/0");
  EXPECT_EQ(Text(short_date["formatted_date"]), "x");

  OcrFieldCollection missing{{"cd", FieldOf("5")}};
  EXPECT_EQ(ErrorOf([&] { Date("birth_date")->Postprocess(missing, {}); }), "Missing field: birth_date");
  EXPECT_EQ(missing.size(), 1u);
  OcrFieldCollection blank{{"date", FieldOf("800229")}, {"cd", FieldOf("5")}};
  blank["date"].value.cells[3].variants.clear();
  EXPECT_EQ(ErrorOf([&] { Date("date")->Postprocess(blank, {}); }), "OcrCell: cannot allocate MinOcrCell");
}

}  // namespace
