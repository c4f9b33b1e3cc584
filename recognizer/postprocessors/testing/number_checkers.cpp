#include "recognizer/postprocessors/testing/number_checkers.h"

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace tolvex_internal::testing {

const std::vector<std::string>& SingleInputNumberCheckerKeys() {
  static const std::vector<std::string> keys = {
      "aus_act_card_number_checker", "aus_act_lic_number_checker",   "aus_nsw_card_number_checker",
      "aus_nsw_lic_number_checker",  "aus_nt_card_number_checker",   "aus_nt_lic_number_checker",
      "aus_qld_card_number_checker", "aus_qld_lic_number_checker",   "aus_sa_lic_number_checker",
      "aus_tas_lic_number_checker",  "aus_vic_lic_number_checker",   "aus_wa_lic_number_checker",
      "bel_drvlic_number_checker",   "bel_number_checker",           "bel_rp_number_checker",
      "bra_number_checker",          "brn_id_number_checker",        "brn_psp_number_checker",
      "cod_id_number_checker",       "cze_id_number_checker",        "deu_drivelic_number_checker",
      "dom_number_checker",          "ecu_id_number_checker",        "esp_drvlic_number_checker",
      "gin_id_number_checker",       "grc_drvlic_id_number_checker", "gtm_number_checker",
      "hkg_id_number_checker",       "ind_id_number_checker",
  };
  return keys;
}

const std::vector<std::string>& FurtherInputNumberCheckerKeys() {
  static const std::vector<std::string> keys = {
      "gbr_drivelic_number_checker", "arg_tin_checker",           "are_id_number_checker",
      "arm_id_number_checker",       "aus_num_number_checker",    "bhr_id_number_checker",
      "bhr_psp_id_number_checker",   "can_passport_signature_checker", "chn_id_number_checker",
      "cmr_id_number_checker",       "com_number_checker",        "cub_number_checker",
      "dji_id_number_checker",       "dza_id_number_checker",     "idn_drvlic_id_number_checker",
      "idn_drvlic_number_checker",   "ita_id_number_checker",     "jor_id_number_checker",
  };
  return keys;
}

std::vector<std::string> NumberCheckerKeys() {
  std::vector<std::string> keys = SingleInputNumberCheckerKeys();
  keys.insert(keys.end(), FurtherInputNumberCheckerKeys().begin(), FurtherInputNumberCheckerKeys().end());
  return keys;
}

std::string NumberCheckerSettings(const std::string& check_name) {
  return R"({"number_field_name": "number", "last_name_field_name": "surname", "authority_field_name": "authority",
             "birth_date_field_name": "birth", "name_field_name": "names", "gender_field_name": "gender",
             "big_number_field_name": "big", "sn_field_name": "number", "sdk_field_name": "big",
             "check_signature_presence": "signature", "check_signature2_presence": "signature2",
             "birth_date": "birth", "issue_date": "issue", "check_name": ")" +
         check_name + R"(", "honorifics": ["MR", "DR"]})";
}

std::unique_ptr<qz::ocr::Postprocessor> MakeNumberChecker(const std::string& key, const std::string& check_name) {
  const qz::yajl::Document document(R"({"mclass": "Postprocessor", "type": ")" + key + R"(", "settings": )" +
                                        NumberCheckerSettings(check_name) + "}",
                                    "config");
  return qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
}

}  // namespace tolvex_internal::testing
