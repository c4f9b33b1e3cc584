// "mrz_wrdgen_doccode", "mrz_wrdgen_docnumber" and "mrz_long_number_merger"
// on the Doc 9303 specimens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mrz/mrz_wrdgen_patterns.h"
#include "mrz/mrz_wrdgen_postprocessors.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

// ---- document codes ----

std::unique_ptr<Postprocessor> DocCode(const ScratchBundle& bundle, int depth, const std::string& sets = "") {
  bundle.Write("main.txt", "P<\nP\nPASS\n");
  bundle.Write("rare.txt", "AC\n");
  bundle.Write("uto.txt", "ID\n");
  return Make("mrz_wrdgen_doccode",
              R"({"data_field_name": "code", "wrdgen_depth": )" + std::to_string(depth) +
                  R"(, "substitution_weight": 1.0, "rare_substitution_weight": 1.0,
                     "main_list_path": "main.txt", "rare_list_path": "rare.txt", "use_additional_lists": 0,
                     "use_dictionary_sets": )" +
                  (sets.empty() ? "0" : "1, \"issuer_field_name\": \"issuer\", \"dictionary_sets\": " + sets) + "}",
              bundle.Path());
}

TEST(WrdgenDocCode, TheFillerRestoredFromTheList) {
  const ScratchBundle bundle("wrdgen_doccode");
  OcrString code = Noisy("PK");
  code.cells[0].variants = {{'P', 0.8f, 0.0f}};
  code.cells[1].variants = {{'<', 0.4f, 0.0f}, {'K', 0.6f, 0.0f}};  // in ascending order
  OcrFieldCollection fields{{"code", FieldOf(code)}};
  DocCode(bundle, 2)->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["code"]), "P<");
  const std::vector<OcrVariant>& second = fields["code"].value.cells[1].variants;
  EXPECT_EQ(second[0].value, 'K');
  EXPECT_EQ(second[0].confidence, 0.0f);
  EXPECT_EQ(second[1].confidence, 1.0f);
  EXPECT_EQ(LastEntry(fields["code"]), "Postprocessor/mrz_wrdgen_doccode/0.6/0.6");

  // Depth 1 tries "PK" only; the variants stay sorted all the same.
  OcrFieldCollection once{{"code", FieldOf(code)}};
  DocCode(bundle, 1)->Postprocess(once, {});
  EXPECT_EQ(LastEntry(once["code"]), "Postprocessor/mrz_wrdgen_doccode/0/0");
  EXPECT_EQ(once["code"].value.cells[1].variants[0].value, 'K');
}

TEST(WrdgenDocCode, ListsIssuersAndLengths) {
  const ScratchBundle bundle("wrdgen_doccode_sets");
  const std::string sets = R"({"UTO": {"a": "uto.txt"}})";
  const auto accepted = [&](const std::string& code, const std::string& issuer, const std::string& with_sets) {
    OcrFieldCollection fields{{"code", FieldOf(code)}};
    if (!issuer.empty()) fields["issuer"] = FieldOf(issuer);
    DocCode(bundle, 5, with_sets)->Postprocess(fields, {});
    return fields["code"].confidence.GetCumulativeConfidence() > 0.0f;
  };
  EXPECT_TRUE(accepted("PA", "", "")) << "PASS begins with PA";
  EXPECT_FALSE(accepted("AC", "", "")) << "the rare list is not consulted";
  EXPECT_TRUE(accepted("ID", "UTO", sets));
  EXPECT_FALSE(accepted("ID", "XXA", sets));
  EXPECT_FALSE(accepted("ID", "", "")) << "no dictionary sets: the issuer field is never needed";
  EXPECT_EQ(ErrorOf([&] { accepted("ID", "", sets); }), "Missing field: issuer");

  // One or three cells: the zero entry, no issuer needed.
  for (const char* code : {"P", "P<<"}) {
    OcrFieldCollection fields{{"code", FieldOf(code)}};
    DocCode(bundle, 5, sets)->Postprocess(fields, {});
    EXPECT_EQ(LastEntry(fields["code"]), "Postprocessor/mrz_wrdgen_doccode/0/0") << code;
  }
  EXPECT_EQ(ErrorOf([&] { DocCode(bundle, 5, R"({"UTO": {"a": "uto.txt"}, "UTO": {"b": "uto.txt"}})"); }),
            "Issuer: UTO is already exist");
}

// ---- document numbers ----

std::string NumberSettings(const std::string& sets, bool with_cd = true, int depth = 500) {
  return R"({"data_field_name": "number", "with_cd": )" + std::string(with_cd ? "true" : "false") +
         (with_cd ? R"(, "cd_field_name": "cd")" : "") +
         R"(, "type_field_name": "__type__", "issuer_field_name": "mrz_issuer", "wrdgen_depth": )" +
         std::to_string(depth) + R"(, "substitution_weight": 1.0, "rare_substitution_weight": 1.0,
         "dictionary_sets": )" + sets + "}";
}

const char kTd3Patterns[] = R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9,
                                "issuers": {"UTO": {"patterns": ["@######@#"]}}}})";

OcrFieldCollection NumberFields(const OcrString& number, const std::string& check, const std::string& type = "mrz.mrp",
                                const std::string& issuer = "UTO") {
  return {{"number", FieldOf(number)},
          {"cd", FieldOf(check)},
          {"__type__", FieldOf(type)},
          {"mrz_issuer", FieldOf(issuer)}};
}

TEST(WrdgenDocNumber, RestoresTheSpecimensNumberThroughItsCheckDigit) {
  // L898902C3 (check digit 6) read with B for 8 and O for 0.
  OcrFieldCollection fields = NumberFields(Misread("LB989O2C3", "L898902C3"), "6");
  const auto number = Make("mrz_wrdgen_docnumber", NumberSettings(kTd3Patterns), {});
  number->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["number"]), "L898902C3");
  // The O at a digit position became 0 outright (its 0 variant's confidence
  // added): the cell keeps one variant.
  EXPECT_EQ(fields["number"].value.cells[5].variants.size(), 1u);
  // Chosen confidences: 0.95 x 7, B's alternative 0.4 and the merged 1.0;
  // the entry is not multiplied by the previous one.
  EXPECT_EQ(LastEntry(fields["number"]), "Postprocessor/mrz_wrdgen_docnumber/0.8944/0.8944");
}

TEST(WrdgenDocNumber, TheCheckDigitCanBeSwitchedOff) {
  // Any character at any position: only the check digit tells B from 8.
  const std::string sets = R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9,
                                "issuers": {"UTO": {"patterns": ["*********"]}}}})";
  const auto number = Make("mrz_wrdgen_docnumber", NumberSettings(sets), {});
  for (const auto& [option, text] : {std::pair<std::string, std::string>{"true", "L898902C3"},
                                     {"false", "LB98902C3"}}) {
    OcrFieldCollection fields = NumberFields(Misread("LB98902C3", "L898902C3"), "6");
    number->Postprocess(fields, {{"useMrzControlDigitPostprocessing", option}});
    EXPECT_EQ(Text(fields["number"]), text) << option;
  }
}

TEST(WrdgenDocNumber, PatternsIssuersAndDefaults) {
  const std::string sets = R"({"mrz.mrp": {"is_letter_O_forbidden": true, "lengthOfPattern": 9, "issuers": {
      "": {"patterns": ["AB#######"]},
      "UTO": {"patterns": ["@@#######", "@@@######"]},
      "XXA": {"patterns": []}}},
    "mrz.rus.visa": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
      "RUS": {"isLetterOForbidden": true, "patterns": ["#########"]}}}})";
  const auto number = Make("mrz_wrdgen_docnumber", NumberSettings(sets), {});
  const auto run = [&](OcrFieldCollection fields) {
    number->Postprocess(fields, {});
    return fields;
  };
  // AB1234567 has the check digit 1; 7 does not fit, the default pattern
  // takes a check position of 0 without testing it.
  EXPECT_EQ(LastEntry(run(NumberFields(Noisy("AB1234567"), "1"))["number"]),
            "Postprocessor/mrz_wrdgen_docnumber/0.9/0.9");
  EXPECT_EQ(LastEntry(run(NumberFields(Noisy("AB1234567"), "0"))["number"]),
            "Postprocessor/mrz_wrdgen_docnumber/0.9/0.9");
  EXPECT_EQ(run(NumberFields(Noisy("AB1234567"), "7"))["number"].confidence.entries.size(), 1u);
  EXPECT_EQ(run(NumberFields(Noisy("AB1234567"), "1", "mrz.mrp", "XXA"))["number"].confidence.entries.size(), 1u)
      << "an empty pattern list appends nothing";
  EXPECT_EQ(LastEntry(run(NumberFields(Noisy("AB123456"), "1"))["number"]), "Postprocessor/mrz_wrdgen_docnumber/0/0")
      << "a field of another length gets the zero entry";
  // A Russian visa needs no issuer field.
  OcrFieldCollection visa = NumberFields(Noisy("123456789"), "$", "mrz.rus.visa");
  visa.erase("mrz_issuer");
  number->Postprocess(visa, {});
  EXPECT_EQ(LastEntry(visa["number"]), "Postprocessor/mrz_wrdgen_docnumber/0.9/0.9");

  EXPECT_EQ(ErrorOf([&] { run(NumberFields(Noisy("AB1234567"), "1", "mrz.td1")); }),
            "Length of the field is not defined for pair: type mrz.td1 , issuer UTO");
  OcrFieldCollection no_issuer = NumberFields(Noisy("AB1234567"), "1");
  no_issuer.erase("mrz_issuer");
  EXPECT_EQ(ErrorOf([&] { number->Postprocess(no_issuer, {}); }), "Missing field: mrz_issuer");

  // Without a check-digit field the check position is a filler: the default
  // pattern accepts at once.
  const auto plain = Make("mrz_wrdgen_docnumber", NumberSettings(sets, false), {});
  OcrFieldCollection fields = NumberFields(Noisy("AB1234567"), "x");
  fields.erase("cd");
  plain->Postprocess(fields, {});
  EXPECT_EQ(LastEntry(fields["number"]), "Postprocessor/mrz_wrdgen_docnumber/0.9/0.9");
}

TEST(WrdgenDocNumber, TheMoreConfidentPatternWins) {
  // Cell 2 reads C (0.6) or 8 (0.4); both readings have their own pattern
  // and fit the check position '<' (not tested).
  const std::string sets = R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
      "UTO": {"patterns": ["@@#######", "@@@######"]}}}})";
  OcrString value = Noisy("ABC234567");
  value.cells[2].variants = {{'C', 0.6f, 0.0f}, {'8', 0.4f, 0.0f}};
  OcrFieldCollection fields = NumberFields(value, "<");
  Make("mrz_wrdgen_docnumber", NumberSettings(sets), {})->Postprocess(fields, {});
  EXPECT_EQ(Text(fields["number"]), "ABC234567");
}

TEST(WrdgenDocNumber, ConstructionErrors) {
  const auto error = [](const std::string& sets) {
    return ErrorOf([&] { Make("mrz_wrdgen_docnumber", NumberSettings(sets), {}); });
  };
  EXPECT_EQ(error(R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {}},
                      "mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {}}})"),
            "Mrz_type: mrz.mrp is already exists");
  EXPECT_EQ(error(R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
                      "UTO": {"patterns": ["@#######"]}}}})"),
            "Illegal size of pattern in mrz.mrp:UTO");
  // Nine bytes but eight characters, and nine characters but ten bytes.
  EXPECT_EQ(error(R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
                      "UTO": {"patterns": ["Ж#######"]}}}})"),
            "Illegal size of pattern in mrz.mrp:UTO");
  EXPECT_EQ(error(R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
                      "UTO": {"patterns": ["Ж########"]}}}})"),
            "Illegal size of pattern in mrz.mrp:UTO");
  EXPECT_EQ(error(R"({"mrz.mrp": {"is_letter_O_forbidden": false, "lengthOfPattern": 9, "issuers": {
                      "UTO": {"patterns": []}, "UTO": {"patterns": []}}}})"),
            "Issuer: UTO in mrz_type: mrz.mrp is already exist");
}

TEST(WrdgenPatternAlphabets, Classes) {
  EXPECT_EQ(WrdgenPatternAlphabets().size(), 7u);
  const struct {
    char pattern;
    char code;
    bool fits;
  } cases[] = {{'?', '7', true}, {'?', '<', true}, {'?', 'A', false}, {'A', 'A', true}, {'A', 'B', false},
               {'@', 'a', false}, {'$', '<', true}, {'^', '<', false}, {'*', '<', true}, {'#', 'O', false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesWrdgenPattern(c.pattern, c.code), c.fits) << c.pattern << c.code;
  const std::int32_t with_o[] = {'A', 'O', '1'};
  EXPECT_TRUE(MatchDocNumPattern({L"@@#", false}, with_o, 3));
  EXPECT_FALSE(MatchDocNumPattern({L"@@#", true}, with_o, 3));
  EXPECT_FALSE(MatchDocNumPattern({L"@@", false}, with_o, 3)) << "never past the pattern's end";
}

// ---- long numbers ----

std::unique_ptr<Postprocessor> Merger() {
  return Make("mrz_long_number_merger",
              R"({"number_field_alias": "n", "cd_number_field_alias": "a", "optdata_field_alias": "o"})", {});
}

TEST(MrzLongNumberMerger, MergesTheLongNumber) {
  // TD1 line 1 "I<UTOD23145890<7349<<<<<<<<<<<": the number D23145890734
  // with its check digit 9.
  const struct {
    const char* number;
    const char* check;
    const char* optional;
    const char* merged;
    const char* digit;
  } cases[] = {
      {"D23145890", "<", "7349<<<<<<<<<<<", "D23145890734", "9"},
      {"XY1234567", "<", "890<<<<<<<<<<<<", "XY123456789", "0"},
      {"XY1234567", "<", "8901", "XY1234567890", "1"},  // no filler: the last cell is the check digit
      {"XY1234567", "<", "<<<<", "XY1234567", ""},      // a filler first: no check digit
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields{{"n", FieldOf(c.number)}, {"a", FieldOf(c.check)}, {"o", FieldOf(c.optional)}};
    fields["n"].attributes["k"] = "number";
    fields["a"].attributes["k"] = "check";
    fields["n"].confidence.entries.back().cumulative_confidence = 0.9f;
    fields["o"].confidence.entries.back().cumulative_confidence = 0.8f;
    fields["a"].confidence.entries.back().cumulative_confidence = 0.95f;
    const OcrFieldCollection before = fields;
    Merger()->Postprocess(fields, {});
    EXPECT_EQ(Text(fields["formatted_mrz_number"]), c.merged);
    EXPECT_EQ(Text(fields["formatted_mrz_cd_number"]), c.digit);
    for (const char* name : {"formatted_mrz_number", "formatted_mrz_cd_number"}) {
      EXPECT_EQ(LastEntry(fields[name]), "Postprocessor/mrz_long_number_merger/0.8/0.8");
      EXPECT_EQ(fields[name].confidence.entries.size(), 1u);
    }
    EXPECT_EQ(fields["formatted_mrz_number"].attributes.at("k"), "number");
    EXPECT_EQ(fields["formatted_mrz_cd_number"].attributes.at("k"), "check");
    for (const char* name : {"n", "a", "o"}) EXPECT_EQ(Text(fields[name]), Text(before.at(name)));
  }
}

TEST(MrzLongNumberMerger, OrdinaryNumbersAndMissingFields) {
  for (const char* check : {"7", "<<", ""}) {
    OcrFieldCollection fields{{"n", FieldOf("D23145890")}, {"a", FieldOf(check)}};
    Merger()->Postprocess(fields, {});
    EXPECT_EQ(fields.size(), 2u) << check;
  }
  OcrFieldCollection no_number{{"a", FieldOf("<")}};
  EXPECT_EQ(ErrorOf([&] { Merger()->Postprocess(no_number, {}); }), "Missing field: n");
  OcrFieldCollection no_optional{{"n", FieldOf("D23145890")}, {"a", FieldOf("<")}};
  EXPECT_EQ(ErrorOf([&] { Merger()->Postprocess(no_optional, {}); }), "Missing field: o");
}

}  // namespace
