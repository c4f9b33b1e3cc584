// The document-number checkers: the frame every checker runs, the check
// digits against python-stdnum and the published rules
// (data/make_number_fixtures.py), each checker's worked cases, odd values
// that must never escape as exceptions, and one instance shared by threads.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ocr_records.h"
#include "recognizer/postprocessors/checkers/licence_numbers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"
#include "recognizer/postprocessors/testing/number_checkers.h"
#include "recognizer/postprocessors/tests/test_util.h"

namespace tolvex_internal::testing {
namespace {

using qz::ocr::OcrField;
using qz::ocr::OcrFieldCollection;
using qz::ocr::OcrString;

constexpr char kResolution[] = "check_1000000010001";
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
  qz::id::RegisterEngineComponents();
  return MakeNumberChecker(key);
}

// The single-input checkers on one number, the resolution check passed.
std::string Check(const std::string& key, const std::string& number) {
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(number)}};
  Checker(key)->Postprocess(fields, {});
  return Outcome(fields);
}

const std::vector<std::string>& kSingleFieldKeys = SingleInputNumberCheckerKeys();

// --- The frame ---------------------------------------------------------------

TEST(NumberCheckFrame, WithoutTheResolutionCheckNothingRunsAndTheKeyIsNamed) {
  const std::vector<std::string> keys = NumberCheckerKeys();
  for (const std::string& key : keys) {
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

TEST(NumberCheckFrame, TheBestStringIsTheOcrTypesOne) {
  for (const char* text : {"", "A", "B072RRE2I55", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "a\xF0\x9F\x98\x80" "b",
                           "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"}) {
    OcrField field = Field(text);
    // A second, weaker variant changes nothing; a stronger one wins.
    for (qz::ocr::OcrCell& cell : field.value.cells) cell.variants.push_back({'#', 0.5f, 0.0f});
    EXPECT_EQ(number_checks::Best(field), OcrString::GetBestString(field.value)) << text;
  }
  OcrField field = Field("AB");
  field.value.cells[1].variants.insert(field.value.cells[1].variants.begin(), {'x', 0.5f, 0.0f});
  EXPECT_EQ(number_checks::Best(field), "AB");
  field.value.cells[1].variants.push_back({'Z', 2.0f, 0.0f});
  EXPECT_EQ(number_checks::Best(field), OcrString::GetBestString(field.value));
  EXPECT_EQ(number_checks::Best(field), "AZ");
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
    std::map<std::string, std::string> options;
    while (std::getline(columns, input, '\t')) {
      const std::size_t equals = input.find('=');
      if (input[0] == '@') {
        options[input.substr(1, equals - 1)] = input.substr(equals + 1);
      } else {
        fields.emplace(input.substr(0, equals), Field(input.substr(equals + 1)));
      }
    }
    Checker(key)->Postprocess(fields, options);
    EXPECT_EQ(Outcome(fields), verdict) << line;
    ++rows[key];
  }
  EXPECT_EQ(rows.size(), 40u);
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

// Luhn and the weighted sums over the number alone. Characters are not
// tested to be digits: a letter or a byte above 127 weighs its code less 48.
TEST(NumberCheckers, LuhnAndWeightedSumWorkedCases) {
  const Case cases[] = {
      // Israel: spaces, hyphens and upper-case "I" and "D" removed first.
      {"isr_id_number_checker", "123456782", "passed"},
      {"isr_id_number_checker", "12345678-2", "passed"},
      {"isr_id_number_checker", "1234 5678 2", "passed"},
      {"isr_id_number_checker", "ID123456782", "passed"},
      {"isr_id_number_checker", "id123456782", kLength},
      {"isr_id_number_checker", "123456783", "failed"},
      {"isr_id_number_checker", "000000000", "passed"},
      {"isr_id_number_checker", "12345678\xC3\xA9", kLength},
      // Mauritius, nine bytes as read; Palestine, nine cells.
      {"mus_id_number_checker", "123456782", "passed"},
      {"mus_id_number_checker", "12345678-2", kLength},
      {"mus_id_number_checker", "1234567\xC3\xA9", "failed"},  // sum 31 - 135 - 218
      {"pse_id_number_checker", "123456782", "passed"},
      {"pse_id_number_checker", "123456783", "failed"},
      {"pse_id_number_checker", "12345678", kLength},
      {"pse_id_number_checker", "1234567820", kLength},
      {"pse_id_number_checker", "12345678\xC3\xA9", "failed"},  // nine cells, ten bytes
      // Macao: ten bytes with the parentheses, which the sum then leaves out.
      {"mac_id_number_checker", "1234567(4)", "passed"},
      {"mac_id_number_checker", "1234567(5)", "failed"},
      {"mac_id_number_checker", "12345674", kLength},
      {"mac_id_number_checker", "1234567 (4)", kLength},
      {"mac_id_number_checker", "(12)(34)55", "passed"},
      {"mac_id_number_checker", "(12)(34)56", "failed"},
      {"mac_id_number_checker", "((((()))))", "passed"},
      {"mac_id_number_checker", "123456\xC3\xA9(4)", kLength},
      // Morocco: the check digit computed from the first fifteen.
      {"mar_number_checker", "1234567812345670", "passed"},
      {"mar_number_checker", "1234567812345671", "failed"},
      {"mar_number_checker", "123456781234567", kLength},
      {"mar_number_checker", "12345678123456\xC3\xA9" "0", "failed"},  // 16 cells, 17 bytes
      // Mozambique: the thirteenth character is outside the check.
      {"moz_id_number_checker", "110100123451A", "passed"},
      {"moz_id_number_checker", "110100123451Z", "passed"},
      {"moz_id_number_checker", "110100123452A", "failed"},
      {"moz_id_number_checker", "110100123451", kLength},
      {"moz_id_number_checker", "110100123451AB", kLength},
      {"moz_id_number_checker", "110100123451\xC3\xA9", kLength},
      // Nigeria and Kenya, sixteen bytes; Eswatini, thirteen.
      {"nga_id_number_checker", "1234567890123452", "passed"},
      {"nga_id_number_checker", "1234567890123453", "failed"},
      {"nga_id_number_checker", "1234 567890123452", kLength},
      {"ken_id_number_checker", "1234567890123452", "passed"},
      {"ken_id_number_checker", "1234567890123453", "failed"},
      {"ken_id_number_checker", "123456789012345\xC3\xA9", kLength},
      {"swz_id_number_checker", "1234567890128", "passed"},
      {"swz_id_number_checker", "1234567890129", "failed"},
      {"swz_id_number_checker", "123456789012", kLength},
      // Turkey: 7u - t taken in 0..9; the first digit may be 0.
      {"tur_id_number_checker", "12345678950", "passed"},
      {"tur_id_number_checker", "12345678951", "failed"},
      {"tur_id_number_checker", "10080000098", "passed"},
      {"tur_id_number_checker", "00000000000", "passed"},
      {"tur_id_number_checker", "1234567895", kLength},
      {"tur_id_number_checker", "123456789500", kLength},
      {"tur_id_number_checker", "1234567895\xC3\xA9", "failed"},
      // Poland: letters worth 10 to 35, the check digit at position 3.
      {"pol_id_number_checker", "ABA300000", "passed"},
      {"pol_id_number_checker", "ABA400000", "failed"},
      {"pol_id_number_checker", "aba300000", "failed"},
      {"pol_id_number_checker", "ABA30000", kLength},
      {"pol_id_number_checker", "ABA30000\xC3\xA9", "failed"},
      {"pol_passport_number_checker", "AA0000000", "passed"},
      {"pol_passport_number_checker", "AB0634567", "passed"},
      {"pol_passport_number_checker", "AB0734567", "failed"},
      {"pol_passport_number_checker", "AB063456", kLength},
      // The Netherlands: a remainder of 10 is written 0 (or ':').
      {"nld_id_number_checker", "123456782", "passed"},
      {"nld_id_number_checker", "600000000", "passed"},
      {"nld_id_number_checker", "60000000:", "passed"},
      {"nld_id_number_checker", "600000009", "failed"},
      {"nld_id_number_checker", "12345678", kLength},
      {"nld_id_number_checker", "12345678\xC3\xA9", "failed"},
      // Portugal: the civil number's digit and the card's doubling digit,
      // the letters worth 10 to 35 in upper case only.
      {"prt_id_number_checker", "123456789ZZ1", "passed"},
      {"prt_id_number_checker", "123456789zz1", "failed"},
      {"prt_id_number_checker", "123456789zz4", "passed"},  // lower-case letters weigh their code less 48
      {"prt_id_number_checker", "123456788ZZ1", "failed"},
      {"prt_id_number_checker", "123456789ZZ", kLength},
      {"prt_id_number_checker", "123456789Z\xC3\x89" "1", "failed"},
      {"prt_id_tin_checker", "123456789", "passed"},
      {"prt_id_tin_checker", "123456780", "failed"},
      {"prt_id_tin_checker", "12345678", kLength},
      {"prt_drvlic_id_number_checker", "123456782", "passed"},
      {"prt_drvlic_id_number_checker", "000000050", "passed"},  // remainder 10 written 0
      {"prt_drvlic_id_number_checker", "00000005:", "passed"},
      {"prt_drvlic_id_number_checker", "000000051", "failed"},
      {"prt_drvlic_id_number_checker", "1234567\xC3\xA9" "2", "failed"},  // nine cells, ten bytes
      {"prt_drvlic_id_number_checker", "12345678", kLength},
      // Croatia: ISO/IEC 7064 MOD 11,10.
      {"hrv_number_checker", "12345678903", "passed"},
      {"hrv_number_checker", "12345678900", "failed"},
      {"hrv_number_checker", "1234567890", kLength},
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

TEST(DeuDrivelicCheckCharMatches, NineCodesAndTheCheckCell) {
  const auto matches = [](const std::string& nine, const std::string& check, int length = 9) {
    std::vector<std::int32_t> codes(nine.begin(), nine.end());
    return DeuDrivelicCheckCharMatches(codes.data(), length, OcrString(check).cells.at(0));
  };
  EXPECT_TRUE(matches("B072RRE2I", "5"));
  EXPECT_FALSE(matches("B072RRE2I", "6"));
  EXPECT_FALSE(matches("B072RRE2I", "5", 8));
  // 1 x 9 + 1 x 1 = 10 is "X".
  EXPECT_TRUE(matches("100000001", "X"));
  EXPECT_FALSE(matches("100000001", "x"));
  EXPECT_FALSE(matches("100000001", "\xC3\x97"));
  // The check cell's best variant decides.
  std::vector<std::int32_t> codes = {'B', '0', '7', '2', 'R', 'R', 'E', '2', 'I'};
  qz::ocr::OcrCell cell = OcrString("4").cells.at(0);
  cell.variants.push_back({'5', 2.0f, 0.0f});
  EXPECT_TRUE(DeuDrivelicCheckCharMatches(codes.data(), 9, cell));
  cell.variants.clear();
  EXPECT_EQ(ErrorOf([&] { DeuDrivelicCheckCharMatches(codes.data(), 9, cell); }),
            "OcrCell::GetBestByConfidence: no variants");
}

// The checkers with further inputs: the fields by name, then the outcome.
struct FieldsCase {
  const char* key;
  std::map<std::string, std::string> inputs;
  const char* outcome;
};

std::string CheckFields(const std::string& key, const std::map<std::string, std::string>& inputs,
                        const std::map<std::string, std::string>& options = {}) {
  OcrFieldCollection fields = {{kResolution, Field("passed")}};
  for (const auto& [name, value] : inputs) fields.emplace(name, Field(value));
  Checker(key)->Postprocess(fields, options);
  return Outcome(fields);
}

constexpr char kAbsent[] = "undefined/not all comparison fields are presented";

TEST(NumberCheckers, WorkedCasesWithFurtherInputs) {
  const FieldsCase cases[] = {
      // Argentina: 148 mod 11 = 5, digit 6; the gender prefix.
      {"arg_tin_checker", {{"number", "20-12345678-6"}, {"gender", "M"}}, "passed"},
      {"arg_tin_checker", {{"number", "20-12345678-6"}, {"gender", "F"}}, "failed"},
      {"arg_tin_checker", {{"number", "20-12345678-6"}, {"gender", ""}}, "failed"},
      {"arg_tin_checker", {{"number", "24-12345678-6"}, {"gender", "M"}}, "failed"},
      {"arg_tin_checker", {{"number", "20123456786"}, {"gender", "M"}}, kLength},
      {"arg_tin_checker", {{"number", "20-1234567\xC3\xA9-6"}, {"gender", "M"}}, "failed"},
      {"arg_tin_checker", {{"number", "20-12345678-6"}}, kAbsent},
      // Emirates: 784, the birth year, Luhn.
      {"are_id_number_checker", {{"number", "784-1990-1234567-6"}, {"birth", "01.01.1990"}}, "passed"},
      {"are_id_number_checker", {{"number", "784 1990 1234567 6"}, {"birth", "01.01.1990"}}, "passed"},
      {"are_id_number_checker", {{"number", "784-1990-1234567-6"}, {"birth", "01.01.1991"}}, "failed"},
      {"are_id_number_checker", {{"number", "785-1990-1234567-6"}, {"birth", "01.01.1990"}}, "failed"},
      {"are_id_number_checker", {{"number", "784-1990-123456-6"}, {"birth", "01.01.1990"}}, kLength},
      {"are_id_number_checker", {{"number", "784-1990-1234567-6"}, {"birth", "1.1"}}, "failed"},
      // Armenia, born 15.03.1990.
      {"arm_id_number_checker", {{"number", "2503901234"}, {"birth", "15.03.1990"}}, "passed"},
      {"arm_id_number_checker", {{"number", "6503901234"}, {"birth", "15.03.1990"}}, "passed"},
      {"arm_id_number_checker", {{"number", "2523901234"}, {"birth", "15.03.1990"}}, "passed"},
      {"arm_id_number_checker", {{"number", "1503901234"}, {"birth", "15.03.1990"}}, "failed"},
      {"arm_id_number_checker", {{"number", "2513901234"}, {"birth", "15.03.1990"}}, "failed"},
      {"arm_id_number_checker", {{"number", "250390123"}, {"birth", "15.03.1990"}}, kLength},
      {"arm_id_number_checker", {{"number", "2503901234"}, {"birth", ""}}, "failed"},
      // Bahrain.
      {"bhr_id_number_checker", {{"number", "850612345"}, {"birth", "12.06.1985"}}, "passed"},
      {"bhr_id_number_checker", {{"number", "850612345"}, {"birth", "12.07.1985"}}, "failed"},
      {"bhr_psp_id_number_checker", {{"number", "850612345"}, {"birth", "12.06.1995"}}, "failed"},
      {"bhr_psp_id_number_checker", {{"number", "85061234"}, {"birth", "12.06.1985"}}, kLength},
      // China.
      {"chn_id_number_checker", {{"number", "110105200001011238"}, {"birth", "01.01.2000"}}, "passed"},
      {"chn_id_number_checker", {{"number", "110105200001011237"}, {"birth", "01.01.2000"}}, "failed"},
      {"chn_id_number_checker", {{"number", "110105200001011238"}, {"birth", "02.01.2000"}}, "failed"},
      {"chn_id_number_checker", {{"number", "11010520000101018X"}, {"birth", "01.01.2000"}}, "passed"},
      {"chn_id_number_checker", {{"number", "11010520000101018x"}, {"birth", "01.01.2000"}}, "failed"},
      {"chn_id_number_checker", {{"number", "11010520000101123"}, {"birth", "01.01.2000"}}, kLength},
      {"chn_id_number_checker", {{"number", "1101052000010112\xC3\xA9"}, {"birth", "01.01.2000"}}, "failed"},
      {"chn_id_number_checker", {{"number", "-10105200001011238"}, {"birth", "01.01.2000"}}, "failed"},
      {"chn_id_number_checker", {{"number", "110105200001011238"}, {"birth", "1.1"}}, "failed"},
      {"chn_id_number_checker", {{"number", "110105200001011238"}}, kAbsent},
      // Cameroon, Comoros, Australia: containment.
      {"cmr_id_number_checker", {{"number", "A123456789B"}, {"big", "XX123456789YYY"}}, "passed"},
      {"cmr_id_number_checker", {{"number", "A123456789B"}, {"big", "XX12345678YYYY"}}, "failed"},
      {"cmr_id_number_checker", {{"number", "A12345678B"}, {"big", "XX123456789YYY"}}, kLength},
      {"cmr_id_number_checker", {{"number", "A123456789B"}, {"big", "XX123456789YYYY"}}, kLength},
      {"com_number_checker", {{"number", "1234567"}, {"big", "AB1234567CDEFGHIJ"}}, "passed"},
      {"com_number_checker", {{"number", ""}, {"big", "AB1234567CDEFGHIJ"}}, "passed"},
      {"com_number_checker", {{"number", "1234567"}, {"big", "AB1234567CDEFGHI"}}, kLength},
      {"com_number_checker", {{"number", "1234567"}, {"big", "AB1234567CDEFGHI\xC3\xA9"}}, kLength},
      {"aus_num_number_checker", {{"number", "12345"}, {"big", "0012345678"}}, "passed"},
      {"aus_num_number_checker", {{"number", "12354"}, {"big", "0012345678"}}, "failed"},
      {"aus_num_number_checker", {{"number", ""}, {"big", "0012345678"}}, "passed"},
      {"aus_num_number_checker", {{"number", "12345"}}, kAbsent},
      // Cuba: the century digit.
      {"cub_number_checker", {{"number", "99010191234"}, {"birth", "01.01.1899"}}, "passed"},
      {"cub_number_checker", {{"number", "00010101234"}, {"birth", "01.01.1900"}}, "passed"},
      {"cub_number_checker", {{"number", "00010191234"}, {"birth", "01.01.1900"}}, "failed"},
      {"cub_number_checker", {{"number", "00010161234"}, {"birth", "01.01.2000"}}, "passed"},
      {"cub_number_checker", {{"number", "00010151234"}, {"birth", "01.01.2000"}}, "failed"},
      {"cub_number_checker", {{"number", "91234"}, {"birth", "ABCD"}}, "passed"},
      {"cub_number_checker", {{"number", "61234"}, {"birth", "2001"}}, "passed"},
      {"cub_number_checker", {{"number", "00010161234"}, {"birth", "01.01.200"}}, kLength},
      {"cub_number_checker", {{"number", "0001016123"}, {"birth", "01.01.2000"}}, kLength},
      // Djibouti, Algeria, Indonesia.
      {"dji_id_number_checker", {{"number", "ABCDEFG1990"}, {"birth", "01.01.1990"}}, "passed"},
      {"dji_id_number_checker", {{"number", "ABCDEFG1990"}, {"birth", "1990-01-1991"}}, "failed"},
      {"dji_id_number_checker", {{"number", "ABCDEFG199"}, {"birth", "01.01.1990"}}, kLength},
      {"dza_id_number_checker", {{"number", "009901234567890120"}, {"birth", "01.01.1990"}}, "passed"},
      {"dza_id_number_checker", {{"number", "009901234567890120"}, {"birth", "01.01.1991"}}, "failed"},
      {"dza_id_number_checker", {{"number", "009901234567890121"}, {"birth", "01.01.1990"}}, "failed"},
      {"dza_id_number_checker", {{"number", "009901234567890120"}, {"birth", ""}}, "failed"},
      {"dza_id_number_checker", {{"number", "00990123456789012"}, {"birth", "01.01.1990"}}, kLength},
      {"idn_drvlic_id_number_checker", {{"number", "900312345678"}, {"birth", "15.03.1990"}}, "passed"},
      {"idn_drvlic_id_number_checker", {{"number", "900412345678"}, {"birth", "15.03.1990"}}, "failed"},
      {"idn_drvlic_number_checker", {{"number", "ABCDE9003XXXXXXX"}, {"birth", "15.3.1990"}}, "failed"},
      {"idn_drvlic_number_checker", {{"number", "ABCDE9003XXXXXXX"}, {"birth", "15.03.1990"}}, "passed"},
      {"idn_drvlic_number_checker", {{"number", "ABCDE9003XXXXXX"}, {"birth", "15.03.1990"}}, kLength},
      // Jordan: digits only, the year and the gender digit.
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.1990"}, {"gender", "M"}}, "passed"},
      {"jor_id_number_checker", {{"number", "990-123 4567"}, {"birth", "01.01.1990"}, {"gender", "M"}}, "passed"},
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.1990"}, {"gender", "F"}}, "failed"},
      {"jor_id_number_checker", {{"number", "9902234567"}, {"birth", "01.01.1990"}, {"gender", "F"}}, "passed"},
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.1990"}, {"gender", "m"}}, "failed"},
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.199"}, {"gender", "M"}}, "failed"},
      {"jor_id_number_checker", {{"number", "99012345678"}, {"birth", "01.01.1990"}, {"gender", "M"}},
       "failed/unexpected number length"},
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.1990"}}, kAbsent},
      // Italy (check characters from python-stdnum).
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "passed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A41H501Y"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "F"}},
       "passed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A41H501Y"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "failed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "m"}},
       "failed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501V"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "failed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "rossi"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "failed"},
      {"ita_id_number_checker",  // "Y" a consonant and a vowel
       {{"number", "YLYRSS80A01H501Q"}, {"surname", "YAEL"}, {"names", "ROSSI"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "passed"},
      {"ita_id_number_checker",  // "Y" a consonant only
       {{"number", "YLARSS80A01H501T"}, {"surname", "YAEL"}, {"names", "ROSSI"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "passed"},
      {"ita_id_number_checker",  // substitution letters in the year and the day
       {{"number", "RSSMRA8LA0MH501X"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "passed"},
      {"ita_id_number_checker",  // "X" is skipped
       {{"number", "UXXRSS80A01H501V"}, {"surname", "XU"}, {"names", "ROSSI"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       "passed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}},
       kLength},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "1.1"},
        {"gender", "M"}},
       "failed"},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "ROSSI"}, {"birth", "01.01.1980"}, {"gender", "M"}}, kAbsent},
  };
  for (const FieldsCase& c : cases) {
    std::string inputs;
    for (const auto& [name, value] : c.inputs) inputs += name + "=" + value + " ";
    EXPECT_EQ(CheckFields(c.key, c.inputs), c.outcome) << c.key << " " << inputs;
  }
}

// The sums modulo 11: Korea and Thailand (11 - r) mod 10, Japan 11 - r with
// 0 for the remainders 0 and 1, Kuwait 11 - r unreduced with the birth date,
// Singapore's check letters.
TEST(NumberCheckers, ModuloElevenWorkedCases) {
  constexpr char kNotAccepted[] = "undefined/comparison fields are not accepted";
  const FieldsCase cases[] = {
      {"kor_id_number_checker", {{"number", "900101-1234568"}}, "passed"},
      {"kor_id_number_checker", {{"number", "900101-1234569"}}, "failed"},
      {"kor_id_number_checker", {{"number", "9001-011234568"}}, "passed"},   // a hyphen anywhere
      {"kor_id_number_checker", {{"number", "9001011234568Z"}}, "passed"},   // the 14th byte unread
      {"kor_id_number_checker", {{"number", "9001011234568"}}, kNotAccepted},  // the Part's reason
      {"kor_id_number_checker", {{"number", "90-0101-123456"}}, "failed"},   // two hyphens: no check byte
      {"kor_id_number_checker", {{"number", "9-0-0101-12345"}}, "failed"},   // three hyphens
      {"kor_id_number_checker", {{"number", "900101-123456\xC3\xA9"}}, kNotAccepted},
      {"kor_id_number_checker", {}, kAbsent},
      {"tha_id_number_checker", {{"number", "1234567890121"}}, "passed"},
      {"tha_id_number_checker", {{"number", "1234567890122"}}, "failed"},
      {"tha_id_number_checker", {{"number", "123456789012"}}, kLength},
      {"tha_id_number_checker", {{"number", "123456789012\xC3\xA9"}}, "failed"},
      {"jpn_id_number_checker", {{"number", "123456789018"}}, "passed"},
      {"jpn_id_number_checker", {{"number", "123456789019"}}, "failed"},
      {"jpn_id_number_checker", {{"number", "000000000000"}}, "passed"},  // remainder 0
      {"jpn_id_number_checker", {{"number", "200000000000"}}, "passed"},  // remainder 1
      {"jpn_id_number_checker", {{"number", "200000000001"}}, "failed"},
      {"jpn_id_number_checker", {{"number", "12345678901"}}, kLength},
      {"jpn_id_number_checker", {{"number", "1234567890\xC3\xA9"}}, "failed"},  // 11 cells, 12 bytes
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.1990"}}, "passed"},
      {"kwt_id_number_checker", {{"number", "290031512348"}, {"birth", "15.03.1990"}}, "failed"},
      {"kwt_id_number_checker", {{"number", "300031523458"}, {"birth", "15.03.2000"}}, "passed"},
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.2090"}}, "failed"},  // century
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.1890"}}, "failed"},
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "16.03.1990"}}, "failed"},  // day
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.04.1990"}}, "failed"},  // month
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.19"}}, "failed"},    // short
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", ""}}, "failed"},
      {"kwt_id_number_checker", {{"number", "29003151234"}, {"birth", "15.03.1990"}}, kLength},
      {"kwt_id_number_checker", {{"number", "290031512349"}}, kAbsent},
      {"kwt_passport_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.1990"}}, "passed"},
      {"kwt_passport_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.2090"}}, "failed"},
      // Singapore: S and T (the index shifted by 4 for T and G) read the
      // first table and, born after 1968, the year after the prefix.
      {"sgp_id_number_checker", {{"number", "S1234567D"}, {"birth", "01.01.1950"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "S7512345J"}, {"birth", "15.03.1975"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "T7512345G"}, {"birth", "15.03.1975"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "T7512345J"}, {"birth", "15.03.1975"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "S7512345J"}, {"birth", "15.03.1974"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "S6012345D"}, {"birth", "15.03.1960"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "S6012345D"}, {"birth", "15.03.1968"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "S6012345D"}, {"birth", "15.03.1969"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "T0312345B"}, {"birth", "15.03.2003"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "F1234567N"}, {"birth", "15.03.1990"}}, "passed"},
      {"sgp_id_number_checker", {{"number", "G1234567X"}, {"birth", ""}}, "passed"},
      {"sgp_id_number_checker", {{"number", "G1234567N"}, {"birth", "15.03.1990"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "s7512345J"}, {"birth", "15.03.1975"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "M1234567N"}, {"birth", "15.03.1990"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "S///////J"}, {"birth", "15.03.1950"}}, "failed"},  // index below 0
      {"sgp_id_number_checker", {{"number", "S7512345\xC3\xA9"}, {"birth", "15.03.1975"}}, "failed"},
      {"sgp_id_number_checker", {{"number", "S751234J"}, {"birth", "15.03.1975"}}, kLength},
      {"sgp_id_number_checker", {{"number", "S75123456J"}, {"birth", "15.03.1975"}}, kLength},
      {"sgp_id_number_checker", {{"number", "F1234567N"}}, kAbsent},
      {"sgp_psp_id_number_checker", {{"number", "T7512345G"}, {"birth", "15.03.1975"}}, "passed"},
      {"sgp_psp_id_number_checker", {{"number", "T7512345G"}, {"birth", "15.03.1976"}}, "failed"},
      // Mauritius: T = 320, r = 14, v = 3.
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", "AMIN"}, {"birth", "01.01.1990"}}, "passed"},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", "amin"}, {"birth", "01.01.1990"}}, "failed"},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", ""}, {"birth", "01.01.1990"}}, "failed"},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", "AMIN"}, {"birth", "01.02.1990"}}, "failed"},
      {"mus_number_checker", {{"number", "A0101901234564"}, {"surname", "AMIN"}, {"birth", "01.01.1990"}}, "failed"},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", "AMIN"}, {"birth", "01.01.1"}}, "failed"},
      {"mus_number_checker", {{"number", "A 0101901234563"}, {"surname", "AMIN"}, {"birth", "01.01.1990"}}, kLength},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"birth", "01.01.1990"}}, kAbsent},
  };
  for (const FieldsCase& c : cases) {
    std::string inputs;
    for (const auto& [name, value] : c.inputs) inputs += name + "=" + value + " ";
    EXPECT_EQ(CheckFields(c.key, c.inputs), c.outcome) << c.key << " " << inputs;
  }
}

// Separators dropped at fixed places (El Salvador, Uruguay) and the Luhn
// checkers of Senegal, Sweden and South Africa. A birth date shorter than
// DD.MM.YY is "failed", never an exception.
TEST(NumberCheckers, SeparatorAndLuhnBirthDateWorkedCases) {
  const FieldsCase cases[] = {
      {"slv_number_checker", {{"number", "12345678-4"}}, "passed"},
      {"slv_number_checker", {{"number", "12345678 4"}}, "passed"},  // the separator unexamined
      {"slv_number_checker", {{"number", "12345678-5"}}, "failed"},
      {"slv_number_checker", {{"number", "00000000-0"}}, "failed"},  // 10 - 0 matches no digit
      {"slv_number_checker", {{"number", "1234567-4"}}, kLength},
      {"slv_number_checker", {{"number", "1234567\xC3\xA9-4"}}, "failed"},
      {"slv_number_checker", {}, "undefined/no input fields"},
      {"ury_id_number_checker", {{"number", "1.234.567-2"}}, "passed"},
      {"ury_id_number_checker", {{"number", "1234567-2"}}, "passed"},
      {"ury_id_number_checker", {{"number", "01.234.567-2"}}, "passed"},
      {"ury_id_number_checker", {{"number", "1.234.567-1"}}, "failed"},
      {"ury_id_number_checker", {{"number", "0000000-0"}}, "passed"},
      {"ury_id_number_checker", {{"number", "0000000-:"}}, "passed"},
      {"ury_id_number_checker", {{"number", "12345672"}}, kLength},
      {"ury_id_number_checker", {{"number", "123456-7-2"}}, kLength},
      {"ury_id_number_checker", {{"number", "1.234.56\xC3\xA9-2"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", "15.03.1990"}}, "passed"},
      {"slv_nit_checker", {{"number", "0614-150390-001-2"}, {"birth", "15.03.1990"}}, "passed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-2"}, {"birth", "15.03.1990"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-001-8"}, {"birth", "15.03.1990"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", "16.03.1990"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", "15.03.1991"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", "15.03.1"}}, "failed"},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", ""}}, "failed"},
      {"slv_nit_checker", {{"number", "0614150390-101-8"}, {"birth", "15.03.1990"}}, kLength},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}}, kAbsent},
      {"sen_number_checker", {{"number", "123456782"}}, "passed"},
      {"sen_number_checker", {{"number", "123456783"}}, "failed"},
      {"sen_number_checker", {{"number", "12345678"}}, kLength},
      {"sen_number_checker", {{"number", "1234567820"}}, kLength},
      {"swe_number_checker", {{"number", "1234567890123456785"}}, "passed"},
      {"swe_number_checker", {{"number", "1234567890123456786"}}, "failed"},
      {"swe_number_checker", {{"number", "123456789012345678"}}, kLength},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}, {"gender", "M"}}, "passed"},
      {"zaf_id_number_checker", {{"number", "ID/9003155000081"}, {"birth", "15.03.1990"}, {"gender", "M"}}, "passed"},
      {"zaf_id_number_checker", {{"number", "ID/9003155000081"}, {"birth", "15.03.1990"}, {"gender", "F"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "9003154000082"}, {"birth", "15.03.1990"}, {"gender", "F"}}, "passed"},
      {"zaf_id_number_checker", {{"number", "9003154000082"}, {"birth", "15.03.1990"}, {"gender", "M"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}, {"gender", "m"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}, {"gender", "MALE"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "9003155000082"}, {"birth", "15.03.1990"}, {"gender", "M"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "16.03.1990"}, {"gender", "M"}}, "failed"},
      {"zaf_id_number_checker", {{"number", "A/B/9003155000081"}, {"birth", "15.03.1990"}, {"gender", "M"}}, kLength},
      {"zaf_id_number_checker", {{"number", "900315500008"}, {"birth", "15.03.1990"}, {"gender", "M"}}, kLength},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}}, kAbsent},
      {"zaf_number_checker", {{"number", "ID/9003155000081"}, {"birth", "15.03.1990"}}, "passed"},
      {"zaf_number_checker", {{"number", "9003155000081"}, {"birth", "15.04.1990"}}, "failed"},
      {"zaf_number_checker", {{"number", "0000000000000"}, {"birth", ""}}, "failed"},
  };
  for (const FieldsCase& c : cases) {
    std::string inputs;
    for (const auto& [name, value] : c.inputs) inputs += name + "=" + value + " ";
    EXPECT_EQ(CheckFields(c.key, c.inputs), c.outcome) << c.key << " " << inputs;
  }
  // A refused number is as good as none for the Salvadoran DUI.
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("12345678-4", false)}};
  Checker("slv_number_checker")->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "undefined/no input fields");
}

// The MRZ issuer against the document type: filled by cells, exceptions
// looked up before lower-casing, three bytes compared.
TEST(MRZIssuerChecker, IssuerAgainstTheDocumentType) {
  struct IssuerCase {
    std::string issuer;
    std::map<std::string, std::string> options;
    const char* outcome;
  };
  const std::map<std::string, std::string> rus = {{"__document_type__", "rus.passport.national"}};
  const std::map<std::string, std::string> deu = {{"__document_type__", "deu.id"}};
  const std::map<std::string, std::string> gbr = {{"__document_type__", "gbr.passport"}};
  const IssuerCase cases[] = {
      {"RUS", rus, "passed"},
      {"RUS", deu, "failed"},
      {"rus", rus, "passed"},          // lower-cased before the comparison
      {"D", deu, "passed"},            // D<< by the exception given as a string
      {"D", rus, "failed"},
      {"d", deu, "failed"},            // d<< has no entry and is not deu
      {"G", gbr, "failed"},            // the entry g<< is never used for G<<: keys compared as written
      {"GB", gbr, "passed"},           // the second prefix of the array
      {"GB", {{"__document_type__", "xxa.id"}}, "passed"},
      {"GB", rus, "failed"},
      {"UT", {{"__document_type__", "utopia"}}, "failed"},  // a prefix of four letters never matches
      {"RUS", {{"__document_type__", "ru"}}, "failed"},
      {"RUS", {{"__document_type__", ""}}, "failed"},
      {"RUSS", rus, "undefined/field lengths are not as expected"},
      {"", rus, "undefined/field lengths are not as expected"},
      {"RUS", {}, "undefined/no __document_type__ in options"},
      {"RUS", {{"currentDate", "01.01.2020"}}, "undefined/no __document_type__ in options"},
      {"\xC3\x89US", rus, "failed"},  // three cells, four bytes
  };
  const auto checker = Checker("mrz_issuer_checker");
  for (const IssuerCase& c : cases) {
    OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(c.issuer)}};
    checker->Postprocess(fields, c.options);
    EXPECT_EQ(Outcome(fields), c.outcome) << c.issuer;
  }
  // Without the issuer field, or with it refused, the frame's reasons.
  OcrFieldCollection fields = {{kResolution, Field("passed")}};
  checker->Postprocess(fields, rus);
  EXPECT_EQ(Outcome(fields), kAbsent);
  fields = {{kResolution, Field("passed")}, {"number", Field("RUS", false)}};
  checker->Postprocess(fields, rus);
  EXPECT_EQ(Outcome(fields), "undefined/comparison fields are not accepted");
  fields = {{kResolution, Field("failed")}, {"number", Field("RUSS")}};
  checker->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "undefined/DPI is too low");
}

// The Canadian signature areas by issue date and the holder's sixteenth
// birthday (the birthdays as Python's datetime gives them, see the rows).
TEST(CanPassportSignatureChecker, IssueDateAreasAndAge) {
  struct Row {
    const char* first;
    const char* second;  // null: the field is absent
    const char* issue;
    const char* birth;
    const char* current;  // null: no option
    const char* outcome;
  };
  const Row rows[] = {
      {"passed", "passed", "08.05.2015", "01.01.1980", nullptr, "passed"},
      {"passed", "passed", "09.05.2015", "01.01.1980", nullptr, "failed"},
      {"failed", "passed", "10.05.2015", "01.01.1980", nullptr, "passed"},
      {"failed", "passed", "01.01.2015", "01.01.1980", nullptr, "failed"},
      {"failed", "undefined", "10.05.2015", "01.01.1980", nullptr, "failed"},
      {"failed", nullptr, "01.06.2016", "15.03.2005", "01.01.2020", "passed"},
      {"failed", nullptr, "01.06.2016", "15.03.2005", "15.03.2021", kAbsent},
      {"failed", nullptr, "01.06.2016", "15.03.2005", "14.03.2021", "passed"},
      {"failed", nullptr, "01.06.2016", "15.03.2005", nullptr, "undefined/no current date"},
      {"passed", nullptr, "01.06.2016", "15.03.2005", nullptr, "failed"},
      {"failed", nullptr, "01.01.2014", "15.03.2005", "01.01.2020", "failed"},
      {"undefined", nullptr, "01.01.2014", "15.03.2005", "01.01.2020", "passed"},
      // 29 February: 2024 and 2000 are leap years, 1900 and 2017 are not
      // (datetime: date(2024, 2, 29), date(2000, 2, 29) exist; the others
      // reach sixteen on 1 March).
      {"failed", nullptr, "01.06.2016", "29.02.2008", "28.02.2024", "passed"},
      {"failed", nullptr, "01.06.2016", "29.02.2008", "29.02.2024", kAbsent},
      {"failed", nullptr, "01.06.2016", "29.02.1984", "29.02.2000", kAbsent},
      {"failed", nullptr, "01.06.2016", "29.02.1984", "28.02.2000", "passed"},
      {"failed", nullptr, "01.06.2016", "29.02.2004", "28.02.2021", kAbsent},  // sixteen on 29.02.2020
      {"failed", nullptr, "01.06.2016", "28.02.2001", "28.02.2017", kAbsent},
      {"failed", nullptr, "01.06.2016", "28.02.2001", "27.02.2017", "passed"},
      // A date that cannot be read never passes.
      {"failed", nullptr, "01.06.2016", "15.03.2005", "2020-01-01T00", "undefined/no current date"},
      {"failed", nullptr, "01.06.2016", "15.03.2005", "31.02.2020", "undefined/no current date"},
      {"failed", nullptr, "01.06.2016", "29.02.2001", "01.01.2020", "undefined/comparison fields are not accepted"},
      {"failed", nullptr, "1.6.2016", "15.03.2005", "01.01.2020", "undefined/comparison fields are not accepted"},
      {"failed", "passed", "01.06.2016", "", nullptr, "undefined/comparison fields are not accepted"},
  };
  for (const Row& row : rows) {
    std::map<std::string, std::string> inputs = {{"signature", row.first}, {"issue", row.issue}, {"birth", row.birth}};
    if (row.second != nullptr) inputs["signature2"] = row.second;
    std::map<std::string, std::string> options = {{"other", "x"}};
    if (row.current != nullptr) options["currentDate"] = row.current;
    EXPECT_EQ(CheckFields("can_passport_signature_checker", inputs, options), row.outcome)
        << row.first << " " << (row.second ? row.second : "-") << " " << row.issue << " " << row.birth << " "
        << (row.current ? row.current : "-");
  }
  // The first signature field must be present, the second need not; only
  // the dates must be accepted.
  EXPECT_EQ(CheckFields("can_passport_signature_checker", {{"issue", "01.06.2016"}, {"birth", "15.03.2005"}}), kAbsent);
  OcrFieldCollection fields = {{kResolution, Field("passed")},
                               {"signature", Field("failed", false)},
                               {"signature2", Field("passed", false)},
                               {"issue", Field("01.06.2016")},
                               {"birth", Field("15.03.2005")}};
  Checker("can_passport_signature_checker")->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "passed");
  fields.at("issue").is_accepted = false;
  Checker("can_passport_signature_checker")->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "undefined/comparison fields are not accepted");
}

// A two-byte character in place of one ASCII character of a valid number:
// the cells stay, the bytes grow by one. The checkers that measure cells
// judge the number (and fail it: the characters no longer agree), those that
// measure bytes find the length wrong.
TEST(NumberCheckers, AMultiByteCharacterShowsTheMeasure) {
  const std::set<std::string> by_bytes = {
      "aus_act_card_number_checker", "aus_act_lic_number_checker", "aus_nsw_card_number_checker",
      "aus_nsw_lic_number_checker",  "aus_nt_card_number_checker", "aus_nt_lic_number_checker",
      "aus_qld_card_number_checker", "aus_qld_lic_number_checker", "aus_sa_lic_number_checker",
      "aus_tas_lic_number_checker",  "aus_vic_lic_number_checker", "aus_wa_lic_number_checker",
      "cod_id_number_checker",       "gin_id_number_checker",      "hkg_id_number_checker",
      "ind_id_number_checker",       "chn_id_number_checker",      "cmr_id_number_checker",
      "are_id_number_checker",       "isr_id_number_checker",      "mus_id_number_checker",
      "mac_id_number_checker",       "moz_id_number_checker",      "nga_id_number_checker",
      "swz_id_number_checker",       "ken_id_number_checker",      "jpn_id_number_checker",
      "sen_number_checker",          "zaf_id_number_checker",      "zaf_number_checker",
      "mus_number_checker"};
  for (const auto& [key, inputs] : ValidNumberCheckerInputs()) {
    if (key == "can_passport_signature_checker") continue;  // no number
    OcrFieldCollection fields = {{kResolution, Field("passed")}};
    for (const auto& [name, value] : inputs) fields.emplace(name, Field(value));
    const auto checker = Checker(key);
    checker->Postprocess(fields, {{"currentDate", "01.01.2020"}, {"__document_type__", "rus.passport.national"}});
    EXPECT_EQ(Outcome(fields), "passed") << key;
    std::string number = inputs.at("number");
    number.replace(number.size() > 4 ? 3 : 0, 1, "\xC3\x89");  // "É"
    fields.at("number") = Field(number);
    checker->Postprocess(fields, {{"__document_type__", "rus.passport.national"}});
    // Byte ranges that still hold the longer number judge its characters;
    // the Brunei serial is read up to its first non-digit, as strtol reads
    // it ("1" here, inside the allowed range).
    const std::set<std::string> range_holds = {"aus_nsw_lic_number_checker", "aus_nt_card_number_checker",
                                               "aus_nt_lic_number_checker", "aus_tas_lic_number_checker",
                                               "aus_vic_lic_number_checker", "hkg_id_number_checker"};
    const std::string expected = range_holds.count(key) != 0          ? "failed"
                                 : by_bytes.count(key) != 0           ? kLength
                                 : key == "jor_id_number_checker"     ? "failed/unexpected number length"
                                 : key == "brn_psp_number_checker"    ? "passed"
                                 : key == "kor_id_number_checker"     ? "undefined/comparison fields are not accepted"
                                                                      : "failed";
    EXPECT_EQ(Outcome(fields), expected) << key << " " << number;
  }
}

// --- Odd values never escape -------------------------------------------------

TEST(NumberCheckers, OddValuesGiveAVerdictNotAnException) {
  std::vector<std::string> values = {"", "-", "-1", "-123456789012", "1.1", "\x01\x02", "abc", "\xC3\xA9",
                                     "\xF0\x9F\x98\x80", "((((((((((", " -000000000000", "M", "F"};
  for (std::size_t length = 0; length <= 18; ++length) {
    values.push_back(std::string(length, '9'));
    values.push_back(std::string(length, '/'));
    values.push_back("-" + std::string(length, '1'));
  }
  // Birth dates of every length from 0 to 10 bytes.
  std::vector<std::string> births = {"1.1", "\xC3\xA9\xC3\xA9.01.1990"};
  for (std::size_t length = 0; length <= 10; ++length) births.push_back(std::string("15.03.1990").substr(0, length));
  const std::vector<std::string> keys = NumberCheckerKeys();
  for (const std::string& key : keys) {
    const auto checker = Checker(key);
    for (const std::string& value : values) {
      for (const std::string& birth : births) {
        OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field(value)},
                                     {"birth", Field(birth)},        {"issue", Field(birth)},
                                     {"gender", Field(value)},       {"names", Field(value)},
                                     {"surname", Field(value)},      {"big", Field(value + value)},
                                     {"authority", Field(value)},    {"signature", Field(value)}};
        checker->Postprocess(fields, {{"currentDate", birth}});
        const std::string outcome = Outcome(fields);
        EXPECT_TRUE(outcome == "passed" || outcome == "failed" || outcome.rfind("undefined/", 0) == 0 ||
                    outcome == "failed/unexpected number length")
            << key << " " << value << " " << birth << ": " << outcome;
      }
    }
  }
  // A lone surrogate is "failed", in the number or in a further input; a
  // cell without variants is the one error of the OCR types that escapes.
  for (const char* key : {"esp_drvlic_number_checker", "chn_id_number_checker", "can_passport_signature_checker"}) {
    OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("12345678Z")},
                                 {"birth", Field("01.01.2000")}, {"issue", Field("01.01.2016")},
                                 {"signature", Field("failed")}};
    fields.at(key == std::string("can_passport_signature_checker") ? "signature" : "number")
        .value.cells[0].variants[0].value = 0xD800;
    Checker(key)->Postprocess(fields, {});
    EXPECT_EQ(Outcome(fields), "failed") << key;
  }
  OcrFieldCollection fields = {{kResolution, Field("passed")}, {"number", Field("12345678Z")}};
  fields.at("number").value.cells[3].variants.clear();
  EXPECT_THROW(Checker("esp_drvlic_number_checker")->Postprocess(fields, {}), std::out_of_range);
  EXPECT_EQ(fields.count("check"), 0u);
  // A lone surrogate in the resolution check is not the word "failed".
  fields = {{kResolution, Field("failed")}, {"number", Field("12345678Z")}};
  fields.at(kResolution).value.cells[0].variants[0].value = 0xDC00;
  Checker("esp_drvlic_number_checker")->Postprocess(fields, {});
  EXPECT_EQ(Outcome(fields), "passed");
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
