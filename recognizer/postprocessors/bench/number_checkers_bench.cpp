// Every document-number checker on a valid number in a 12-field collection
// (the resolution check, the checker's inputs and filler fields), single
// threaded, in verdicts per second. The same collection is judged again and
// again: each run replaces the check field, as a frame's postprocessing does.
// No packaged library checks these numbers, so the figures stand alone.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/testing/number_checkers.h"

namespace {

using Inputs = std::map<std::string, std::string>;

const std::map<std::string, Inputs>& ValidInputs() {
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

void Verdicts(benchmark::State& state, const std::string& key) {
  qz::id::RegisterEngineComponents();
  const auto checker = tolvex_internal::testing::MakeNumberChecker(key);
  qz::ocr::OcrFieldCollection fields;
  const auto field = [](const std::string& text) {
    return qz::ocr::OcrField(qz::ocr::OcrString(text), qz::ocr::ConfidenceInfo());
  };
  fields["check_1000000010001"] = field("passed");
  for (const auto& [name, value] : ValidInputs().at(key)) fields[name] = field(value);
  for (int i = 0; fields.size() < 12; ++i) fields["filler_" + std::to_string(i)] = field("FILLER TEXT");
  const std::map<std::string, std::string> options = {{"currentDate", "01.01.2020"}};
  checker->Postprocess(fields, options);
  if (qz::ocr::OcrString::GetBestString(fields.at("check").value) != "passed") {
    state.SkipWithError(("not passed: " + key).c_str());
    return;
  }
  for (auto _ : state) {
    checker->Postprocess(fields, options);
    benchmark::DoNotOptimize(fields);
  }
  state.SetItemsProcessed(state.iterations());
}

const bool kRegistered = [] {
  for (const auto& [key, inputs] : ValidInputs()) {
    benchmark::RegisterBenchmark(("NumberChecker/" + key).c_str(), Verdicts, key);
  }
  return true;
}();

}  // namespace
