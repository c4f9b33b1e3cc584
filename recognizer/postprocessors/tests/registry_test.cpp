// The registry of the document postprocessors: every key of the table, the
// keys that build now and those still waiting for their classes, exact key
// matching, first-registration-wins, and the factory's errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "arch/component_registry.h"
#include "ocr/ocr_components.h"
#include "recognizer/postprocessors/cleaners/normalize_postprocessor.h"
#include "recognizer/postprocessors/document_postprocessors.h"
#include "recognizer/postprocessors/testing/number_checkers.h"
#include "test_util.h"

namespace {

using namespace tolvex_internal::testing;

// The 264 keys in the order of their families.
const std::vector<std::string> kAllKeys = {
    // Field-structure and generic string postprocessors
    "alphabet_dependent_postprocessor",
    "alternatives_remover_postprocessor",
    "amount_words_choosing_postprocessor",
    "checksum_verification_postprocessor",
    "formatted_substring_finder_postprocessor",
    "garbage_strings_remover_postprocessor",
    "letters_and_digits_splitter_postprocessor",
    "numerical_postprocessor",
    "string_by_char_replacer",
    "surname_name_splitter_postprocessor",
    // Generic cleaners, selectors and choosers
    "address",
    "card_number_checker",
    "card_number_kyc_extractor",
    "checkbox",
    "field_alternatives_selector",
    "field_selector",
    "garbage_remover",
    "leave_substrings",
    "length_check_purifier",
    "length_checker",
    "LI_chooser",
    "main_part_trigram",
    "normalizer",
    "O0_chooser",
    "substrings_merger",
    "symbols_near_digits_replacer",
    "trigram_scoring_selector",
    // Country and document formatters, splitters and field postprocessors
    "aus_drvlic_category_splitter",
    "aut_passport_height",
    "bgr_municipality_and_city_splitter",
    "can_drvlic_name_address",
    "chn_passport_new_name_splitter",
    "chn_passport_prefix_removal",
    "deu_drivelic_number_postprocessor",
    "deu_wlsr_alphabet",
    "drvlic_prefix_removal",
    "fra_id_height",
    "fra_id_name",
    "fra_rg_page1_address_separator",
    "gbr_drivelic_bplace_and_bdate",
    "gbr_drivelic_date",
    "gbr_drivelic_number",
    "jpn_address_back",
    "jpn_date",
    "jpn_date_format",
    "jpn_drvlic_name_splitter",
    "kor_drvlic_authority",
    "kor_drvlic_number",
    "name_patronymic_separator",
    "rus_birth_certificate_full_number",
    "rus_birth_certificate_issue_date",
    "rus_birth_sertificate_series",
    "rus_name_and_patronymic_gender_predictor",
    "rus_passport_biometric_authority",
    "rus_passport_biometric_gender",
    "rus_passport_biometric_number",
    "rus_passport_biometric_surname",
    "rus_passport_national_birth_place_formatter",
    "rus_passport_p01_ir",
    "rus_passport_p04_ir",
    "rus_reg_hw_fields_remover",
    "rus_visa_entry_stay_postprocessor",
    "rus_visa_id",
    "rus_visa_name_splitter_postprocessor",
    "snils_bdate",
    "syr_passport_number",
    "usa_address_splitter",
    "usa_barcode_height",
    "usa_height",
    "usa_restriction_clutter_removal",
    // Document-number checkers
    "are_id_number_checker",
    "arg_tin_checker",
    "arm_id_number_checker",
    "aus_act_card_number_checker",
    "aus_act_lic_number_checker",
    "aus_nsw_card_number_checker",
    "aus_nsw_lic_number_checker",
    "aus_nt_card_number_checker",
    "aus_nt_lic_number_checker",
    "aus_num_number_checker",
    "aus_qld_card_number_checker",
    "aus_qld_lic_number_checker",
    "aus_sa_lic_number_checker",
    "aus_tas_lic_number_checker",
    "aus_vic_lic_number_checker",
    "aus_wa_lic_number_checker",
    "bel_drvlic_number_checker",
    "bel_number_checker",
    "bel_rp_number_checker",
    "bhr_id_number_checker",
    "bhr_psp_id_number_checker",
    "bra_number_checker",
    "brn_id_number_checker",
    "brn_psp_number_checker",
    "can_passport_signature_checker",
    "chn_id_number_checker",
    "cmr_id_number_checker",
    "cod_id_number_checker",
    "com_number_checker",
    "cub_number_checker",
    "cze_id_number_checker",
    "deu_drivelic_number_checker",
    "dji_id_number_checker",
    "dom_number_checker",
    "dza_id_number_checker",
    "ecu_id_number_checker",
    "esp_drvlic_number_checker",
    "esp_id_initials_checker",
    "gbr_drivelic_number_checker",
    "gin_id_number_checker",
    "grc_drvlic_id_number_checker",
    "gtm_number_checker",
    "hkg_id_number_checker",
    "hrv_number_checker",
    "idn_drvlic_id_number_checker",
    "idn_drvlic_number_checker",
    "ind_id_number_checker",
    "isr_id_number_checker",
    "ita_id_number_checker",
    "jor_id_number_checker",
    "jpn_id_number_checker",
    "ken_id_number_checker",
    "kor_id_number_checker",
    "kwt_id_number_checker",
    "kwt_passport_id_number_checker",
    "lka_id_number_checker",
    "lka_number_checker",
    "lso_id_number_checker",
    "lso_id_number_s_checker",
    "mac_id_number_checker",
    "mar_number_checker",
    "mlt_drvlic_id_number_checker",
    "mlt_id_number_checker",
    "mlt_rp_id_number_checker",
    "moz_id_number_checker",
    "mrz_issuer_checker",
    "mus_id_number_checker",
    "mus_number_checker",
    "mys_id_number_checker",
    "mys_psp_id_number_checker",
    "nga_id_number_checker",
    "nld_id_number_checker",
    "pak_id_number_checker",
    "per_id_number_checker",
    "phl_rp_number_checker",
    "pol_drvlic_number_checker",
    "pol_id_number_checker",
    "pol_passport_number_checker",
    "prt_drvlic_id_number_checker",
    "prt_id_number_checker",
    "prt_id_tin_checker",
    "pse_id_number_checker",
    "qat_id_number_checker",
    "qat_passport_id_number_checker",
    "sen_number_checker",
    "sgp_id_number_checker",
    "sgp_psp_id_number_checker",
    "slv_nit_checker",
    "slv_number_checker",
    "srb_id_number_checker",
    "ssd_categories_checker",
    "swe_number_checker",
    "swz_id_number_checker",
    "syc_id_number_checker",
    "tha_id_number_checker",
    "tur_id_number_checker",
    "twn_id_number_checker",
    "tza_id_number_checker",
    "uga_id_number_checker",
    "ury_id_number_checker",
    "vnm_id_number_checker",
    "zaf_id_number_checker",
    "zaf_number_checker",
    // Personal ID-number checkers
    "alb_id_number_checker",
    "bel_id_number_checker",
    "bgr_id_number_checker",
    "bih_id_number_checker",
    "chl_id_number_checker",
    "cze_birth_date_checker",
    "dnk_id_number_checker",
    "egy_id_number_checker",
    "fin_id_number_checker",
    "idn_id_number_checker",
    "kaz_id_tin_checker",
    "kgz_id_tin_checker",
    "mex_id_number_checker",
    "mex_number_checker",
    "nor_id_number_checker",
    "rou_id_number_checker",
    "rou_rp_id_number_checker",
    "svk_id_number_checker",
    "swe_id_number_checker",
    "ukr_id_tin_checker",
    // Receipt, ticket and product postprocessors
    "carriage_number_pp",
    "check_clean_tpl",
    "conditional_pp",
    "max_count_pp",
    "mlang_symbols_replacer_pp",
    "product_name_join",
    "receipt_number_left",
    "remove_empty_pp",
    "rename_by_order",
    "retail_price",
    // Document-specific postprocessors
    "bra_id",
    "can_drvlic_address",
    "drvlic_name",
    "drvlicrus_number",
    "ind_aadhaar",
    "mykad_number",
    "rus_sts",
    "snils_number",
    "stsrus_date_selector",
    "vin",
    // Russian passport postprocessors
    "psp_authority",
    "psp_authority_code",
    "psp_birthplace",
    "psp_gender",
    "psp_gender_mrz",
    "psp_name_mrz",
    "psp_number",
    "psp_postproc_stamp_authority_code",
    "psp_stamp_authority_code",
    "rus_passport_national_registration",
    // Field consistency and check-digit checks
    "check_aggregator",
    "check_dates_pp",
    "checked_zones",
    "document_status_checks",
    "fields_cross_check",
    "mrz_cd_checker",
    "simple_field_checks",
    "simple_field_checks_undef",
    "two_doc_subtypes_checks",
    // Document-specific checks and rejectors
    "check_attribute",
    "check_field_sequences",
    "check_hl_presence_postprocessor",
    "check_ir_ukr_passport_postprocessor",
    "check_issue_date_is_accepted",
    "check_punctuation_pairs",
    "check_uv_rus_passport_postprocessor",
    "date_tf131_pp",
    "extract_mask",
    "fingers_check",
    "fingers_rejector",
    "fio_tf131_pp",
    "highlight_rejector",
    "index_refactor_pp",
    // Genuineness postprocessors
    "bpp_check",
    "field_atr_2_field",
    "genuine_font_check",
    "genuineness_check_fields",
    "hologram_check",
    "mono_font_check",
    "mrz_integrity_check",
    "psp_genuineness_attributes",
    "psp_genuineness_script",
    "template_fields_checker",
    "template_name_creator",
    "uniholo_check",
    // Registration-page recognition
    "registration_auth_fields_extractor",
    "registration_main_stamp_selector",
    "registration_no_stat_text_selector",
    "rus_passport_registration",
    "rus_passport_registration_levdict",
    // Dictionary correction
    "dict",
};

// The keys whose classes exist, by family: the document-number checkers, the
// personal ID-number checkers, the passport IR checks, the Japanese dates, the
// cleaners, the normalizer, the selectors and the classes without
// configuration.
const std::vector<std::string> kDocumentNumberCheckers = {
    "aus_act_card_number_checker",  "aus_act_lic_number_checker",   "aus_nsw_card_number_checker",
    "aus_nsw_lic_number_checker",   "aus_nt_card_number_checker",   "aus_nt_lic_number_checker",
    "aus_qld_card_number_checker",  "aus_qld_lic_number_checker",   "aus_sa_lic_number_checker",
    "aus_tas_lic_number_checker",   "aus_vic_lic_number_checker",   "aus_wa_lic_number_checker",
    "bel_drvlic_number_checker",    "bel_number_checker",           "bel_rp_number_checker",
    "bra_number_checker",           "brn_id_number_checker",        "brn_psp_number_checker",
    "cod_id_number_checker",        "cze_id_number_checker",        "deu_drivelic_number_checker",
    "dom_number_checker",           "ecu_id_number_checker",        "esp_drvlic_number_checker",
    "gin_id_number_checker",        "grc_drvlic_id_number_checker", "gtm_number_checker",
    "hkg_id_number_checker",        "hrv_number_checker",           "ind_id_number_checker",
    "isr_id_number_checker",        "jpn_id_number_checker",        "ken_id_number_checker",
    "kor_id_number_checker",        "mac_id_number_checker",        "mar_number_checker",
    "moz_id_number_checker",        "mus_id_number_checker",        "nga_id_number_checker",
    "nld_id_number_checker",        "pol_id_number_checker",        "pol_passport_number_checker",
    "prt_drvlic_id_number_checker", "prt_id_number_checker",        "prt_id_tin_checker",
    "pse_id_number_checker",        "sen_number_checker",           "slv_number_checker",
    "swe_number_checker",           "swz_id_number_checker",        "tha_id_number_checker",
    "tur_id_number_checker",        "ury_id_number_checker",
};
const std::vector<std::string> kIdNumberCheckers = {
    "srb_id_number_checker",       "twn_id_number_checker",
    "tza_id_number_checker",       "rou_id_number_checker",
    "rou_rp_id_number_checker",    "kgz_id_tin_checker",
    "kwt_id_number_checker",       "kwt_passport_id_number_checker",
    "sgp_id_number_checker",       "sgp_psp_id_number_checker",
    "swe_id_number_checker",       "slv_nit_checker",
    "ssd_categories_checker",      "svk_id_number_checker",
    "syc_id_number_checker",       "uga_id_number_checker",
    "ukr_id_tin_checker",          "vnm_id_number_checker",
    "zaf_id_number_checker",       "zaf_number_checker",
    "egy_id_number_checker",       "mrz_issuer_checker",
    "gbr_drivelic_number_checker", "card_number_checker",
};
// The checkers comparing a number with other fields; the ID-number
// checkers' settings name all of their members.
const std::vector<std::string> kFieldComparisonCheckers = {
    "arg_tin_checker",          "are_id_number_checker",        "arm_id_number_checker",
    "bhr_id_number_checker",    "bhr_psp_id_number_checker",    "chn_id_number_checker",
    "cub_number_checker",       "dji_id_number_checker",        "dza_id_number_checker",
    "idn_drvlic_id_number_checker", "idn_drvlic_number_checker", "jor_id_number_checker",
};
const std::vector<std::string> kUnconfigured = {
    "bgr_municipality_and_city_splitter",
    "card_number_kyc_extractor",
    "fra_id_height",
    "jpn_date_format",
    "jpn_drvlic_name_splitter",
    "kor_drvlic_authority",
    "kor_drvlic_number",
    "rus_reg_hw_fields_remover",
    "usa_barcode_height",
    "usa_height",
};

// The least configuration each built key accepts; the ID-number checkers all
// take the one that names every field (members a class does not read are
// ignored).
const std::map<std::string, std::string>& MinimalSettings() {
  static const std::map<std::string, std::string> settings = [] {
    std::map<std::string, std::string> minimal = {
        {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c"})"},
        {"mrz_issuer_checker", R"({"mrz_issuer_field_name": "i", "check_name": "c"})"},
        {"mus_number_checker",
         R"({"number_field_name": "n", "surname_field_name": "s", "birth_date_field_name": "b", "check_name": "c"})"},
        {"gbr_drivelic_number_checker",
         R"({"number_field_name": "n", "last_name_field_name": "l", "authority_field_name": "a",
             "birth_date_field_name": "b", "name_field_name": "m", "check_name": "c", "honorifics": []})"},
        {"card_number_checker",
         R"({"check_field_name": "c", "card_number_field_name": "n", "substitution_mask_field_name": "m"})"},
        {"rus_passport_p01_ir",
         R"({"left_stat_text_presence_ir": "a", "right_stat_text_presence_ir": "b",
             "left_stat_text_presence_vis": "c", "right_stat_text_presence_vis": "d", "output_field_name": "o"})"},
        {"rus_passport_p04_ir",
         R"({"bottom_photo_mark_presence_ir": "a", "top_photo_mark_presence_ir": "b", "output_field_name": "o"})"},
        {"jpn_date", R"({"sum_digits_confidence": 0.9})"},
        {"garbage_remover", R"({"garbage_alphabet": "", "min_cell_confidence": 0.5})"},
        {"symbols_near_digits_replacer", R"({"alphabet_postprocessor": {"mclass": "Postprocessor", "type": "dummy"}})"},
        {"leave_substrings", R"({"substrings": []})"},
        {"usa_restriction_clutter_removal", R"({"first_word": "NONE"})"},
        {"LI_chooser", R"({"min_L_ratio": 0.35})"},
        {"normalizer", R"({})"},
        {"field_selector", R"({"allow_incomplete_field_groups": true, "exclusive_field_groups": []})"},
        {"field_alternatives_selector",
         R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "output_field_name": "o"})"},
        {"checkbox", R"({"output_field_name": "o", "target_value": "X", "field_name_to_value": {}})"},
    };
    for (const std::string& key : kDocumentNumberCheckers) {
      minimal[key] = R"({"number_field_name": "n", "check_name": "c"})";
    }
    for (const char* key : {"aus_num_number_checker", "com_number_checker"}) {
      minimal[key] = R"({"number_field_name": "n", "big_number_field_name": "b", "check_name": "c"})";
    }
    minimal["cmr_id_number_checker"] = R"({"sn_field_name": "n", "sdk_field_name": "k", "check_name": "c"})";
    minimal["can_passport_signature_checker"] =
        R"({"check_signature_presence": "s", "check_signature2_presence": "t", "birth_date": "b",
            "issue_date": "i", "check_name": "c"})";
    minimal["ita_id_number_checker"] =
        R"({"number_field_name": "n", "birth_date_field_name": "b", "gender_field_name": "g",
            "name_field_name": "m", "last_name_field_name": "l", "check_name": "c"})";
    for (const std::string& key : kFieldComparisonCheckers) {
      minimal[key] = R"({"number_field_name": "n", "birth_date_field_name": "b", "gender_field_name": "g",
                         "check_name": "c"})";
    }
    for (const std::string& key : kIdNumberCheckers) {
      minimal.emplace(key, R"({"number_field_name": "n", "tin_field_name": "t", "birth_date_field_name": "b",
                               "gender_field_name": "g", "check_name": "c", "categories_field_name": "f",
                               "categories_back_field_name": "k"})");
    }
    for (const std::string& key : kUnconfigured) minimal[key] = "";
    return minimal;
  }();
  return settings;
}

std::set<std::string> AsSet(const std::vector<std::string>& keys) { return {keys.begin(), keys.end()}; }

// The registered keys whose run steps exist.
const std::set<std::string> kWithRunStep = AsSet(NumberCheckerKeys());

TEST(DocumentPostprocessorRegistry, HoldsEveryKeyOnce) {
  EXPECT_EQ(kAllKeys.size(), 264u);
  EXPECT_EQ(tolvex_internal::GetDocumentPostprocessorKeys(), kAllKeys);
  EXPECT_EQ(AsSet(kAllKeys).size(), 264u);
}

TEST(DocumentPostprocessorRegistry, BuildsTheKeysWhoseClassesExistAndListsTheRest) {
  const std::vector<std::string> registered = tolvex_internal::GetRegisteredDocumentPostprocessorKeys();
  EXPECT_EQ(AsSet(registered), [] {
    std::set<std::string> keys;
    for (const auto& [key, settings] : MinimalSettings()) keys.insert(key);
    return keys;
  }());
  EXPECT_EQ(registered.size(), 117u);

  const std::vector<std::string> waiting = tolvex_internal::GetWaitingDocumentPostprocessorKeys();
  EXPECT_EQ(registered.size() + waiting.size(), kAllKeys.size());
  for (const std::string& key : waiting) {
    EXPECT_EQ(MinimalSettings().count(key), 0u) << key;
    EXPECT_EQ(ErrorOf([&] { Make(key, "{}"); }), "Postprocessor " + key + " is not registered");
  }

  for (const auto& [key, settings] : MinimalSettings()) {
    SCOPED_TRACE(key);
    const auto made = Make(key, settings);
    EXPECT_EQ(made->GetName(), key);
    const qz::yajl::Document document(settings.empty() ? "{}" : settings, "again");
    EXPECT_EQ(made->Create(qz::yajl::Node(document), qz::arch::FilePath())->GetName(), key);
    // A document-number checker with its run step refuses a collection
    // without the resolution check; the run steps that come with later parts
    // of the engine refuse to run at all, never a silent pass.
    qz::ocr::OcrFieldCollection fields;
    EXPECT_EQ(ErrorOf([&] { made->Postprocess(fields, {}); }),
              kWithRunStep.count(key) != 0
                  ? "Postprocessor " + key + " has no field check_1000000010001"
                  : "Postprocessor " + key + " cannot run: its run step is not part of this build");
    EXPECT_TRUE(fields.empty());
  }
}

TEST(DocumentPostprocessorRegistry, ClassesWithoutConfigurationTakeAnySettings) {
  for (const std::string& key : kUnconfigured) {
    EXPECT_EQ(Make(key, "")->GetName(), key);
    EXPECT_EQ(Make(key, R"({"anything": [1, 2], "else": null})")->GetName(), key);
    EXPECT_EQ(Make(key, "5")->GetName(), key);
  }
}

TEST(DocumentPostprocessorRegistry, KeysMatchExactly) {
  for (const char* key : {"o0_chooser", "li_chooser", "Li_chooser", "rus_birth_certificate_series", "Normalizer",
                          "normalizer ", "confirming_font", "check_field"}) {
    EXPECT_EQ(ErrorOf([&] { Make(key, "{}"); }), std::string("Postprocessor ") + key + " is not registered");
  }
  EXPECT_EQ(tolvex_internal::GetWaitingFieldIntegratorKeys(),
            (std::vector<std::string>{"confirming_font", "check_field"}));
}

TEST(DocumentPostprocessorRegistry, TheFactoryRefusesBadConfigurationNodes) {
  EXPECT_EQ(ErrorOf([] { MakeFromText(R"({"type": "normalizer", "settings": {}})"); }),
            "Trying to configure Postprocessor normalizer without specified \"mclass\"");
  EXPECT_EQ(ErrorOf([] { MakeFromText(R"({"mclass": "OcrFieldIntegrator", "type": "normalizer"})"); }),
            "Trying to configure Postprocessor with a config of mclass OcrFieldIntegrator");
  EXPECT_EQ(ErrorOf([] { MakeFromText(R"({"settings": {}})"); }), "[config][type]: node not a string");
  EXPECT_EQ(ErrorOf([] { MakeFromText(R"({"mclass": "Postprocessor", "type": 5})"); }),
            "[config][type]: node not a string");
}

// A class that would replace "normalizer" if a second registration counted.
class Impostor final : public qz::ocr::Postprocessor {
 public:
  Impostor(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "impostor"; }
  void Postprocess(qz::ocr::OcrFieldCollection&, const Options&) const override {}
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings, const qz::arch::FilePath& path) const override {
    return std::make_unique<Impostor>(settings, path);
  }
};

TEST(DocumentPostprocessorRegistry, ASecondRegistrationKeepsTheFirstAndAllocatesNothing) {
  qz::id::RegisterEngineComponents();
  const std::string key = "normalizer";
  const std::size_t before = AllocationsOfThisThread();
  qz::arch::RegisterImpl<qz::ocr::Postprocessor, Impostor>(key);
  qz::arch::RegisterImpl<qz::ocr::Postprocessor, tolvex_internal::NormalizePostprocessor>(key);
  EXPECT_EQ(AllocationsOfThisThread(), before);
  // A first registration does allocate: the counter sees it.
  const std::string new_key = "test_impostor";
  qz::arch::RegisterImpl<qz::ocr::Postprocessor, Impostor>(new_key);
  EXPECT_GT(AllocationsOfThisThread(), before);

  const auto first = Make("normalizer", "{}");
  const auto second = Make("normalizer", "{}");
  EXPECT_NE(dynamic_cast<const tolvex_internal::NormalizePostprocessor*>(first.get()), nullptr);
  EXPECT_NE(first.get(), second.get());
  // Running the whole registration again changes nothing either.
  tolvex_internal::RegisterDocumentPostprocessors();
  EXPECT_EQ(Make("normalizer", "{}")->GetName(), "normalizer");
}

}  // namespace
