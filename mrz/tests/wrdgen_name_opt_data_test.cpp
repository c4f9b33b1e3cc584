// "mrz_wrdgen_name" and "mrz_wrdgen_optdata_rus_passport".

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "mrz/mrz_wrdgen_postprocessors.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::unique_ptr<Postprocessor> Name(bool twin, bool mourzillic, long long depth = 200) {
  return Make("mrz_wrdgen_name",
              R"({"data_field_name": "name", "issuer_field_name": "issuer", "type_field_name": "type",
                  "wrdgen_depth": )" + std::to_string(depth) +
                  R"(, "substitution_weight": 1.0, "allow_twin_filler": )" + (twin ? "true" : "false") +
                  R"(, "is_mourzillic": )" + (mourzillic ? "true" : "false") + "}",
              {});
}

TEST(WrdgenName, RestoresTheSpecimensName) {
  // ERIKSSON<<ANNA<MARIA and 19 fillers, read with 5 for S, 0 for O, 1 for I
  // and K for '<': digits and a second twin filler make no name.
  const std::string printed = "ERIKSSON<<ANNA<MARIA" + std::string(19, '<');
  const std::string seen = "ERIK5S0N<<ANNA<MAR1A<<K" + std::string(16, '<');
  ASSERT_EQ(seen.size(), 39u);
  OcrFieldCollection fields{{"name", FieldOf(Misread(seen, printed))},
                            {"type", FieldOf(std::string("mrz.mrp"))},
                            {"issuer", FieldOf(std::string("UTO"))}};
  Name(true, false)->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["name"]), printed);
  const ConfidenceEntry& entry = fields["name"].confidence.entries.back();
  EXPECT_EQ(entry.type_name, "mrz_wrdgen_name");
  EXPECT_NEAR(entry.self_confidence, (35 * 0.95 + 4 * 0.4) / 39, 1e-6);
}

TEST(WrdgenName, NameShapes) {
  const struct {
    const char* name;
    const char* issuer;
    bool twin;
    bool mourzillic;
    bool accepted;
  } cases[] = {
      {"<<SINGH<<<", "IND", false, false, true},   // leading fillers of an Indian name
      {"<<SINGH<<<", "UTO", false, false, false},  // ... of any other state
      {"<<<<SINGH<", "IND", false, false, false},  // four leading fillers
      {"<<<", "PAK", false, false, true},          // fillers only, three
      {"<<<<", "PAK", false, false, false},        // fillers only, four
      {"AB<<CD<EF<<<", "UTO", true, false, true},  // one twin filler
      {"AB<<CD<<EF<<", "UTO", true, false, false}, // two twin fillers
      {"AB<<CD<EF<<<", "UTO", false, false, false},
      {"AB<CD<EF<<<<", "UTO", false, false, true}, // single fillers, trailing ones
      {"AB<<<CD", "UTO", true, false, true},       // a run of three is one twin filler
      {"AB1CD", "UTO", false, false, false},       // a digit
      {"AB9CD", "UTO", false, true, true},         // a digit with a Cyrillic letter
      {"AB1CD", "UTO", false, true, false},
      {"AB5CD", "UTO", false, true, false},
      {"AB0CD", "UTO", false, true, false},
      {"AB2346789", "UTO", false, true, true},
  };
  for (const auto& c : cases) {
    const std::string text = c.name;
    const std::vector<std::int32_t> codes(text.begin(), text.end());
    NameSearchContext context{c.twin, c.mourzillic, c.issuer};
    EXPECT_EQ(NameCandidateTest(codes.data(), static_cast<int>(codes.size()), &context), c.accepted)
        << c.name << " " << c.issuer << " twin " << c.twin << " mourzillic " << c.mourzillic;
  }
}

TEST(WrdgenName, StrayWordsBecomeFillers) {
  const auto suppressed = [](const std::string& text) {
    OcrString string = Noisy(text);
    SuppressStrayWords(string);
    return OcrString::GetBestString(string);
  };
  // K stands between runs of 5 and 6; GHIJ's left run has only two fillers.
  EXPECT_EQ(suppressed("ABCDEF<<GHIJ<<<<<K<<<<<<"), "ABCDEF<<GHIJ<<<<<<<<<<<<");
  // A word at the end is measured against a run as long as the last one.
  EXPECT_EQ(suppressed("ABCDEF<<<<K"), "ABCDEF<<<<<");
  EXPECT_EQ(suppressed("ABCDEF<<<<KLMNO"), "ABCDEF<<<<KLMNO");
  // A cell without a '<' variant keeps its reading.
  EXPECT_EQ(suppressed("ABCDEF<<<<X"), "ABCDEF<<<<X");
  OcrString empty;
  SuppressStrayWords(empty);
  EXPECT_TRUE(empty.cells.empty());
}

TEST(WrdgenName, IssuersFailuresAndBounds) {
  // A Russian visa gives the issuer RUS: no leading fillers, no issuer field.
  OcrFieldCollection visa{{"name", FieldOf(OcrString("<<IVANOV"))}, {"type", FieldOf(std::string("mrz.rus.visa"))}};
  Name(false, false)->Postprocess(visa, {});
  EXPECT_EQ(LastEntry(visa["name"]), "Postprocessor/mrz_wrdgen_name/0/0");

  OcrFieldCollection no_type{{"name", FieldOf(std::string("IVANOV"))}};
  EXPECT_EQ(ErrorOf([&] { Name(false, false)->Postprocess(no_type, {}); }), "Missing field: type");
  OcrFieldCollection empty{{"name", FieldOf(OcrString())}, {"type", FieldOf(std::string("x"))},
                           {"issuer", FieldOf(std::string("UTO"))}};
  EXPECT_EQ(ErrorOf([&] { Name(false, false)->Postprocess(empty, {}); }), "Failed to execute Wrdgen algorithm");

  // 44 positions of 40 digits never make a name: a depth of 2^31 - 1 is
  // clamped, so the search ends within moments.
  OcrString digits;
  for (int i = 0; i < 44; ++i) {
    OcrCell cell;
    for (int a = 0; a < 40; ++a) {
      cell.variants.push_back({static_cast<std::uint16_t>('0' + a % 10), 1.0f / static_cast<float>(a + 2), 0.0f});
    }
    digits.cells.push_back(cell);
  }
  OcrFieldCollection huge{{"name", FieldOf(digits)}, {"type", FieldOf(std::string("x"))},
                          {"issuer", FieldOf(std::string("UTO"))}};
  Name(false, false, INT_MAX)->Postprocess(huge, {});
  EXPECT_EQ(LastEntry(huge["name"]), "Postprocessor/mrz_wrdgen_name/0/0");
}

// ---- the Russian passport's optional data ----

std::unique_ptr<Postprocessor> OptData() {
  return Make("mrz_wrdgen_optdata_rus_passport",
              R"({"wrdgen_depth": 300, "substitution_weight": 1.0, "rare_substitution_weight": 1.0,
                  "last_series_digit_field_name": "series", "issue_date_field_name": "issued",
                  "authority_code_field_name": "mrz_authority_code", "cd_field_name": "cd",
                  "year_zero_delta": 0, "current_year": 2024})",
              {});
}

OcrFieldCollection OptDataFields(const OcrString& series, const OcrString& issued, const OcrString& authority,
                                 const std::string& check) {
  return {{"series", FieldOf(series)},
          {"issued", FieldOf(issued)},
          {"mrz_authority_code", FieldOf(authority)},
          {"cd", FieldOf(check)},
          {"mrz_number", FieldOf(std::string("450612345"))}};
}

TEST(WrdgenOptDataRusPassport, CorrectsAndFormats) {
  // 7, issued 12 03 04, authority 770-001: the check digit of
  // "7120304770001" by the ICAO rule is 6. Read with Z for 2 and O for 0.
  OcrFieldCollection fields = OptDataFields(Misread("7", "7"), Misread("IZO3O4", "120304"),
                                            Misread("77O001", "770001"), "6");
  OptData()->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["series"]), "7");
  EXPECT_EQ(Text(fields["issued"]), "120304");
  EXPECT_EQ(Text(fields["mrz_authority_code"]), "770001");
  EXPECT_EQ(Text(fields["cd"]), "6");
  for (const char* name : {"series", "issued", "mrz_authority_code"}) {
    EXPECT_EQ(fields[name].confidence.entries.back().type_name, "mrz_wrdgen_optdata_rus_passport") << name;
  }
  EXPECT_EQ(Text(fields["formatted_mrz_number"]), "45 07 612345");
  EXPECT_EQ(fields["formatted_mrz_number"].value.cells[2].confidence, 1.0f);
  EXPECT_EQ(Text(fields["formatted_mrz_authority_code"]), "770-001");
  EXPECT_EQ(Text(fields["mrz_opt_data_2"]), "7120304770001");
  EXPECT_EQ(Text(fields["formatted_mrz_opt_data_2"]), "7120304770001");
  const float lowest = std::min({fields["series"].confidence.GetCumulativeConfidence(),
                                 fields["issued"].confidence.GetCumulativeConfidence(),
                                 fields["mrz_authority_code"].confidence.GetCumulativeConfidence()});
  EXPECT_EQ(fields["mrz_opt_data_2"].confidence.entries.size(), 1u);
  EXPECT_EQ(fields["mrz_opt_data_2"].confidence.GetCumulativeConfidence(), lowest);
}

TEST(WrdgenOptDataRusPassport, IssueDates) {
  const OptDataIssueYears years{2024 - 99, 2024};
  const struct {
    const char* date;
    bool accepted;
  } cases[] = {{"000229", true}, {"010229", false}, {"1202<<", true}, {"12<<01", false}, {"121301", false},
               {"120431", false}, {"120430", true}, {"12O430", false}, {"1204<1", false}};
  for (const auto& c : cases) {
    const std::string word = std::string("7") + c.date + "770001$";
    const std::vector<std::int32_t> codes(word.begin(), word.end());
    OptDataSearchContext context{&years, true};
    EXPECT_EQ(OptDataCandidateTest(codes.data(), 14, &context), c.accepted) << c.date;
  }
}

TEST(WrdgenOptDataRusPassport, CheckDigitsSizesAndReadableForms) {
  const auto single = [](const std::string& text) { return OcrString(text); };
  // A wrong check digit with certain cells: no reading fits.
  OcrFieldCollection wrong = OptDataFields(single("7"), single("120304"), single("770001"), "5");
  OptData()->Postprocess(wrong, {});
  EXPECT_EQ(LastEntry(wrong["issued"]), "Postprocessor/mrz_wrdgen_optdata_rus_passport/0/0");
  EXPECT_EQ(wrong.count("mrz_opt_data_2"), 0u);
  // ... unless the check digit is switched off or not given.
  OcrFieldCollection off = OptDataFields(single("7"), single("120304"), single("770001"), "5");
  OptData()->Postprocess(off, {{"useMrzControlDigitPostprocessing", "false"}});
  EXPECT_EQ(off.count("mrz_opt_data_2"), 1u);
  OcrFieldCollection two = OptDataFields(single("7"), single("120304"), single("770001"), "55");
  OptData()->Postprocess(two, {});
  EXPECT_EQ(two.count("mrz_opt_data_2"), 1u);

  // Outer fillers dropped: "<120304<<<<<<" has the check digit 2.
  OcrFieldCollection date_only = OptDataFields(single("<"), single("120304"), single("<<<<<<"), "2");
  OptData()->Postprocess(date_only, {});
  EXPECT_EQ(Text(date_only["formatted_mrz_opt_data_2"]), "120304");

  // Sizes: each field of the wrong size gets the zero entry.
  OcrFieldCollection sizes = OptDataFields(single("77"), single("120304"), single("77000"), "6");
  OptData()->Postprocess(sizes, {});
  EXPECT_EQ(LastEntry(sizes["series"]), "Postprocessor/mrz_wrdgen_optdata_rus_passport/0/0");
  EXPECT_EQ(sizes["issued"].confidence.entries.size(), 1u);
  EXPECT_EQ(LastEntry(sizes["mrz_authority_code"]), "Postprocessor/mrz_wrdgen_optdata_rus_passport/0/0");
  EXPECT_EQ(sizes.count("formatted_mrz_number"), 0u);

  // "mrz_number" missing: the corrections stay.
  OcrFieldCollection no_number = OptDataFields(single("7"), single("120304"), single("770001"), "6");
  no_number.erase("mrz_number");
  EXPECT_EQ(ErrorOf([&] { OptData()->Postprocess(no_number, {}); }), "Missing field: mrz_number");
  EXPECT_EQ(no_number["series"].confidence.entries.size(), 2u);
  OcrFieldCollection no_series = OptDataFields(single("7"), single("120304"), single("770001"), "6");
  no_series.erase("series");
  EXPECT_EQ(ErrorOf([&] { OptData()->Postprocess(no_series, {}); }), "Missing field: series");
}

}  // namespace
