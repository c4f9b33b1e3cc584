#pragma once
// The document-number checkers: each tests the recognised number of one
// country's identity card, passport, residence permit or driving licence for
// its format and check digits, and writes "passed", "failed" or "undefined"
// (with the attribute "reason") into a check field. All are configured alike:
//
//   "number_field_name"  string, required: the field that holds the number
//   "check_name"         string, required: the check field that gets the verdict
//
// read in this order (MaybeChild and AsString: absent, null or not a string
// is "node not a string" with the member's path) and kept as written (no
// trimming; empty names are accepted). Other members are ignored.

#include <string>

#include "common/json_node.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct DocumentNumberCheckSettings {
  std::string number_field_name;
  std::string check_name;
};

DocumentNumberCheckSettings ReadDocumentNumberCheckSettings(const qz::yajl::Node& settings);

// Every class, named after its key.
#define TOLVEX_DOCUMENT_NUMBER_CHECKERS(X) \
  X(AusActCardNumberCheckerPostprocessor, "aus_act_card_number_checker")    \
  X(AusActLicNumberCheckerPostprocessor, "aus_act_lic_number_checker")      \
  X(AusNswCardNumberCheckerPostprocessor, "aus_nsw_card_number_checker")    \
  X(AusNswLicNumberCheckerPostprocessor, "aus_nsw_lic_number_checker")      \
  X(AusNtCardNumberCheckerPostprocessor, "aus_nt_card_number_checker")      \
  X(AusNtLicNumberCheckerPostprocessor, "aus_nt_lic_number_checker")        \
  X(AusQldCardNumberCheckerPostprocessor, "aus_qld_card_number_checker")    \
  X(AusQldLicNumberCheckerPostprocessor, "aus_qld_lic_number_checker")      \
  X(AusSaLicNumberCheckerPostprocessor, "aus_sa_lic_number_checker")        \
  X(AusTasLicNumberCheckerPostprocessor, "aus_tas_lic_number_checker")      \
  X(AusVicLicNumberCheckerPostprocessor, "aus_vic_lic_number_checker")      \
  X(AusWaLicNumberCheckerPostprocessor, "aus_wa_lic_number_checker")        \
  X(BelDrvlicNumberCheckerPostprocessor, "bel_drvlic_number_checker")       \
  X(BelNumberCheckerPostprocessor, "bel_number_checker")                    \
  X(BelRpNumberCheckerPostprocessor, "bel_rp_number_checker")               \
  X(BraNumberCheckerPostprocessor, "bra_number_checker")                    \
  X(BrnIdNumberCheckerPostprocessor, "brn_id_number_checker")               \
  X(BrnPspNumberCheckerPostprocessor, "brn_psp_number_checker")             \
  X(CodIdNumberCheckerPostprocessor, "cod_id_number_checker")               \
  X(CzeIdNumberCheckerPostprocessor, "cze_id_number_checker")               \
  X(DeuDrivelicNumberCheckerPostprocessor, "deu_drivelic_number_checker")   \
  X(DomNumberCheckerPostprocessor, "dom_number_checker")                    \
  X(EcuIdNumberCheckerPostprocessor, "ecu_id_number_checker")               \
  X(EspDrvlicNumberCheckerPostprocessor, "esp_drvlic_number_checker")       \
  X(GinIdNumberCheckerPostprocessor, "gin_id_number_checker")               \
  X(GrcDrvlicIdNumberCheckerPostprocessor, "grc_drvlic_id_number_checker")  \
  X(GtmNumberCheckerPostprocessor, "gtm_number_checker")                    \
  X(HkgIdNumberCheckerPostprocessor, "hkg_id_number_checker")               \
  X(HrvNumberCheckerPostprocessor, "hrv_number_checker")                    \
  X(IndIdNumberCheckerPostprocessor, "ind_id_number_checker")               \
  X(IsrIdNumberCheckerPostprocessor, "isr_id_number_checker")               \
  X(JpnIdNumberCheckerPostprocessor, "jpn_id_number_checker")               \
  X(KenIdNumberCheckerPostprocessor, "ken_id_number_checker")               \
  X(KorIdNumberCheckerPostprocessor, "kor_id_number_checker")               \
  X(MacIdNumberCheckerPostprocessor, "mac_id_number_checker")               \
  X(MarNumberCheckerPostprocessor, "mar_number_checker")                    \
  X(MozIdNumberCheckerPostprocessor, "moz_id_number_checker")               \
  X(MusIdNumberCheckerPostprocessor, "mus_id_number_checker")               \
  X(NgaIdNumberCheckerPostprocessor, "nga_id_number_checker")               \
  X(NldIdNumberCheckerPostprocessor, "nld_id_number_checker")               \
  X(PolIdNumberCheckerPostprocessor, "pol_id_number_checker")               \
  X(PolPassportNumberCheckerPostprocessor, "pol_passport_number_checker")   \
  X(PrtDrvlicIdNumberCheckerPostprocessor, "prt_drvlic_id_number_checker")  \
  X(PrtIdNumberCheckerPostprocessor, "prt_id_number_checker")               \
  X(PrtIdTinCheckerPostprocessor, "prt_id_tin_checker")                     \
  X(PseIdNumberCheckerPostprocessor, "pse_id_number_checker")               \
  X(SenNumberCheckerPostprocessor, "sen_number_checker")                    \
  X(SlvNumberCheckerPostprocessor, "slv_number_checker")                    \
  X(SweNumberCheckerPostprocessor, "swe_number_checker")                    \
  X(SwzIdNumberCheckerPostprocessor, "swz_id_number_checker")               \
  X(ThaIdNumberCheckerPostprocessor, "tha_id_number_checker")               \
  X(TurIdNumberCheckerPostprocessor, "tur_id_number_checker")               \
  X(UryIdNumberCheckerPostprocessor, "ury_id_number_checker")

#define TOLVEX_DECLARE_DOCUMENT_NUMBER_CHECKER(Class, key) \
  TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, DocumentNumberCheckSettings)
TOLVEX_DOCUMENT_NUMBER_CHECKERS(TOLVEX_DECLARE_DOCUMENT_NUMBER_CHECKER)
#undef TOLVEX_DECLARE_DOCUMENT_NUMBER_CHECKER

}  // namespace tolvex_internal
