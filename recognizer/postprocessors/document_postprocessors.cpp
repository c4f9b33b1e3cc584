#include "recognizer/postprocessors/document_postprocessors.h"

#include "arch/component_registry.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/field_comparison_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/passport_ir_checks.h"
#include "recognizer/postprocessors/cleaners/normalize_postprocessor.h"
#include "recognizer/postprocessors/cleaners/text_cleaners.h"
#include "recognizer/postprocessors/dates/jpn_date_postprocessor.h"
#include "recognizer/postprocessors/selectors/field_selectors.h"
#include "recognizer/postprocessors/unconfigured/unconfigured_postprocessors.h"

namespace tolvex_internal {

namespace {

using qz::arch::Registration;

template <typename Class>
int Register(const std::string& key) {
  return qz::arch::RegisterImpl<qz::ocr::Postprocessor, Class>(key);
}

// A key whose class comes with a later part of the engine.
constexpr int (*kWaiting)(const std::string&) = nullptr;

// Every document postprocessor key, grouped by the family that runs it. A
// class that lands takes its key's place here (its registration replaces
// kWaiting); the order is the order of registration.
const std::vector<Registration>& KeyTable() {
  static const std::vector<Registration> table = {
      // Field-structure and generic string postprocessors.
      {"alphabet_dependent_postprocessor", kWaiting},
      {"alternatives_remover_postprocessor", kWaiting},
      {"amount_words_choosing_postprocessor", kWaiting},
      {"checksum_verification_postprocessor", kWaiting},
      {"formatted_substring_finder_postprocessor", kWaiting},
      {"garbage_strings_remover_postprocessor", kWaiting},
      {"letters_and_digits_splitter_postprocessor", kWaiting},
      {"numerical_postprocessor", kWaiting},
      {"string_by_char_replacer", kWaiting},
      {"surname_name_splitter_postprocessor", kWaiting},

      // Generic cleaners, selectors and choosers.
      {"address", kWaiting},
      {"card_number_checker", &Register<CardNumberCheckerPostprocessor>},
      {"card_number_kyc_extractor", &Register<CardNumberKycExtractorPostprocessor>},
      {"checkbox", &Register<CheckboxPostprocessor>},
      {"field_alternatives_selector", &Register<FieldAlternativesSelectorPostprocessor>},
      {"field_selector", &Register<FieldSelectorPostprocessor>},
      {"garbage_remover", &Register<GarbageRemover>},
      {"leave_substrings", &Register<LeaveSubstrings>},
      {"length_check_purifier", kWaiting},
      {"length_checker", kWaiting},
      {"LI_chooser", &Register<LIChooserPostprocessor>},
      {"main_part_trigram", kWaiting},
      {"normalizer", &Register<NormalizePostprocessor>},
      {"O0_chooser", kWaiting},
      {"substrings_merger", kWaiting},
      {"symbols_near_digits_replacer", &Register<SymbolsNearDigitsReplacer>},
      {"trigram_scoring_selector", kWaiting},

      // Country and document formatters, splitters and field postprocessors.
      {"aus_drvlic_category_splitter", kWaiting},
      {"aut_passport_height", kWaiting},
      {"bgr_municipality_and_city_splitter", &Register<BgrMunicipalityAndCitySplitter>},
      {"can_drvlic_name_address", kWaiting},
      {"chn_passport_new_name_splitter", kWaiting},
      {"chn_passport_prefix_removal", kWaiting},
      {"deu_drivelic_number_postprocessor", kWaiting},
      {"deu_wlsr_alphabet", kWaiting},
      {"drvlic_prefix_removal", kWaiting},
      {"fra_id_height", &Register<FraIdHeightPostprocessor>},
      {"fra_id_name", kWaiting},
      {"fra_rg_page1_address_separator", kWaiting},
      {"gbr_drivelic_bplace_and_bdate", kWaiting},
      {"gbr_drivelic_date", kWaiting},
      {"gbr_drivelic_number", kWaiting},
      {"jpn_address_back", kWaiting},
      {"jpn_date", &Register<JpnDatePostprocessor>},
      {"jpn_date_format", &Register<JpnDateFormatPostprocessor>},
      {"jpn_drvlic_name_splitter", &Register<JpnDrvlicNameSplitterPostprocessor>},
      {"kor_drvlic_authority", &Register<KorDrvlicAuthorityPostprocessor>},
      {"kor_drvlic_number", &Register<KorDrvlicNumberPostprocessor>},
      {"name_patronymic_separator", kWaiting},
      {"rus_birth_certificate_full_number", kWaiting},
      {"rus_birth_certificate_issue_date", kWaiting},
      {"rus_birth_sertificate_series", kWaiting},
      {"rus_name_and_patronymic_gender_predictor", kWaiting},
      {"rus_passport_biometric_authority", kWaiting},
      {"rus_passport_biometric_gender", kWaiting},
      {"rus_passport_biometric_number", kWaiting},
      {"rus_passport_biometric_surname", kWaiting},
      {"rus_passport_national_birth_place_formatter", kWaiting},
      {"rus_passport_p01_ir", &Register<RusPassportP01IRPostprocessor>},
      {"rus_passport_p04_ir", &Register<RusPassportP04IRPostprocessor>},
      {"rus_reg_hw_fields_remover", &Register<RusRegHwFieldsRemoverPostprocessor>},
      {"rus_visa_entry_stay_postprocessor", kWaiting},
      {"rus_visa_id", kWaiting},
      {"rus_visa_name_splitter_postprocessor", kWaiting},
      {"snils_bdate", kWaiting},
      {"syr_passport_number", kWaiting},
      {"usa_address_splitter", kWaiting},
      {"usa_barcode_height", &Register<UsaBarcodeHeightPostprocessor>},
      {"usa_height", &Register<UsaHeightPostprocessor>},
      {"usa_restriction_clutter_removal", &Register<UsaRestrictionClutterRemovalPostprocessor>},

      // Document-number checkers.
      {"are_id_number_checker", &Register<AreIdNumberCheckerPostprocessor>},
      {"arg_tin_checker", &Register<ArgTinCheckerPostprocessor>},
      {"arm_id_number_checker", &Register<ArmIdNumberCheckerPostprocessor>},
      {"aus_act_card_number_checker", &Register<AusActCardNumberCheckerPostprocessor>},
      {"aus_act_lic_number_checker", &Register<AusActLicNumberCheckerPostprocessor>},
      {"aus_nsw_card_number_checker", &Register<AusNswCardNumberCheckerPostprocessor>},
      {"aus_nsw_lic_number_checker", &Register<AusNswLicNumberCheckerPostprocessor>},
      {"aus_nt_card_number_checker", &Register<AusNtCardNumberCheckerPostprocessor>},
      {"aus_nt_lic_number_checker", &Register<AusNtLicNumberCheckerPostprocessor>},
      {"aus_num_number_checker", &Register<AusNumNumberCheckerPostprocessor>},
      {"aus_qld_card_number_checker", &Register<AusQldCardNumberCheckerPostprocessor>},
      {"aus_qld_lic_number_checker", &Register<AusQldLicNumberCheckerPostprocessor>},
      {"aus_sa_lic_number_checker", &Register<AusSaLicNumberCheckerPostprocessor>},
      {"aus_tas_lic_number_checker", &Register<AusTasLicNumberCheckerPostprocessor>},
      {"aus_vic_lic_number_checker", &Register<AusVicLicNumberCheckerPostprocessor>},
      {"aus_wa_lic_number_checker", &Register<AusWaLicNumberCheckerPostprocessor>},
      {"bel_drvlic_number_checker", &Register<BelDrvlicNumberCheckerPostprocessor>},
      {"bel_number_checker", &Register<BelNumberCheckerPostprocessor>},
      {"bel_rp_number_checker", &Register<BelRpNumberCheckerPostprocessor>},
      {"bhr_id_number_checker", &Register<BhrIdNumberCheckerPostprocessor>},
      {"bhr_psp_id_number_checker", &Register<BhrPspIdNumberCheckerPostprocessor>},
      {"bra_number_checker", &Register<BraNumberCheckerPostprocessor>},
      {"brn_id_number_checker", &Register<BrnIdNumberCheckerPostprocessor>},
      {"brn_psp_number_checker", &Register<BrnPspNumberCheckerPostprocessor>},
      {"can_passport_signature_checker", &Register<CanPassportSignatureCheckerPostprocessor>},
      {"chn_id_number_checker", &Register<ChnIdNumberCheckerPostprocessor>},
      {"cmr_id_number_checker", &Register<CmrIdNumberCheckerPostprocessor>},
      {"cod_id_number_checker", &Register<CodIdNumberCheckerPostprocessor>},
      {"com_number_checker", &Register<ComNumberCheckerPostprocessor>},
      {"cub_number_checker", &Register<CubsNumberCheckerPostprocessor>},
      {"cze_id_number_checker", &Register<CzeIdNumberCheckerPostprocessor>},
      {"deu_drivelic_number_checker", &Register<DeuDrivelicNumberCheckerPostprocessor>},
      {"dji_id_number_checker", &Register<DjiIdNumberCheckerPostprocessor>},
      {"dom_number_checker", &Register<DomNumberCheckerPostprocessor>},
      {"dza_id_number_checker", &Register<DzaIdNumberCheckerPostprocessor>},
      {"ecu_id_number_checker", &Register<EcuIdNumberCheckerPostprocessor>},
      {"esp_drvlic_number_checker", &Register<EspDrvlicNumberCheckerPostprocessor>},
      {"esp_id_initials_checker", kWaiting},
      {"gbr_drivelic_number_checker", &Register<GbrDrivelicNumberCheckerPostprocessor>},
      {"gin_id_number_checker", &Register<GinIdNumberCheckerPostprocessor>},
      {"grc_drvlic_id_number_checker", &Register<GrcDrvlicIdNumberCheckerPostprocessor>},
      {"gtm_number_checker", &Register<GtmNumberCheckerPostprocessor>},
      {"hkg_id_number_checker", &Register<HkgIdNumberCheckerPostprocessor>},
      {"hrv_number_checker", &Register<HrvNumberCheckerPostprocessor>},
      {"idn_drvlic_id_number_checker", &Register<IdnDrvlicIdNumberCheckerPostprocessor>},
      {"idn_drvlic_number_checker", &Register<IdnDrvlicNumberCheckerPostprocessor>},
      {"ind_id_number_checker", &Register<IndIdNumberCheckerPostprocessor>},
      {"isr_id_number_checker", &Register<IsrIdNumberCheckerPostprocessor>},
      {"ita_id_number_checker", &Register<ItaIdNumberCheckerPostprocessor>},
      {"jor_id_number_checker", &Register<JorIdNumberCheckerPostprocessor>},
      {"jpn_id_number_checker", &Register<JpnIdNumberCheckerPostprocessor>},
      {"ken_id_number_checker", &Register<KenIdNumberCheckerPostprocessor>},
      {"kor_id_number_checker", &Register<KorIdNumberCheckerPostprocessor>},
      {"kwt_id_number_checker", &Register<KwtIdNumberCheckerPostprocessor>},
      {"kwt_passport_id_number_checker", &Register<KwtPassportIdNumberCheckerPostprocessor>},
      {"lka_id_number_checker", kWaiting},
      {"lka_number_checker", kWaiting},
      {"lso_id_number_checker", kWaiting},
      {"lso_id_number_s_checker", kWaiting},
      {"mac_id_number_checker", &Register<MacIdNumberCheckerPostprocessor>},
      {"mar_number_checker", &Register<MarNumberCheckerPostprocessor>},
      {"mlt_drvlic_id_number_checker", kWaiting},
      {"mlt_id_number_checker", kWaiting},
      {"mlt_rp_id_number_checker", kWaiting},
      {"moz_id_number_checker", &Register<MozIdNumberCheckerPostprocessor>},
      {"mrz_issuer_checker", &Register<MRZIssuerCheckerPostprocessor>},
      {"mus_id_number_checker", &Register<MusIdNumberCheckerPostprocessor>},
      {"mus_number_checker", &Register<MusNumberCheckerPostprocessor>},
      {"mys_id_number_checker", kWaiting},
      {"mys_psp_id_number_checker", kWaiting},
      {"nga_id_number_checker", &Register<NgaIdNumberCheckerPostprocessor>},
      {"nld_id_number_checker", &Register<NldIdNumberCheckerPostprocessor>},
      {"pak_id_number_checker", kWaiting},
      {"per_id_number_checker", kWaiting},
      {"phl_rp_number_checker", kWaiting},
      {"pol_drvlic_number_checker", kWaiting},
      {"pol_id_number_checker", &Register<PolIdNumberCheckerPostprocessor>},
      {"pol_passport_number_checker", &Register<PolPassportNumberCheckerPostprocessor>},
      {"prt_drvlic_id_number_checker", &Register<PrtDrvlicIdNumberCheckerPostprocessor>},
      {"prt_id_number_checker", &Register<PrtIdNumberCheckerPostprocessor>},
      {"prt_id_tin_checker", &Register<PrtIdTinCheckerPostprocessor>},
      {"pse_id_number_checker", &Register<PseIdNumberCheckerPostprocessor>},
      {"qat_id_number_checker", kWaiting},
      {"qat_passport_id_number_checker", kWaiting},
      {"sen_number_checker", &Register<SenNumberCheckerPostprocessor>},
      {"sgp_id_number_checker", &Register<SgpIdNumberCheckerPostprocessor>},
      {"sgp_psp_id_number_checker", &Register<SgpPspIdNumberCheckerPostprocessor>},
      {"slv_nit_checker", &Register<SlvNitCheckerPostprocessor>},
      {"slv_number_checker", &Register<SlvNumberCheckerPostprocessor>},
      {"srb_id_number_checker", &Register<SrbIdNumberCheckerPostprocessor>},
      {"ssd_categories_checker", &Register<SsdCategoriesCheckerPostprocessor>},
      {"swe_number_checker", &Register<SweNumberCheckerPostprocessor>},
      {"swz_id_number_checker", &Register<SwzIdNumberCheckerPostprocessor>},
      {"syc_id_number_checker", &Register<SycIdNumberCheckerPostprocessor>},
      {"tha_id_number_checker", &Register<ThaIdNumberCheckerPostprocessor>},
      {"tur_id_number_checker", &Register<TurIdNumberCheckerPostprocessor>},
      {"twn_id_number_checker", &Register<TwnIdNumberCheckerPostprocessor>},
      {"tza_id_number_checker", &Register<TzaIdNumberCheckerPostprocessor>},
      {"uga_id_number_checker", &Register<UgaIdNumberCheckerPostprocessor>},
      {"ury_id_number_checker", &Register<UryIdNumberCheckerPostprocessor>},
      {"vnm_id_number_checker", &Register<VnmIdNumberCheckerPostprocessor>},
      {"zaf_id_number_checker", &Register<ZafIdNumberCheckerPostprocessor>},
      {"zaf_number_checker", &Register<ZafNumberCheckerPostprocessor>},

      // Personal ID-number checkers.
      {"alb_id_number_checker", kWaiting},
      {"bel_id_number_checker", kWaiting},
      {"bgr_id_number_checker", kWaiting},
      {"bih_id_number_checker", kWaiting},
      {"chl_id_number_checker", kWaiting},
      {"cze_birth_date_checker", kWaiting},
      {"dnk_id_number_checker", kWaiting},
      {"egy_id_number_checker", &Register<EgyIdNumberCheckerPostprocessor>},
      {"fin_id_number_checker", kWaiting},
      {"idn_id_number_checker", kWaiting},
      {"kaz_id_tin_checker", kWaiting},
      {"kgz_id_tin_checker", &Register<KgzIdTinCheckerPostprocessor>},
      {"mex_id_number_checker", kWaiting},
      {"mex_number_checker", kWaiting},
      {"nor_id_number_checker", kWaiting},
      {"rou_id_number_checker", &Register<RouIdNumberCheckerPostprocessor>},
      {"rou_rp_id_number_checker", &Register<RouRpIdNumberCheckerPostprocessor>},
      {"svk_id_number_checker", &Register<SvkIdNumberCheckerPostprocessor>},
      {"swe_id_number_checker", &Register<SweIdNumberCheckerPostprocessor>},
      {"ukr_id_tin_checker", &Register<UkrIdTinCheckerPostprocessor>},

      // Receipt, ticket and product postprocessors.
      {"carriage_number_pp", kWaiting},
      {"check_clean_tpl", kWaiting},
      {"conditional_pp", kWaiting},
      {"max_count_pp", kWaiting},
      {"mlang_symbols_replacer_pp", kWaiting},
      {"product_name_join", kWaiting},
      {"receipt_number_left", kWaiting},
      {"remove_empty_pp", kWaiting},
      {"rename_by_order", kWaiting},
      {"retail_price", kWaiting},

      // Document-specific postprocessors.
      {"bra_id", kWaiting},
      {"can_drvlic_address", kWaiting},
      {"drvlic_name", kWaiting},
      {"drvlicrus_number", kWaiting},
      {"ind_aadhaar", kWaiting},
      {"mykad_number", kWaiting},
      {"rus_sts", kWaiting},
      {"snils_number", kWaiting},
      {"stsrus_date_selector", kWaiting},
      {"vin", kWaiting},

      // Russian passport postprocessors.
      {"psp_authority", kWaiting},
      {"psp_authority_code", kWaiting},
      {"psp_birthplace", kWaiting},
      {"psp_gender", kWaiting},
      {"psp_gender_mrz", kWaiting},
      {"psp_name_mrz", kWaiting},
      {"psp_number", kWaiting},
      {"psp_postproc_stamp_authority_code", kWaiting},
      {"psp_stamp_authority_code", kWaiting},
      {"rus_passport_national_registration", kWaiting},

      // Field consistency and check-digit checks.
      {"check_aggregator", kWaiting},
      {"check_dates_pp", kWaiting},
      {"checked_zones", kWaiting},
      {"document_status_checks", kWaiting},
      {"fields_cross_check", kWaiting},
      {"mrz_cd_checker", kWaiting},
      {"simple_field_checks", kWaiting},
      {"simple_field_checks_undef", kWaiting},
      {"two_doc_subtypes_checks", kWaiting},

      // Document-specific checks and rejectors.
      {"check_attribute", kWaiting},
      {"check_field_sequences", kWaiting},
      {"check_hl_presence_postprocessor", kWaiting},
      {"check_ir_ukr_passport_postprocessor", kWaiting},
      {"check_issue_date_is_accepted", kWaiting},
      {"check_punctuation_pairs", kWaiting},
      {"check_uv_rus_passport_postprocessor", kWaiting},
      {"date_tf131_pp", kWaiting},
      {"extract_mask", kWaiting},
      {"fingers_check", kWaiting},
      {"fingers_rejector", kWaiting},
      {"fio_tf131_pp", kWaiting},
      {"highlight_rejector", kWaiting},
      {"index_refactor_pp", kWaiting},

      // Genuineness postprocessors.
      {"bpp_check", kWaiting},
      {"field_atr_2_field", kWaiting},
      {"genuine_font_check", kWaiting},
      {"genuineness_check_fields", kWaiting},
      {"hologram_check", kWaiting},
      {"mono_font_check", kWaiting},
      {"mrz_integrity_check", kWaiting},
      {"psp_genuineness_attributes", kWaiting},
      {"psp_genuineness_script", kWaiting},
      {"template_fields_checker", kWaiting},
      {"template_name_creator", kWaiting},
      {"uniholo_check", kWaiting},

      // Registration-page recognition.
      {"registration_auth_fields_extractor", kWaiting},
      {"registration_main_stamp_selector", kWaiting},
      {"registration_no_stat_text_selector", kWaiting},
      {"rus_passport_registration", kWaiting},
      {"rus_passport_registration_levdict", kWaiting},

      // Dictionary correction.
      {"dict", kWaiting},
  };
  return table;
}

// The same for the field integrators that belong with the document
// postprocessors.
const std::vector<Registration>& FieldIntegratorKeyTable() {
  static const std::vector<Registration> table = {
      {"confirming_font", kWaiting},
      {"check_field", kWaiting},
  };
  return table;
}

const std::vector<Registration>& Registrations() {
  static const std::vector<Registration> registrations = [] {
    std::vector<Registration> present;
    for (const Registration& entry : KeyTable()) {
      if (entry.registration != kWaiting) present.push_back(entry);
    }
    return present;
  }();
  return registrations;
}

std::vector<std::string> WaitingKeys(const std::vector<Registration>& table) {
  std::vector<std::string> keys;
  for (const Registration& entry : table) {
    if (entry.registration == kWaiting) keys.push_back(entry.key);
  }
  return keys;
}

}  // namespace

void RegisterDocumentPostprocessors() { qz::arch::RegisterTable(Registrations()); }

std::vector<std::string> GetDocumentPostprocessorKeys() { return qz::arch::KeysOfTable(KeyTable()); }

std::vector<std::string> GetRegisteredDocumentPostprocessorKeys() {
  return qz::arch::KeysOfTable(Registrations());
}

std::vector<std::string> GetWaitingDocumentPostprocessorKeys() { return WaitingKeys(KeyTable()); }

std::vector<std::string> GetWaitingFieldIntegratorKeys() { return WaitingKeys(FieldIntegratorKeyTable()); }

}  // namespace tolvex_internal
