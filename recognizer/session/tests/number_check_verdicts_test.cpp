// The verdicts of the document-number checkers as the recognizer reports
// them: every check field they write, on every path (each reason, "passed"
// and "failed"), passes the forensic-field validation against a check
// attribute file that registers the check field and the checkers' reasons.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/session/forensic_validation.h"

namespace tolvex_internal::testing {
namespace {

constexpr char kCheck[] = "check_1000000049001";

// The check attribute file: the check field and the reasons it may carry.
constexpr char kCheckAttributes[] = R"({"check_1000000049001": {"reason": [
    "DPI is too low", "not all comparison fields are presented", "comparison fields are not accepted",
    "unexpected number length", "no current date"]}})";

qz::id::ForensicCheckTable Registry() {
  const qz::yajl::Document document(kCheckAttributes, "check_attributes");
  const qz::yajl::Node root(document);
  qz::id::ForensicCheckTable table;
  std::vector<std::string> fields, attributes;
  root.GetKeys(fields);
  for (const std::string& field : fields) {
    root.Child(field).GetKeys(attributes);
    for (const std::string& attribute : attributes) root.Child(field).Child(attribute).ToVector(table[field][attribute]);
  }
  return table;
}

const char* const kKeys[] = {
    "aus_act_card_number_checker", "aus_act_lic_number_checker", "aus_nsw_card_number_checker",
    "aus_nsw_lic_number_checker", "aus_nt_card_number_checker", "aus_nt_lic_number_checker",
    "aus_qld_card_number_checker", "aus_qld_lic_number_checker", "aus_sa_lic_number_checker",
    "aus_tas_lic_number_checker", "aus_vic_lic_number_checker", "aus_wa_lic_number_checker",
    "bel_drvlic_number_checker", "bel_number_checker", "bel_rp_number_checker", "bra_number_checker",
    "brn_id_number_checker", "brn_psp_number_checker", "cod_id_number_checker", "cze_id_number_checker",
    "deu_drivelic_number_checker", "dom_number_checker", "ecu_id_number_checker", "esp_drvlic_number_checker",
    "gin_id_number_checker", "grc_drvlic_id_number_checker", "gtm_number_checker", "hkg_id_number_checker",
    "ind_id_number_checker", "gbr_drivelic_number_checker", "arg_tin_checker", "are_id_number_checker",
    "arm_id_number_checker", "aus_num_number_checker", "bhr_id_number_checker", "bhr_psp_id_number_checker",
    "can_passport_signature_checker", "chn_id_number_checker", "cmr_id_number_checker", "com_number_checker",
    "cub_number_checker", "dji_id_number_checker", "dza_id_number_checker", "idn_drvlic_id_number_checker",
    "idn_drvlic_number_checker", "ita_id_number_checker", "jor_id_number_checker",
};

std::unique_ptr<qz::ocr::Postprocessor> Checker(const std::string& key) {
  qz::id::RegisterEngineComponents();
  const std::string config =
      R"({"mclass": "Postprocessor", "type": ")" + key + R"(", "settings": {"number_field_name": "number",
          "last_name_field_name": "surname", "authority_field_name": "authority", "birth_date_field_name": "birth",
          "name_field_name": "names", "gender_field_name": "gender", "big_number_field_name": "big",
          "sn_field_name": "number", "sdk_field_name": "big", "check_signature_presence": "signature",
          "check_signature2_presence": "signature2", "birth_date": "birth", "issue_date": "issue",
          "check_name": ")" + kCheck + R"(", "honorifics": ["MR"]}})";
  const qz::yajl::Document document(config, "config");
  return qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
}

qz::ocr::OcrField Field(const std::string& text, bool accepted = true) {
  return qz::ocr::OcrField(qz::ocr::OcrString(text), qz::ocr::ConfidenceInfo(), accepted, false);
}

TEST(NumberCheckVerdicts, PassTheForensicFieldValidation) {
  const qz::id::ForensicCheckTable registry = Registry();
  std::map<std::string, int> seen;  // verdict/reason -> count
  for (const char* key : kKeys) {
    const auto checker = Checker(key);
    const std::vector<std::string> numbers = {"", "1", "1234567890", "12345678Z", "20-12345678-6", "B072RRE2I55",
                                              "110105200001011238", "RSSMRA80A01H501U", "00-012345", "1234567897"};
    // The resolution check failed, an input missing, an input not
    // accepted, then numbers of every kind with and without the option.
    std::vector<qz::ocr::OcrFieldCollection> collections;
    collections.push_back({{"check_1000000010001", Field("failed")}});
    collections.push_back({{"check_1000000010001", Field("passed")}});
    for (const bool accepted : {false, true}) {
      for (const std::string& number : numbers) {
        collections.push_back({{"check_1000000010001", Field("passed")},
                               {"number", Field(number, accepted)},
                               {"birth", Field("01.01.2000", accepted)},
                               {"issue", Field("01.06.2016", accepted)},
                               {"gender", Field("M")},
                               {"names", Field("MARIO")},
                               {"surname", Field("ROSSI")},
                               {"authority", Field("DVLA")},
                               {"big", Field("XX123456789YYY")},
                               {"signature", Field("failed")}});
      }
    }
    for (auto& fields : collections) {
      for (const bool with_date : {false, true}) {
        auto run = fields;
        checker->Postprocess(run, with_date ? std::map<std::string, std::string>{{"currentDate", "01.01.2020"}}
                                            : std::map<std::string, std::string>{});
        const qz::ocr::OcrField& check = run.at(kCheck);
        const std::string verdict = qz::ocr::OcrString::GetBestString(check.value);
        const std::map<std::string, ForensicCheckField> reported = {
            {kCheck, ForensicCheckField(kCheck, verdict, check.is_accepted, check.is_terminal, check.attributes,
                                        check.confidence.GetCumulativeConfidence())}};
        EXPECT_NO_THROW(ValidateForensicFields(reported, {}, registry)) << key << " " << verdict;
        const auto reason = check.attributes.find("reason");
        ++seen[verdict + (reason == check.attributes.end() ? "" : "/" + reason->second)];
      }
    }
  }
  // Every verdict and reason occurred.
  for (const char* outcome :
       {"passed", "failed", "undefined/DPI is too low", "undefined/not all comparison fields are presented",
        "undefined/comparison fields are not accepted", "undefined/unexpected number length",
        "undefined/no current date", "failed/unexpected number length"}) {
    EXPECT_GT(seen[outcome], 0) << outcome;
  }
}

}  // namespace
}  // namespace tolvex_internal::testing
