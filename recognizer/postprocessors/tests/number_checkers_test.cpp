// The document-number checkers: the frame every checker runs, the check
// digits against python-stdnum and the published rules
// (data/make_number_fixtures.py), each checker's worked cases, odd values
// that must never escape as exceptions, and one instance shared by threads.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ocr_records.h"
#include "recognizer/postprocessors/checkers/licence_numbers.h"
#include "recognizer/postprocessors/tests/test_util.h"

namespace tolvex_internal::testing {
namespace {

using qz::ocr::OcrField;
using qz::ocr::OcrFieldCollection;
using qz::ocr::OcrString;

constexpr char kResolution[] = "check_1000000010001";
// One configuration names every input of every checker (members a class
// does not read are ignored).
constexpr char kSettings[] =
    R"({"number_field_name": "number", "last_name_field_name": "surname", "authority_field_name": "authority",
        "birth_date_field_name": "birth", "name_field_name": "names", "gender_field_name": "gender",
        "big_number_field_name": "big", "sn_field_name": "number", "sdk_field_name": "big",
        "check_signature_presence": "signature", "check_signature2_presence": "signature2",
        "birth_date": "birth", "issue_date": "issue", "check_name": "check", "honorifics": ["MR", "MRS", "DR"]})";

OcrField Field(const std::string& text, bool accepted = true) {
  return OcrField(OcrString(text), qz::ocr::ConfidenceInfo(), accepted, false);
}

std::string Value(const OcrField& field) { return OcrString::GetBestString(field.value); }

// What a check field ended as: "<verdict>" or "<verdict>/<reason>".
std::string Outcome(const OcrFieldCollection& fields) {
  const auto it = fields.find("check");
  if (it == fields.end()) return "<no check field>";
  const auto reason = it->second.attributes.find("reason");
  return Value(it->second) + (reason == it->second.attributes.end() ? "" : "/" + reason->second);
}

std::unique_ptr<qz::ocr::Postprocessor> Checker(const std::string& key) {
  return Make(key, kSettings);
}

// The single-input checkers on one number, the resolution check passed.
std::string Check(const std::string& key, const std::string& number) {
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(number)}};
  Checker(key)->Postprocess(fields, {});
  return Outcome(fields);
}

const std::vector<std::string> kSingleFieldKeys = {
    "aus_act_card_number_checker", "aus_act_lic_number_checker",  "aus_nsw_card_number_checker",
    "aus_nsw_lic_number_checker",  "aus_nt_card_number_checker",  "aus_nt_lic_number_checker",
    "aus_qld_card_number_checker", "aus_qld_lic_number_checker",  "aus_sa_lic_number_checker",
    "aus_tas_lic_number_checker",  "aus_vic_lic_number_checker",  "aus_wa_lic_number_checker",
    "bel_drvlic_number_checker",   "bel_number_checker",          "bel_rp_number_checker",
    "bra_number_checker",          "brn_id_number_checker",       "brn_psp_number_checker",
    "cod_id_number_checker",       "cze_id_number_checker",       "deu_drivelic_number_checker",
    "dom_number_checker",          "ecu_id_number_checker",       "esp_drvlic_number_checker",
    "gin_id_number_checker",       "grc_drvlic_id_number_checker", "gtm_number_checker",
    "hkg_id_number_checker",       "ind_id_number_checker",
};

// --- The frame ---------------------------------------------------------------

TEST(NumberCheckFrame, WithoutTheResolutionCheckNothingRunsAndTheKeyIsNamed) {
  for (const std::string& key : kSingleFieldKeys) {
    OcrFieldCollection fields = {{"number", Field("1234567890")}};
    EXPECT_EQ(ErrorOf([&] { Checker(key)->Postprocess(fields, {}); }),
              "Postprocessor " + key + " has no field check_1000000010001");
    EXPECT_EQ(fields.size(), 1u) << key;
  }
}

TEST(NumberCheckFrame, AFailedResolutionReplacesOnlyTheValue) {
  for (const std::string& key : {std::string("deu_drivelic_number_checker"), std::string("gbr_drivelic_number_checker"),
                                 std::string("bel_number_checker"), std::string("ind_id_number_checker")}) {
    SCOPED_TRACE(key);
    // The number missing: the resolution decides first.
    OcrFieldCollection fields = {{kResolution, Field("failed")}};
    Checker(key)->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), "undefined/DPI is too low");
    EXPECT_EQ(fields.size(), 2u);

    // An earlier check field keeps its other attributes, confidence and flags.
    OcrField earlier = Field("passed", false);
    earlier.is_terminal = true;
    earlier.attributes = {{"reason", "old"}, {"trail", "kept"}};
    earlier.confidence.Append("x", "y", 0.5);
    fields = {{kResolution, Field("failed")}, {"number", Field("B072RRE2I55")}, {"check", earlier}};
    Checker(key)->Postprocess(fields, {});
    const OcrField& check = fields.at("check");
    EXPECT_EQ(Value(check), "undefined");
    EXPECT_EQ(check.attributes, (std::map<std::string, std::string>{{"reason", "DPI is too low"}, {"trail", "kept"}}));
    EXPECT_FALSE(check.is_accepted);
    EXPECT_TRUE(check.is_terminal);
    EXPECT_EQ(check.confidence.entries.size(), 2u);
    EXPECT_EQ(Value(fields.at(kResolution)), "failed");
  }
}

TEST(NumberCheckFrame, OnlyTheExactWordFailedStopsTheChecker) {
  for (const char* resolution : {"FAILED", "failed ", "passed", "undefined", ""}) {
    OcrFieldCollection fields = {{kResolution, Field(resolution)}, {"number", Field("B072RRE2I55")}};
    Checker("deu_drivelic_number_checker")->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), "passed") << resolution;
  }
}

TEST(NumberCheckFrame, PresenceOfAllInputsComesBeforeAcceptance) {
  const auto gbr = Checker("gbr_drivelic_number_checker");
  const OcrFieldCollection all = {{kResolution, Field("passed")},
                                  {"number", Field("MORGA753116SM9IJ35")},
                                  {"surname", Field("MORGAN")},
                                  {"authority", Field("DVLA")},
                                  {"birth", Field("11.03.1976")},
                                  {"names", Field("SARAH MEREDITH")}};
  for (const char* input : {"number", "surname", "authority", "birth", "names"}) {
    SCOPED_TRACE(input);
    OcrFieldCollection fields = all;
    fields.erase(input);
    fields.at(input == std::string("number") ? "surname" : "number").is_accepted = false;
    gbr->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), "undefined/not all comparison fields are presented");
    EXPECT_FALSE(fields.count(input));
    // Every one present, one of them not accepted.
    fields = all;
    fields.at(input).is_accepted = false;
    gbr->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), "undefined/comparison fields are not accepted");
  }
  // Not accepted wins over a wrong length.
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("1", false)}};
  Checker("deu_drivelic_number_checker")->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "undefined/comparison fields are not accepted");
}

TEST(NumberCheckFrame, AVerdictReplacesTheEarlierCheckFieldWholeAndOptionsAreIgnored) {
  for (const char* number : {"B072RRE2I55", "B072RRE2I65", "B072"}) {
    OcrField earlier = Field("undefined", false);
    earlier.is_terminal = true;
    earlier.attributes = {{"reason", "old"}, {"trail", "gone"}};
    for (const std::map<std::string, std::string>& options :
         {std::map<std::string, std::string>{}, {{"currentDate", "01.01.2020"}, {"x", "y"}}}) {
      OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(number)}, {"check", earlier}};
      Checker("deu_drivelic_number_checker")->Postprocess(fields, options);
      const OcrField& check = fields.at("check");
      const std::string expected = number == std::string("B072RRE2I55")   ? "passed"
                                   : number == std::string("B072RRE2I65") ? "failed"
                                                                          : "undefined";
      EXPECT_EQ(Value(check), expected);
      EXPECT_EQ(check.attributes.size(), expected == "undefined" ? 1u : 0u);
      EXPECT_TRUE(check.is_accepted);
      EXPECT_FALSE(check.is_terminal);
      EXPECT_EQ(check.value.cells.size(), expected.size());
      EXPECT_EQ(fields.size(), 3u);
    }
  }
}

// --- Check digits against python-stdnum and the published rules -------------

TEST(NumberCheckers, AgreeWithTheOracleTable) {
  std::ifstream in("data/number_checks.txt");
  std::string line;
  std::map<std::string, int> rows;
  while (std::getline(in, line)) {
    std::istringstream columns(line);
    std::string key, verdict, note, input;
    std::getline(columns, key, '\t');
    std::getline(columns, verdict, '\t');
    std::getline(columns, note, '\t');
    OcrFieldCollection fields = {{kResolution, Field("passed")}};
    while (std::getline(columns, input, '\t')) {
      const std::size_t equals = input.find('=');
      fields.emplace(input.substr(0, equals), Field(input.substr(equals + 1)));
    }
    Checker(key)->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), verdict) << line;
    ++rows[key];
  }
  EXPECT_EQ(rows.size(), 17u);
  for (const auto& [key, count] : rows) EXPECT_GE(count, 40) << key;
}

// --- Worked cases of each checker -------------------------------------------

struct Case {
  const char* key;
  std::string number;
  const char* outcome;
};

constexpr char kLength[] = "undefined/unexpected number length";

TEST(NumberCheckers, WorkedCases) {
  const Case cases[] = {
      // German: 467 mod 11 = 5; the eleventh character is not examined.
      {"deu_drivelic_number_checker", "B072RRE2I55", "passed"},
      {"deu_drivelic_number_checker", "B072RRE2I5Q", "passed"},
      {"deu_drivelic_number_checker", "B072RRE2I45", "failed"},
      {"deu_drivelic_number_checker", "B072RRE2I5", kLength},
      {"deu_drivelic_number_checker", "B072RRE2I555", kLength},
      {"deu_drivelic_number_checker", "B072RRE2\xC3\x8F" "55", "failed"},  // 11 cells, 12 bytes
      // Australian formats, measured in bytes.
      {"aus_act_lic_number_checker", "", kLength},
      {"aus_act_lic_number_checker", "12345678901", kLength},
      {"aus_act_lic_number_checker", "1234567890", "passed"},
      {"aus_act_lic_number_checker", "12345A7890", "failed"},
      {"aus_act_lic_number_checker", "123456789\xC3\x89", kLength},  // 10 cells, 11 bytes
      {"aus_sa_lic_number_checker", "AB12C3", "passed"},
      {"aus_sa_lic_number_checker", "Ab12C3", "failed"},
      {"aus_sa_lic_number_checker", "AB12C34", kLength},
      {"aus_qld_lic_number_checker", "12345678", "passed"},
      {"aus_qld_lic_number_checker", "123456789", "passed"},
      {"aus_qld_lic_number_checker", "1234567", kLength},
      {"aus_qld_lic_number_checker", "1234567890", kLength},
      {"aus_wa_lic_number_checker", "1234567", "passed"},
      {"aus_wa_lic_number_checker", "123 567", "failed"},
      {"aus_wa_lic_number_checker", "123 5678", kLength},
      {"aus_nsw_card_number_checker", "2012345678", "passed"},
      {"aus_nsw_lic_number_checker", "AB12345", "passed"},
      {"aus_nt_card_number_checker", "12345", kLength},
      {"aus_tas_lic_number_checker", "A12345", "passed"},
      {"aus_vic_lic_number_checker", "1", "passed"},
      {"aus_qld_card_number_checker", "QZ12345678", "passed"},
      {"aus_act_card_number_checker", "QZ1234567-", "failed"},
      {"aus_nt_lic_number_checker", "-1", "failed"},
      // Belgium, modulo 97.
      {"bel_drvlic_number_checker", "1234567894", "passed"},
      {"bel_drvlic_number_checker", "1234567897", "failed"},
      {"bel_drvlic_number_checker", "1234567597", "passed"},
      {"bel_drvlic_number_checker", "1234567500", "failed"},
      {"bel_drvlic_number_checker", "12345678941", kLength},
      {"bel_number_checker", "123-4567890-02", "passed"},
      {"bel_number_checker", "123/4567890 02", "passed"},
      {"bel_number_checker", "123-4567888-00", "passed"},
      {"bel_number_checker", "123-4567888-97", "failed"},
      {"bel_number_checker", "123456789002", kLength},
      {"bel_number_checker", "123-456789\xC3\xA9-02", "failed"},  // 14 cells, the check digits moved
      {"bel_rp_number_checker", "123456748", "passed"},
      {"bel_rp_number_checker", "B123456748", "passed"},
      {"bel_rp_number_checker", "7123456748", "passed"},
      {"bel_rp_number_checker", "123456749", "failed"},
      {"bel_rp_number_checker", "12345674801", kLength},
      // Brunei ranges.
      {"brn_id_number_checker", "00-012345", "passed"},
      {"brn_id_number_checker", "00-090000", "failed"},
      {"brn_id_number_checker", "30-090000", "passed"},
      {"brn_id_number_checker", "50-980000", "passed"},
      {"brn_id_number_checker", "50-220000", "failed"},
      {"brn_id_number_checker", "30-220000", "passed"},
      {"brn_id_number_checker", "29-000001", "passed"},
      {"brn_id_number_checker", "29-000000", "failed"},
      {"brn_id_number_checker", "30-000001", "failed"},
      {"brn_id_number_checker", "00 012345", "passed"},
      {"brn_id_number_checker", "00/012345", "passed"},
      {"brn_id_number_checker", "-1-000001", "failed"},
      {"brn_id_number_checker", "00-01234", kLength},
      {"brn_psp_number_checker", "00123456", "passed"},
      {"brn_psp_number_checker", "01100000", "passed"},
      {"brn_psp_number_checker", "001234567", kLength},
      // Ecuador, Congo, Brazil, Spain.
      {"ecu_id_number_checker", "1710034065", "passed"},
      {"ecu_id_number_checker", "171003406-5", "passed"},
      {"ecu_id_number_checker", "171003406x5", "passed"},
      {"ecu_id_number_checker", "1710034064", "failed"},
      {"ecu_id_number_checker", "171003406", kLength},
      {"ecu_id_number_checker", "171003406555", kLength},
      {"ecu_id_number_checker", "17100340\xC3\xA9" "5", "failed"},  // 10 cells, 11 bytes
      {"cod_id_number_checker", "1234567897", "passed"},
      {"cod_id_number_checker", "1234567890", "failed"},
      {"cod_id_number_checker", "123456789\xC3\xA9", kLength},  // 10 cells, 11 bytes
      {"bra_number_checker", "987.654.321-00", "passed"},
      {"bra_number_checker", "987654321-00", "passed"},
      {"bra_number_checker", "987.654.321-01", "failed"},
      {"bra_number_checker", "98765432100", "failed/unexpected number length"},
      {"bra_number_checker", "987.654.3\xC3\xA9" "1-00", "failed"},
      {"esp_drvlic_number_checker", "12345678Z", "passed"},
      {"esp_drvlic_number_checker", "12345678z", "failed"},
      {"esp_drvlic_number_checker", "X1234567L", "passed"},
      {"esp_drvlic_number_checker", "Y1234567X", "passed"},
      {"esp_drvlic_number_checker", "12345678-Z", "passed"},
      {"esp_drvlic_number_checker", "-1234567Z", "failed"},  // a negative remainder has no letter
      {"esp_drvlic_number_checker", "1234567Z", kLength},
      {"esp_drvlic_number_checker", "12345678--Z", kLength},
      {"esp_drvlic_number_checker", "1234567\xC3\xA9Z", "failed"},
      // Czech Republic, Dominican Republic, Guinea, Greece, Guatemala.
      {"cze_id_number_checker", "780123/3540", "passed"},
      {"cze_id_number_checker", "780123X3540", "passed"},
      {"cze_id_number_checker", "7801233540", kLength},
      {"cze_id_number_checker", "000001/0000", "passed"},  // 10 counts as 0 (1000 mod 11)
      {"cze_id_number_checker", "780123/354\xC3\xA9", "failed"},
      {"dom_number_checker", "001-0000001-7", "passed"},  // bare, hyphenated
      {"dom_number_checker", "00100000017", "passed"},
      {"dom_number_checker", "00100000018", "failed"},
      {"dom_number_checker", "001000000170", kLength},
      {"dom_number_checker", "0010000001\xC3\xA9", "failed"},  // 11 cells, 12 bytes: not rearranged
      {"gin_id_number_checker", "12345678901237", "passed"},
      {"gin_id_number_checker", "12345678901238", "failed"},
      {"gin_id_number_checker", "1234567890123\xC3\xA9", kLength},
      {"grc_drvlic_id_number_checker", "094259216", "passed"},
      {"grc_drvlic_id_number_checker", "000100000", "passed"},  // 32 mod 11 = 10: check digit 0
      {"grc_drvlic_id_number_checker", "000100001", "failed"},
      {"grc_drvlic_id_number_checker", "000000012", "passed"},
      {"grc_drvlic_id_number_checker", "0942592161", kLength},
      {"gtm_number_checker", "0000004000000", "passed"},  // 4 x 3 = 12, r = 1, h = 10: check digit 0
      {"gtm_number_checker", "0000004010000", "failed"},
      {"gtm_number_checker", "0000000270000", "passed"},  // 2 x 2 = 4, h = 7
      {"gtm_number_checker", "000000000012X", "passed"},  // r = 0: h = 0, the rest not examined
      {"gtm_number_checker", "000000000012", kLength},
      // Hong Kong, India.
      {"hkg_id_number_checker", "G123456(A)", "passed"},
      {"hkg_id_number_checker", "G123456[A]", "passed"},
      {"hkg_id_number_checker", "G123456(0)", "failed"},
      {"hkg_id_number_checker", "g123456(A)", "failed"},
      {"hkg_id_number_checker", "G123456A", kLength},
      {"hkg_id_number_checker", "\xC3\x89" "123456(A)", "failed"},  // 10 cells, the two-letter form
      {"ind_id_number_checker", "234567890124", "passed"},
      {"ind_id_number_checker", "2345 6789 0124", kLength},
      {"ind_id_number_checker", "23456789012A", "failed"},
      {"ind_id_number_checker", "23456789012\xC3\xA9", kLength},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.key, c.number), c.outcome) << c.key << " " << c.number;
}

// The British licence number against the holder's fields.
struct GbrCase {
  std::string number, surname, authority, birth, names;
  const char* outcome;
};

TEST(GbrDrivelicNumberChecker, SurnameBirthDateInitialsAndAuthority) {
  const GbrCase cases[] = {
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"MORGA703116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"MORGA713116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", "failed"},
      {"MORGA753116SM9IJ35", "MORGAN", "DVLNI", "11.03.1976", "SARAH MEREDITH", "failed"},
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1986", "SARAH MEREDITH", "failed"},   // decade
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1977", "SARAH MEREDITH", "failed"},   // year
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "12.03.1976", "SARAH MEREDITH", "failed"},   // day
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "SARAH JANE", "failed"},       // initials
      {"MORGA753116S99IJ35", "MORGAN", "DVLA", "11.03.1976", "MR SARAH", "passed"},         // honorific
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "", kLength},
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "MR ", kLength},
      {"MCDON753116SM9IJ35", "MACDONALD", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"ONEIL753116SM9IJ35", "O'NEIL", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"LI999753116SM9IJ35", "LI", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"99999753116SM9IJ35", "", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},
      {"LI999753116SM9IJ35", "Li", "DVLA", "11.03.1976", "SARAH MEREDITH", "failed"},
      {"MORGA753116SM9IJ 35", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", "passed"},  // 19 cells
      {"MORGA753116SM9IJ", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", kLength},
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "1.1", "SARAH MEREDITH", "failed"},
      {"MORGA753116SM9IJ35", "MORGAN", "DVLA", "", "SARAH MEREDITH", "failed"},
      {"MORGA75311\xC3\xA9SM9IJ35", "MORGAN", "DVLA", "11.03.1976", "SARAH MEREDITH", "failed"},
      {"12345678", "MORGAN", "DVLNI", "", "", "passed"},
      {"12345678", "MORGAN", "DVA", "", "", "passed"},
      {"12345678", "MORGAN", "DVLA", "", "", "failed"},
      {"1234567A", "MORGAN", "DVA", "", "", "failed"},
  };
  const auto gbr = Checker("gbr_drivelic_number_checker");
  for (const GbrCase& c : cases) {
    OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(c.number)},
                                 {"surname", Field(c.surname)},  {"authority", Field(c.authority)},
                                 {"birth", Field(c.birth)},      {"names", Field(c.names)}};
    gbr->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), c.outcome) << c.number << " " << c.surname << " " << c.birth << " " << c.names;
  }
}

TEST(GbrDrivelicNumberChecker, AnEighteenCellNumberGetsItsSpaceWhateverTheVerdict) {
  const auto gbr = Checker("gbr_drivelic_number_checker");
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("MORGA753116SM9IJ35")},
                               {"surname", Field("JONES")},    {"authority", Field("DVLA")},
                               {"birth", Field("11.03.1976")}, {"names", Field("SARAH")}};
  gbr->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "failed");
  const OcrString& number = fields.at("number").value;
  EXPECT_EQ(OcrString::GetBestString(number), "MORGA753116SM9IJ 35");
  const qz::ocr::OcrCell& space = number.cells.at(16);
  ASSERT_EQ(space.variants.size(), 1u);
  EXPECT_EQ(space.variants[0].value, ' ');
  EXPECT_EQ(space.variants[0].confidence, 1.0f);
  EXPECT_EQ(space.variants[0].score, 0.0f);
  EXPECT_EQ(space.confidence, 1.0f);
  EXPECT_TRUE(space.aux_values.empty());
  // Sixteen cells stay as they are.
  fields.at("number") = Field("MORGA753116SM9IJ");
  gbr->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), kLength);
  EXPECT_EQ(Value(fields.at("number")), "MORGA753116SM9IJ");
}

TEST(DeuDrivelicCheckCharMatches, RemainderTenIsX) {
  // 1 x 9 + 1 x 1 = 10 -> X.
  EXPECT_TRUE(DeuDrivelicCheckCharMatches("100000001X0"));
  EXPECT_FALSE(DeuDrivelicCheckCharMatches("100000001A0"));
  EXPECT_FALSE(DeuDrivelicCheckCharMatches("B072RRE2I"));
}

// --- Odd values never escape -------------------------------------------------

TEST(NumberCheckers, OddValuesGiveAVerdictNotAnException) {
  std::vector<std::string> values = {"", "-", "-1", "-123456789012", "1.1", "\x01\x02", "abc", "\xC3\xA9",
                                     "\xF0\x9F\x98\x80", "((((((((((", " -000000000000"};
  for (std::size_t length = 0; length <= 16; ++length) {
    values.push_back(std::string(length, '9'));
    values.push_back(std::string(length, '/'));
    values.push_back("-" + std::string(length, '1'));
  }
  for (const std::string& key : kSingleFieldKeys) {
    for (const std::string& value : values) {
      const std::string outcome = Check(key, value);
      EXPECT_TRUE(outcome == "passed" || outcome == "failed" || outcome.rfind("undefined/", 0) == 0 ||
                  outcome == "failed/unexpected number length")
          << key << " " << value << ": " << outcome;
    }
  }
  // A lone surrogate in the number: the best string's own conversion error
  // is the only thing that may escape; never a verdict from a garbled text.
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("12345678Z")}};
  fields.at("number").value.cells[0].variants[0].value = 0xD800;
  EXPECT_NE(ErrorOf([&] { Checker("esp_drvlic_number_checker")->Postprocess(fields, {}); }), "<no exception>");
  EXPECT_EQ(fields.count("check"), 0u);
}

// --- One instance, many threads ----------------------------------------------

TEST(NumberCheckers, OneInstanceServesEightThreads) {
  const auto gbr = Checker("gbr_drivelic_number_checker");
  const auto run = [&](int i) {
    OcrFieldCollection fields = {{kResolution, Field(i % 5 == 0 ? "failed" : "passed")},
                                 {"number", Field(i % 3 == 0 ? "MORGA753116SM9IJ35" : "MORGA713116SM9IJ35")},
                                 {"surname", Field("MORGAN")},
                                 {"authority", Field("DVLA")},
                                 {"birth", Field("11.03.1976")},
                                 {"names", Field("SARAH MEREDITH")}};
    gbr->Postprocess(fields, {});
    return Outcome(fields) + Value(fields.at("number"));
  };
  std::vector<std::string> serial;
  for (int i = 0; i < 400; ++i) serial.push_back(run(i));
  std::vector<std::string> parallel(serial.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < parallel.size(); i += 8) parallel[i] = run(static_cast<int>(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace
}  // namespace tolvex_internal::testing
