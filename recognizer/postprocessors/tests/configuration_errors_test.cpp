// Each bad member of a document postprocessor's configuration is refused with
// its node's path and the reader's message, or with the postprocessor's own
// text; the same configurations fail alike inline and from the files of a
// folder bundle, whose paths then begin with the file's name.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "test_util.h"

namespace {

using namespace tolvex_internal::testing;

struct ErrorCase {
  const char* key;
  // The settings' JSON text; empty: the configuration has no "settings".
  const char* settings;
  // The node below the document that the error names ("[settings][...]"), or
  // null for the postprocessor's own std::runtime_error.
  const char* node;
  const char* message;
};

constexpr char kNotString[] = "node not a string";
constexpr char kNotArray[] = "non-array nodes cannot fill vectors";
constexpr char kNotObject[] = "non-object nodes has no key-childs";
constexpr char kTrash[] = "trash in array";

const ErrorCase kCases[] = {
    // The checkers comparing a number with other fields, each in its reading order.
    {"arg_tin_checker", R"({"number_field_name": "n"})", "[settings][gender_field_name]", kNotString},
    {"are_id_number_checker", R"({"number_field_name": "n", "gender_field_name": "g"})",
     "[settings][birth_date_field_name]", kNotString},
    {"jor_id_number_checker", R"({"number_field_name": "n", "birth_date_field_name": "b"})",
     "[settings][gender_field_name]", kNotString},
    {"jor_id_number_checker", R"({"number_field_name": "n", "gender_field_name": "g", "check_name": "c"})",
     "[settings][birth_date_field_name]", kNotString},
    {"cub_number_checker", R"({"birth_date_field_name": "b", "check_name": "c"})", "[settings][number_field_name]",
     kNotString},
    {"com_number_checker", R"({"number_field_name": "n", "check_name": "c"})", "[settings][big_number_field_name]",
     kNotString},
    {"aus_num_number_checker", R"({"number_field_name": "n", "big_number_field_name": 1})",
     "[settings][big_number_field_name]", kNotString},
    {"cmr_id_number_checker", R"({"number_field_name": "n"})", "[settings][sn_field_name]", kNotString},
    {"cmr_id_number_checker", R"({"sn_field_name": "n", "check_name": "c"})", "[settings][sdk_field_name]",
     kNotString},
    {"can_passport_signature_checker", R"({"check_signature_presence": "s", "birth_date": "b"})",
     "[settings][check_signature2_presence]", kNotString},
    {"can_passport_signature_checker",
     R"({"check_signature_presence": "s", "check_signature2_presence": "t", "birth_date": "b", "check_name": "c"})",
     "[settings][issue_date]", kNotString},
    {"ita_id_number_checker",
     R"({"number_field_name": "n", "birth_date_field_name": "b", "name_field_name": "m", "check_name": "c"})",
     "[settings][gender_field_name]", kNotString},
    {"ita_id_number_checker",
     R"({"number_field_name": "n", "birth_date_field_name": "b", "gender_field_name": "g", "name_field_name": "m",
         "check_name": "c"})",
     "[settings][last_name_field_name]", kNotString},
    // Document-number checkers: "number_field_name" before "check_name".
    {"aus_nsw_card_number_checker", "{}", "[settings][number_field_name]", kNotString},
    {"aus_nsw_card_number_checker", R"({"check_name": 5})", "[settings][number_field_name]", kNotString},
    {"prt_id_tin_checker", R"({"number_field_name": "n"})", "[settings][check_name]", kNotString},
    {"prt_id_tin_checker", R"({"number_field_name": "n", "check_name": null})", "[settings][check_name]", kNotString},
    {"tur_id_number_checker", "", "[settings]", "calling MaybeChild(number_field_name) from non-existing node"},

    // Personal ID-number checkers, each in its own reading order.
    {"srb_id_number_checker", R"({"number_field_name": "n"})", "[settings][gender_field_name]", kNotString},
    {"srb_id_number_checker", R"({"number_field_name": "n", "gender_field_name": "g"})",
     "[settings][birth_date_field_name]", kNotString},
    {"rou_id_number_checker", R"({"number_field_name": "n", "gender_field_name": null, "check_name": "c"})",
     "[settings][gender_field_name]", kNotString},
    {"rou_id_number_checker", R"({"number_field_name": "n", "birth_date_field_name": 5, "gender_field_name": 5})",
     "[settings][birth_date_field_name]", kNotString},
    {"ukr_id_tin_checker", R"({"tin_field_name": "t", "birth_date_field_name": "b", "check_name": "c"})",
     "[settings][gender_field_name]", kNotString},
    {"zaf_id_number_checker", R"({"number_field_name": "n", "birth_date_field_name": "b", "check_name": "c"})",
     "[settings][gender_field_name]", kNotString},
    {"kgz_id_tin_checker", R"({"number_field_name": "n"})", "[settings][tin_field_name]", kNotString},
    {"mus_number_checker", R"({"number_field_name": "n", "birth_date_field_name": "b", "check_name": "c"})",
     "[settings][surname_field_name]", kNotString},
    {"mus_number_checker", R"({"number_field_name": "n", "surname_field_name": "s", "check_name": 5})",
     "[settings][birth_date_field_name]", kNotString},
    {"ssd_categories_checker", R"({"categories_back_field_name": "b"})", "[settings][categories_field_name]",
     kNotString},
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "gender_field_name": 5,
                                  "birth_date_field_name": 5})",
     "[settings][gender_field_name]", kNotString},
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": {"1": 2}})",
     "[settings][replace][1]", kNotString},
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": ["1"]})",
     "[settings][replace]", kNotObject},
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": null})",
     "[settings][replace]", kNotObject},
    // A table that could never be applied to the end is refused.
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": {"": "x"}})",
     "[settings][replace]", "an empty text cannot be replaced"},
    {"egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": {"1": "11"}})",
     "[settings][replace]", "the replacement of \"1\" contains it, so it could be replaced without end"},
    {"mrz_issuer_checker", R"({"mrz_issuer_field_name": "i", "check_name": "c", "exceptions": 5})",
     "[settings][exceptions]", kNotObject},
    {"mrz_issuer_checker", R"({"mrz_issuer_field_name": "i", "check_name": "c", "exceptions": {"D<<": 5}})",
     "[settings][exceptions][D<<]", kNotArray},
    {"mrz_issuer_checker", R"({"mrz_issuer_field_name": "i", "check_name": "c", "exceptions": {"D<<": ["a", 1]}})",
     "[settings][exceptions][D<<]", kTrash},
    {"gbr_drivelic_number_checker",
     R"({"number_field_name": "n", "last_name_field_name": "l", "authority_field_name": "a",
         "birth_date_field_name": "b", "name_field_name": "m", "check_name": "c"})",
     "[settings][honorifics]", kNotArray},
    {"gbr_drivelic_number_checker",
     R"({"number_field_name": "n", "last_name_field_name": "l", "authority_field_name": "a",
         "birth_date_field_name": "b", "name_field_name": "m", "check_name": "c", "honorifics": ["MR", 1]})",
     "[settings][honorifics]", kTrash},
    {"gbr_drivelic_number_checker", R"({"number_field_name": "n", "authority_field_name": "a"})",
     "[settings][last_name_field_name]", kNotString},
    {"card_number_checker", R"({"card_number_field_name": "n"})", "[settings][check_field_name]", kNotString},

    // Passport IR checks take every member with Child.
    {"rus_passport_p01_ir",
     R"({"left_stat_text_presence_ir": "a", "right_stat_text_presence_ir": "b", "left_stat_text_presence_vis": "c",
         "output_field_name": "o"})",
     "[settings]", "no such child: right_stat_text_presence_vis"},
    {"rus_passport_p01_ir", "", "[settings]", "no such child: left_stat_text_presence_ir"},
    {"rus_passport_p04_ir",
     R"({"bottom_photo_mark_presence_ir": "a", "top_photo_mark_presence_ir": "b", "output_field_name": null})",
     "[settings][output_field_name]", kNotString},

    // Japanese dates.
    {"jpn_date", "{}", "[settings][sum_digits_confidence]", "node not a double"},
    {"jpn_date", R"({"sum_digits_confidence": "0.9"})", "[settings][sum_digits_confidence]", "node not a double"},
    {"jpn_date", R"({"sum_digits_confidence": 0.9, "remove_nonsense_fields": null})",
     "[settings][remove_nonsense_fields]", "node not a boolean"},
    {"jpn_date", "", "[settings]", "calling MaybeChild(sum_digits_confidence) from non-existing node"},

    // Cleaners.
    {"garbage_remover", R"({"min_cell_confidence": 0.5})", "[settings][garbage_alphabet]", kNotString},
    {"garbage_remover", R"({"garbage_alphabet": "x"})", "[settings][min_cell_confidence]", "node not a double"},
    {"garbage_remover", R"({"garbage_alphabet": "x", "not_garbage_alphabet": null, "min_cell_confidence": 1})",
     "[settings][not_garbage_alphabet]", kNotString},
    {"garbage_remover", R"({"garbage_alphabet": "x", "keep_empty_fields": null, "min_cell_confidence": 1})",
     "[settings][keep_empty_fields]", "node not a boolean"},
    {"garbage_remover", R"({"garbage_alphabet": "x", "min_percentage_of_garbage": "a", "min_cell_confidence": 1})",
     "[settings][min_percentage_of_garbage]", "node not a double"},
    {"garbage_remover", R"({"garbage_alphabet": "x", "min_cell_confidence": 1, "substring_remover": 1})",
     "[settings][substring_remover]", "node not a boolean"},
    {"garbage_remover", "", "[settings]", "calling MaybeChild(garbage_alphabet) from non-existing node"},
    {"symbols_near_digits_replacer", "{}", "[settings]", "no such child: alphabet_postprocessor"},
    {"symbols_near_digits_replacer", "", "[settings]", "no such child: alphabet_postprocessor"},
    {"symbols_near_digits_replacer",
     R"({"inverse": 1, "alphabet_postprocessor": {"mclass": "Postprocessor", "type": "dummy"}})", "[settings][inverse]",
     "node not a boolean"},
    {"symbols_near_digits_replacer",
     R"({"alphabet_postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "nonbreaking_separators": 5})",
     "[settings][nonbreaking_separators]", kNotString},
    {"symbols_near_digits_replacer", R"({"alphabet_postprocessor": {"mclass": "Postprocessor", "type": "no_such"}})",
     nullptr, "Postprocessor no_such is not registered"},
    {"symbols_near_digits_replacer", R"({"alphabet_postprocessor": {"type": "dummy"}})", nullptr,
     "Trying to configure Postprocessor dummy without specified \"mclass\""},
    {"leave_substrings", "{}", "[settings][substrings]", kNotArray},
    {"leave_substrings", R"({"substrings": ["ab", 5]})", "[settings][substrings]", kTrash},
    {"leave_substrings", "", "[settings]", "calling MaybeChild(substrings) from non-existing node"},
    {"usa_restriction_clutter_removal", R"({"first_word": 1})", "[settings][first_word]", kNotString},
    {"usa_restriction_clutter_removal", "", "[settings]", "calling MaybeChild(first_word) from non-existing node"},
    {"LI_chooser", R"({"first_letter_only": true})", "[settings][min_L_ratio]", "node not a double"},
    {"LI_chooser", R"({"min_L_ratio": 0.3, "first_letter_only": "yes"})", "[settings][first_letter_only]",
     "node not a boolean"},
    {"LI_chooser", "", "[settings]", "calling MaybeChild(min_L_ratio) from non-existing node"},

    // Normalizer.
    {"normalizer", R"({"normalize_after": 5})", "[settings][normalize_after]", kNotString},
    {"normalizer", R"({"normalize_before": null})", "[settings][normalize_before]", kNotString},
    {"normalizer", R"({"dont_normalize_before": ["."]})", "[settings][dont_normalize_before]", kNotString},

    // Field selectors and the checkbox.
    {"field_selector", R"({"exclusive_field_groups": []})", "[settings]",
     "no such child: allow_incomplete_field_groups"},
    {"field_selector", R"({"allow_incomplete_field_groups": 1, "exclusive_field_groups": []})",
     "[settings][allow_incomplete_field_groups]", "node not a boolean"},
    {"field_selector", R"({"allow_incomplete_field_groups": true})", "[settings]",
     "no such child: exclusive_field_groups"},
    {"field_selector", R"({"allow_incomplete_field_groups": true, "exclusive_field_groups": 5})",
     "[settings][exclusive_field_groups]", "Node::Length(): scalar nodes have no length"},
    {"field_selector", R"({"allow_incomplete_field_groups": true, "exclusive_field_groups": ["a"]})",
     "[settings][exclusive_field_groups][0]", kNotArray},
    {"field_selector", R"({"allow_incomplete_field_groups": true, "exclusive_field_groups": [["a", 1]]})",
     "[settings][exclusive_field_groups][0]", kTrash},
    {"field_selector", R"({"allow_incomplete_field_groups": false, "exclusive_field_groups": [["a"], []]})", nullptr,
     "FieldSelectorPostprocessor: field group at position 1 cannot be empty"},
    {"field_selector", R"({"allow_incomplete_field_groups": false, "exclusive_field_groups": [[], ["a"]]})", nullptr,
     "FieldSelectorPostprocessor: field group at position 0 cannot be empty"},
    {"field_alternatives_selector", R"({"output_field_name": "o"})", "[settings][postprocessor]",
     "calling MaybeChild(type) from non-existing node"},
    {"field_alternatives_selector", R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy"}})",
     "[settings][output_field_name]", kNotString},
    {"field_alternatives_selector",
     R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "output_field_name": "o",
         "field_scorer": 5})",
     "[settings][field_scorer]", kNotString},
    {"field_alternatives_selector",
     R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy"}, "output_field_name": "o",
         "field_scorer": "Overall"})",
     nullptr,
     "Failed to create FieldAlternativesSelectorPostprocessor. field_scorer node supports overall and "
     "min_best_cell_variant only"},
    {"checkbox", R"({"target_value": "X", "field_name_to_value": {}})", "[settings]",
     "no such child: output_field_name"},
    {"checkbox", R"({"output_field_name": "o", "field_name_to_value": {}})", "[settings]",
     "no such child: target_value"},
    {"checkbox", R"({"output_field_name": "o", "target_value": "X", "field_name_to_value": []})",
     "[settings][field_name_to_value]", kNotObject},
    {"checkbox", R"({"output_field_name": "o", "target_value": "X", "field_name_to_value": {"a": "1", "b": 1}})",
     "[settings][field_name_to_value][b]", kNotString},
    {"checkbox", R"({"output_field_name": 5, "target_value": "X", "field_name_to_value": {}})",
     "[settings][output_field_name]", kNotString},
};

std::string Expected(const ErrorCase& c, const std::string& document) {
  return c.node == nullptr ? c.message : "[" + document + "]" + c.node + ": " + c.message;
}

TEST(ConfigurationErrors, NameTheMemberInline) {
  for (const ErrorCase& c : kCases) {
    const std::string config = Config(c.key, c.settings);
    EXPECT_EQ(ErrorOf([&] { MakeFromText(config); }), Expected(c, "config")) << config;
    if (c.node != nullptr) {
      EXPECT_THROW(MakeFromText(config), std::invalid_argument) << config;
    }
  }
}

TEST(ConfigurationErrors, NameTheMemberInBundleFiles) {
  const Bundle bundle;
  int number = 0;
  for (const ErrorCase& c : kCases) {
    const std::string name = "docs/case_" + std::to_string(number++) + ".json";
    const std::string config = Config(c.key, c.settings);
    EXPECT_EQ(ErrorOf([&] { bundle.MakeFromFile(name, config); }), Expected(c, name)) << config;
  }
}

}  // namespace
