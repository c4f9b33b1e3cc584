// What the document postprocessors keep of valid configurations: members as
// written, the defaults of absent ones, and the tables and sets derived from
// them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/passport_ir_checks.h"
#include "recognizer/postprocessors/cleaners/normalize_postprocessor.h"
#include "recognizer/postprocessors/cleaners/text_cleaners.h"
#include "recognizer/postprocessors/dates/jpn_date_postprocessor.h"
#include "recognizer/postprocessors/selectors/field_selectors.h"
#include "test_util.h"

namespace {

using namespace tolvex_internal;
using namespace tolvex_internal::testing;
using Units = std::set<std::uint16_t>;
using Ints = std::set<std::int32_t>;

TEST(CheckerSettings, DocumentNumberCheckersKeepBothNamesAsWritten) {
  const auto checker = MakeAs<BelNumberCheckerPostprocessor>(
      "bel_number_checker", R"({"number_field_name": " Number ", "check_name": "check_1", "other": 5})");
  EXPECT_EQ(checker->GetSettings().number_field_name, " Number ");
  EXPECT_EQ(checker->GetSettings().check_name, "check_1");
  const auto empty =
      MakeAs<BelNumberCheckerPostprocessor>("bel_number_checker", R"({"number_field_name": "", "check_name": ""})");
  EXPECT_EQ(empty->GetSettings().number_field_name, "");
}

TEST(CheckerSettings, OptionalMembersSetTheirFlags) {
  const auto bare = MakeAs<RouIdNumberCheckerPostprocessor>("rou_id_number_checker",
                                                            R"({"number_field_name": "n", "check_name": "c"})");
  EXPECT_FALSE(bare->GetSettings().has_birth_date);
  EXPECT_FALSE(bare->GetSettings().has_gender);
  EXPECT_EQ(bare->GetSettings().birth_date_field_name, "");
  EXPECT_EQ(bare->GetSettings().gender_field_name, "");

  const auto full = MakeAs<RouIdNumberCheckerPostprocessor>(
      "rou_id_number_checker",
      R"({"number_field_name": "n", "birth_date_field_name": "b", "gender_field_name": "", "check_name": "c"})");
  EXPECT_TRUE(full->GetSettings().has_birth_date);
  EXPECT_TRUE(full->GetSettings().has_gender);
  EXPECT_EQ(full->GetSettings().birth_date_field_name, "b");

  const auto ssd = MakeAs<SsdCategoriesCheckerPostprocessor>(
      "ssd_categories_checker",
      R"({"categories_field_name": "f", "categories_back_field_name": "k", "check_name": "c"})");
  EXPECT_EQ(ssd->GetSettings().categories_field_name, "f");
  EXPECT_EQ(ssd->GetSettings().categories_back_field_name, "k");
}

TEST(CheckerSettings, TheEgyptianTableMapsCodeUnits) {
  const auto egy = MakeAs<EgyIdNumberCheckerPostprocessor>(
      "egy_id_number_checker",
      R"({"number_field_name": "n", "check_name": "c", "replace": {"12": "ab", "٣": "3", "2": ""}})");
  using Text = Utf16Text;
  EXPECT_EQ(egy->GetSettings().replacements,
            (std::map<Text, Text>{{{u'1', u'2'}, {u'a', u'b'}}, {{u'2'}, {}}, {{0x0663}, {u'3'}}}));
  EXPECT_FALSE(egy->GetSettings().fields.has_gender);
  const auto empty = MakeAs<EgyIdNumberCheckerPostprocessor>(
      "egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": {}})");
  EXPECT_TRUE(empty->GetSettings().replacements.empty());
}

TEST(CheckerSettings, MrzIssuerExceptionsAndHonorifics) {
  const auto issuer = MakeAs<MRZIssuerCheckerPostprocessor>("mrz_issuer_checker",
                                                            R"({"mrz_issuer_field_name": "i", "check_name": "c",
          "exceptions": {"D<<": "deu", "GBR": ["gbr", "gb"], "UTO": []}})");
  EXPECT_EQ(issuer->GetSettings().exceptions,
            (std::map<std::string, std::vector<std::string>>{{"D<<", {"deu"}}, {"GBR", {"gbr", "gb"}}, {"UTO", {}}}));

  const auto gbr = MakeAs<GbrDrivelicNumberCheckerPostprocessor>(
      "gbr_drivelic_number_checker",
      R"({"number_field_name": "n", "last_name_field_name": "l", "authority_field_name": "a",
          "birth_date_field_name": "b", "name_field_name": "m", "check_name": "c", "honorifics": ["MR", "MRS"]})");
  EXPECT_EQ(gbr->GetSettings().honorifics, (std::vector<std::string>{"MR", "MRS"}));
  EXPECT_EQ(gbr->GetSettings().authority_field_name, "a");
}

TEST(CheckerSettings, PassportIrChecksKeepTheirFieldsInOrder) {
  const auto p01 =
      MakeAs<RusPassportP01IRPostprocessor>("rus_passport_p01_ir",
                                            R"({"left_stat_text_presence_ir": "a", "right_stat_text_presence_ir": "b",
          "left_stat_text_presence_vis": "c", "right_stat_text_presence_vis": "d", "output_field_name": "a"})");
  EXPECT_EQ(p01->GetSettings().right_vis_field_name, "d");
  EXPECT_EQ(p01->GetSettings().output_field_name, "a");
  const auto p04 = MakeAs<RusPassportP04IRPostprocessor>(
      "rus_passport_p04_ir",
      R"({"bottom_photo_mark_presence_ir": "", "top_photo_mark_presence_ir": "t", "output_field_name": "o"})");
  EXPECT_EQ(p04->GetSettings().top_mark_field_name, "t");
}

TEST(CheckerSettings, AppendFieldAttributeCopiesPresentValues) {
  qz::ocr::OcrField field;
  field.attributes["checked_zones"] = R"({"zone_1": {}})";
  qz::ocr::OcrField other;
  std::vector<std::string> zones = {"earlier"};
  AppendFieldAttribute(zones, other, "checked_zones");
  EXPECT_EQ(zones, std::vector<std::string>{"earlier"});
  AppendFieldAttribute(zones, field, "checked_zones");
  AppendFieldAttribute(zones, field, "checked_zones");
  EXPECT_EQ(zones, (std::vector<std::string>{"earlier", R"({"zone_1": {}})", R"({"zone_1": {}})"}));
}

TEST(JpnDateSettings, DefaultsAndValues) {
  const auto defaults = MakeAs<JpnDatePostprocessor>("jpn_date", R"({"sum_digits_confidence": 1})");
  EXPECT_TRUE(defaults->GetSettings().remove_nonsense_fields);
  EXPECT_EQ(defaults->GetSettings().sum_digits_confidence, 1.0);
  const auto kept =
      MakeAs<JpnDatePostprocessor>("jpn_date", R"({"sum_digits_confidence": 2.5, "remove_nonsense_fields": false})");
  EXPECT_FALSE(kept->GetSettings().remove_nonsense_fields);
  EXPECT_EQ(kept->GetSettings().sum_digits_confidence, 2.5);
}

TEST(CleanerSettings, GarbageRemoverDefaultsAndAlphabets) {
  const auto defaults =
      MakeAs<GarbageRemover>("garbage_remover", R"({"garbage_alphabet": "~#~", "min_cell_confidence": 0.25})");
  const GarbageRemoverSettings& d = defaults->GetSettings();
  EXPECT_EQ(d.garbage_alphabet, (Units{u'#', u'~'}));
  EXPECT_TRUE(d.not_garbage_alphabet.empty());
  EXPECT_EQ(d.min_percentage_of_garbage, 0.8);
  EXPECT_EQ(d.min_cell_confidence, 0.25);
  EXPECT_FALSE(d.keep_empty_fields);
  EXPECT_FALSE(d.substring_remover);
  EXPECT_FALSE(d.leave_last_punct);

  const auto full =
      MakeAs<GarbageRemover>("garbage_remover",
                             R"({"garbage_alphabet": "", "not_garbage_alphabet": "Ж😀", "keep_empty_fields": true,
          "min_percentage_of_garbage": 1, "leave_last_punct": true, "min_cell_confidence": -2,
          "substring_remover": true})");
  const GarbageRemoverSettings& f = full->GetSettings();
  EXPECT_TRUE(f.garbage_alphabet.empty());
  EXPECT_EQ(f.not_garbage_alphabet, (Units{0x0416, 0xD83D, 0xDE00}));
  EXPECT_EQ(f.min_percentage_of_garbage, 1.0);
  EXPECT_EQ(f.min_cell_confidence, -2.0);
  EXPECT_TRUE(f.keep_empty_fields && f.substring_remover && f.leave_last_punct);

  // An escaped lone trail surrogate reads as U+FFFD, one member like any
  // other.
  EXPECT_EQ(MakeAs<GarbageRemover>("garbage_remover", R"({"garbage_alphabet": "a\udc00", "min_cell_confidence": 1})")
                ->GetSettings()
                .garbage_alphabet,
            (Units{u'a', 0xFFFD}));
}

TEST(CleanerSettings, SymbolsNearDigitsReplacerBuildsItsPostprocessorAtOnce) {
  const auto inline_form = MakeAs<SymbolsNearDigitsReplacer>(
      "symbols_near_digits_replacer", R"({"alphabet_postprocessor": {"mclass": "Postprocessor", "type": "dummy"}})");
  EXPECT_EQ(inline_form->GetSettings().alphabet_postprocessor->GetName(), "dummy");
  EXPECT_FALSE(inline_form->GetSettings().inverse);
  EXPECT_TRUE(inline_form->GetSettings().nonbreaking_separators.empty());

  // As a string, the path of a file relative to the holder's own file, or
  // from the bundle's root after ":/".
  const Bundle bundle;
  bundle.Write("docs/alphabets/digits.json", R"({"mclass": "Postprocessor", "type": "set_confidence",
                                                 "settings": {"confidence": 0.5}})");
  for (const char* path : {"alphabets/digits.json", ":/docs/alphabets/digits.json"}) {
    const auto from_file = bundle.MakeFromFile(
        "docs/replacer.json",
        Config("symbols_near_digits_replacer", std::string(R"({"inverse": true, "nonbreaking_separators": " -",
                                                                "alphabet_postprocessor": ")") +
                                                   path + "\"}"));
    const auto& replacer = dynamic_cast<const SymbolsNearDigitsReplacer&>(*from_file);
    EXPECT_EQ(replacer.GetSettings().alphabet_postprocessor->GetName(), "set_confidence") << path;
    EXPECT_TRUE(replacer.GetSettings().inverse);
    EXPECT_EQ(replacer.GetSettings().nonbreaking_separators, (Units{u' ', u'-'}));
  }
  // A nested file that cannot be read fails the replacer.
  EXPECT_NE(ErrorOf([&] {
              bundle.MakeFromFile("docs/broken.json",
                                  Config("symbols_near_digits_replacer", R"({"alphabet_postprocessor": "none.json"})"));
            }).find("none.json"),
            std::string::npos);
}

TEST(CleanerSettings, LeaveSubstringsLongestFirstInConfiguredOrder) {
  EXPECT_EQ(MakeAs<LeaveSubstrings>("leave_substrings", R"({"substrings": ["ab", "abcd", "abc"]})")->GetSettings().substrings,
            (std::vector<std::string>{"abcd", "abc", "ab"}));
  // Equal lengths keep their order, duplicates stay, an empty string (which
  // would cover nothing) is dropped; "Ж" is two bytes.
  EXPECT_EQ(MakeAs<LeaveSubstrings>("leave_substrings", R"({"substrings": ["cd", "", "a", "ab", "Ж", "cd"]})")
                ->GetSettings().substrings,
            (std::vector<std::string>{"cd", "ab", "Ж", "cd", "a"}));
  EXPECT_TRUE(MakeAs<LeaveSubstrings>("leave_substrings", R"({"substrings": []})")->GetSettings().substrings.empty());
}

TEST(CleanerSettings, FirstWordAndLIChooser) {
  EXPECT_EQ(
      MakeAs<UsaRestrictionClutterRemovalPostprocessor>("usa_restriction_clutter_removal", R"({"first_word": "NONE "})")
          ->GetSettings().first_word,
      "NONE ");
  const auto li = MakeAs<LIChooserPostprocessor>("LI_chooser", R"({"min_L_ratio": 0.35})");
  EXPECT_EQ(li->GetSettings().min_l_ratio, 0.35f);
  EXPECT_FALSE(li->GetSettings().first_letter_only);
  EXPECT_FALSE(MakeAs<LIChooserPostprocessor>("LI_chooser", R"({"min_L_ratio": 1, "first_letter_only": null})")
                   ->GetSettings().first_letter_only);
  EXPECT_TRUE(MakeAs<LIChooserPostprocessor>("LI_chooser", R"({"min_L_ratio": 1, "first_letter_only": true})")
                  ->GetSettings().first_letter_only);
}

TEST(NormalizerSettings, DefaultsAndReplacedSets) {
  const Ints after_default = {u'.', u','};
  const Ints dont_default = {u'.', u' ', u'-', u'"', u','};
  for (const char* settings : {"", "{}", "5"}) {
    const auto defaults = MakeAs<NormalizePostprocessor>("normalizer", settings);
    EXPECT_EQ(defaults->GetSettings().normalize_after, after_default) << settings;
    EXPECT_TRUE(defaults->GetSettings().normalize_before.empty());
    EXPECT_EQ(defaults->GetSettings().dont_normalize_before, dont_default);
  }
  const auto set = MakeAs<NormalizePostprocessor>(
      "normalizer", R"({"normalize_after": ";:", "normalize_before": "((№😀", "dont_normalize_before": ""})");
  EXPECT_EQ(set->GetSettings().normalize_after, (Ints{u';', u':'}));
  EXPECT_EQ(set->GetSettings().normalize_before, (Ints{u'(', 0x2116, 0xD83D, 0xDE00}));
  EXPECT_TRUE(set->GetSettings().dont_normalize_before.empty());
}

TEST(SelectorSettings, GroupsScorersAndCheckboxValues) {
  const auto selector = MakeAs<FieldSelectorPostprocessor>(
      "field_selector",
      R"({"allow_incomplete_field_groups": true, "exclusive_field_groups": [["a", "b", "a"], ["b"]]})");
  EXPECT_TRUE(selector->GetSettings().allow_incomplete_field_groups);
  EXPECT_EQ(selector->GetSettings().exclusive_field_groups, (std::vector<std::vector<std::string>>{{"a", "b", "a"}, {"b"}}));
  EXPECT_TRUE(MakeAs<FieldSelectorPostprocessor>(
                  "field_selector", R"({"allow_incomplete_field_groups": false, "exclusive_field_groups": []})")
                  ->GetSettings().exclusive_field_groups
                  .empty());

  using Scorer = FieldScorer;
  const std::string nested =
      R"("postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "output_field_name": "o")";
  const auto overall =
      MakeAs<FieldAlternativesSelectorPostprocessor>("field_alternatives_selector", "{" + nested + "}");
  EXPECT_EQ(overall->GetSettings().field_scorer, Scorer::kOverall);
  EXPECT_EQ(overall->GetSettings().output_field_name, "o");
  EXPECT_EQ(overall->GetSettings().postprocessor->GetName(), "dummy");
  EXPECT_EQ(MakeAs<FieldAlternativesSelectorPostprocessor>(
                "field_alternatives_selector", "{" + nested + R"(, "field_scorer": "min_best_cell_variant"})")
                ->GetSettings().field_scorer,
            Scorer::kMinBestCellVariant);

  const auto checkbox = MakeAs<CheckboxPostprocessor>(
      "checkbox", R"({"output_field_name": "sex", "target_value": "X", "field_name_to_value": {"f": "F", "m": "M"}})");
  EXPECT_EQ(checkbox->GetSettings().target_value, "X");
  EXPECT_EQ(checkbox->GetSettings().field_name_to_value, (std::map<std::string, std::string>{{"f", "F"}, {"m", "M"}}));
  EXPECT_TRUE(MakeAs<CheckboxPostprocessor>(
                  "checkbox", R"({"output_field_name": "o", "target_value": "X", "field_name_to_value": {}})")
                  ->GetSettings().field_name_to_value
                  .empty());
}

}  // namespace
