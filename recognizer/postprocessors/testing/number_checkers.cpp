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
      "hkg_id_number_checker",       "ind_id_number_checker",        "isr_id_number_checker",
      "ken_id_number_checker",       "mac_id_number_checker",        "mar_number_checker",
      "moz_id_number_checker",       "mus_id_number_checker",        "nga_id_number_checker",
      "nld_id_number_checker",       "pol_id_number_checker",        "pol_passport_number_checker",
      "pse_id_number_checker",       "swz_id_number_checker",        "tur_id_number_checker",
      "kor_id_number_checker",       "tha_id_number_checker",        "jpn_id_number_checker",
      "sen_number_checker",          "swe_number_checker",           "slv_number_checker",
      "ury_id_number_checker",       "prt_id_number_checker",        "prt_id_tin_checker",
      "prt_drvlic_id_number_checker", "hrv_number_checker",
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
      "kwt_id_number_checker",       "kwt_passport_id_number_checker", "slv_nit_checker",
      "zaf_id_number_checker",       "zaf_number_checker",        "sgp_id_number_checker",
      "sgp_psp_id_number_checker",   "mrz_issuer_checker",        "mus_number_checker",
  };
  return keys;
}

std::vector<std::string> NumberCheckerKeys() {
  std::vector<std::string> keys = SingleInputNumberCheckerKeys();
  keys.insert(keys.end(), FurtherInputNumberCheckerKeys().begin(), FurtherInputNumberCheckerKeys().end());
  return keys;
}

const std::map<std::string, std::map<std::string, std::string>>& ValidNumberCheckerInputs() {
  using Inputs = std::map<std::string, std::string>;
  static const std::map<std::string, Inputs> inputs = {
      {"aus_act_card_number_checker", {{"number", "QZ12345678"}}},
      {"aus_act_lic_number_checker", {{"number", "1234567890"}}},
      {"aus_nsw_card_number_checker", {{"number", "2012345678"}}},
      {"aus_nsw_lic_number_checker", {{"number", "AB12345"}}},
      {"aus_nt_card_number_checker", {{"number", "1234567"}}},
      {"aus_nt_lic_number_checker", {{"number", "1234567"}}},
      {"aus_qld_card_number_checker", {{"number", "QZ12345678"}}},
      {"aus_qld_lic_number_checker", {{"number", "123456789"}}},
      {"aus_sa_lic_number_checker", {{"number", "AB12C3"}}},
      {"aus_tas_lic_number_checker", {{"number", "A12345"}}},
      {"aus_vic_lic_number_checker", {{"number", "12345678"}}},
      {"aus_wa_lic_number_checker", {{"number", "1234567"}}},
      {"bel_drvlic_number_checker", {{"number", "1234567894"}}},
      {"bel_number_checker", {{"number", "123-4567890-02"}}},
      {"bel_rp_number_checker", {{"number", "B123456748"}}},
      {"bra_number_checker", {{"number", "987.654.321-00"}}},
      {"brn_id_number_checker", {{"number", "00-012345"}}},
      {"brn_psp_number_checker", {{"number", "00123456"}}},
      {"cod_id_number_checker", {{"number", "1234567897"}}},
      {"cze_id_number_checker", {{"number", "780123/3540"}}},
      {"deu_drivelic_number_checker", {{"number", "B072RRE2I55"}}},
      {"dom_number_checker", {{"number", "001-0000001-7"}}},
      {"ecu_id_number_checker", {{"number", "1710034065"}}},
      {"esp_drvlic_number_checker", {{"number", "X1234567L"}}},
      {"gin_id_number_checker", {{"number", "12345678901237"}}},
      {"grc_drvlic_id_number_checker", {{"number", "094259216"}}},
      {"gtm_number_checker", {{"number", "0000000270000"}}},
      {"hkg_id_number_checker", {{"number", "G123456(A)"}}},
      {"ind_id_number_checker", {{"number", "234567890124"}}},
      {"isr_id_number_checker", {{"number", "12345678-2"}}},
      {"ken_id_number_checker", {{"number", "1234567890123452"}}},
      {"mac_id_number_checker", {{"number", "1234567(4)"}}},
      {"mar_number_checker", {{"number", "1234567812345670"}}},
      {"moz_id_number_checker", {{"number", "110100123451A"}}},
      {"mus_id_number_checker", {{"number", "123456782"}}},
      {"nga_id_number_checker", {{"number", "1234567890123452"}}},
      {"nld_id_number_checker", {{"number", "123456782"}}},
      {"pol_id_number_checker", {{"number", "ABA300000"}}},
      {"pol_passport_number_checker", {{"number", "AB0634567"}}},
      {"pse_id_number_checker", {{"number", "123456782"}}},
      {"swz_id_number_checker", {{"number", "1234567890128"}}},
      {"tur_id_number_checker", {{"number", "12345678950"}}},
      {"kor_id_number_checker", {{"number", "900101-1234568"}}},
      {"tha_id_number_checker", {{"number", "1234567890121"}}},
      {"jpn_id_number_checker", {{"number", "123456789018"}}},
      {"sen_number_checker", {{"number", "123456782"}}},
      {"swe_number_checker", {{"number", "1234567890123456785"}}},
      {"slv_number_checker", {{"number", "12345678-4"}}},
      {"ury_id_number_checker", {{"number", "1.234.567-2"}}},
      {"slv_nit_checker", {{"number", "0614-150390-101-8"}, {"birth", "15.03.1990"}}},
      {"zaf_id_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}, {"gender", "M"}}},
      {"zaf_number_checker", {{"number", "9003155000081"}, {"birth", "15.03.1990"}}},
      {"sgp_id_number_checker", {{"number", "S7512345J"}, {"birth", "15.03.1975"}}},
      {"sgp_psp_id_number_checker", {{"number", "S7512345J"}, {"birth", "15.03.1975"}}},
      {"mrz_issuer_checker", {{"number", "RUS"}}},
      {"mus_number_checker", {{"number", "A0101901234563"}, {"surname", "AMIN"}, {"birth", "01.01.1990"}}},
      {"prt_id_number_checker", {{"number", "123456789ZZ1"}}},
      {"prt_id_tin_checker", {{"number", "123456789"}}},
      {"prt_drvlic_id_number_checker", {{"number", "123456782"}}},
      {"hrv_number_checker", {{"number", "12345678903"}}},
      {"kwt_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.1990"}}},
      {"kwt_passport_id_number_checker", {{"number", "290031512349"}, {"birth", "15.03.1990"}}},
      {"gbr_drivelic_number_checker",
       {{"number", "MORGA753116SM9IJ35"}, {"surname", "MORGAN"}, {"authority", "DVLA"}, {"birth", "11.03.1976"},
        {"names", "MR SARAH MEREDITH"}}},
      {"arg_tin_checker", {{"number", "20-12345678-6"}, {"gender", "M"}}},
      {"are_id_number_checker", {{"number", "784-1990-1234567-6"}, {"birth", "01.01.1990"}}},
      {"arm_id_number_checker", {{"number", "2503901234"}, {"birth", "15.03.1990"}}},
      {"aus_num_number_checker", {{"number", "12345"}, {"big", "0012345678"}}},
      {"bhr_id_number_checker", {{"number", "850612345"}, {"birth", "12.06.1985"}}},
      {"bhr_psp_id_number_checker", {{"number", "850612345"}, {"birth", "12.06.1985"}}},
      {"can_passport_signature_checker",
       {{"signature", "failed"}, {"issue", "01.06.2016"}, {"birth", "15.03.2005"}}},
      {"chn_id_number_checker", {{"number", "110105200001011238"}, {"birth", "01.01.2000"}}},
      {"cmr_id_number_checker", {{"number", "A123456789B"}, {"big", "XX123456789YYY"}}},
      {"com_number_checker", {{"number", "1234567"}, {"big", "AB1234567CDEFGHIJ"}}},
      {"cub_number_checker", {{"number", "00010161234"}, {"birth", "01.01.2000"}}},
      {"dji_id_number_checker", {{"number", "ABCDEFG1990"}, {"birth", "01.01.1990"}}},
      {"dza_id_number_checker", {{"number", "009901234567890120"}, {"birth", "01.01.1990"}}},
      {"idn_drvlic_id_number_checker", {{"number", "900312345678"}, {"birth", "15.03.1990"}}},
      {"idn_drvlic_number_checker", {{"number", "ABCDE9003XXXXXXX"}, {"birth", "15.03.1990"}}},
      {"ita_id_number_checker",
       {{"number", "RSSMRA80A01H501U"}, {"surname", "ROSSI"}, {"names", "MARIO"}, {"birth", "01.01.1980"},
        {"gender", "M"}}},
      {"jor_id_number_checker", {{"number", "9901234567"}, {"birth", "01.01.1990"}, {"gender", "M"}}},
  };
  return inputs;
}

std::string NumberCheckerSettings(const std::string& check_name) {
  return R"({"number_field_name": "number", "last_name_field_name": "surname", "authority_field_name": "authority",
             "birth_date_field_name": "birth", "name_field_name": "names", "gender_field_name": "gender",
             "big_number_field_name": "big", "sn_field_name": "number", "sdk_field_name": "big",
             "check_signature_presence": "signature", "check_signature2_presence": "signature2",
             "birth_date": "birth", "issue_date": "issue", "mrz_issuer_field_name": "number",
             "surname_field_name": "surname",
             "exceptions": {"D<<": "DEU", "GB<": ["XXA", "GBR"], "g<<": "GBR", "UT<": "UTOPIA"},
             "check_name": ")" +
         check_name + R"(", "honorifics": ["MR", "DR"]})";
}

std::unique_ptr<qz::ocr::Postprocessor> MakeNumberChecker(const std::string& key, const std::string& check_name) {
  const qz::yajl::Document document(R"({"mclass": "Postprocessor", "type": ")" + key + R"(", "settings": )" +
                                        NumberCheckerSettings(check_name) + "}",
                                    "config");
  return qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
}

}  // namespace tolvex_internal::testing
