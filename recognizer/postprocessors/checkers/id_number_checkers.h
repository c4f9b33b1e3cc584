#pragma once
// The personal ID-number checkers: each compares a national identity number,
// a taxpayer number or another document value with related fields of the
// same document (the birth date and gender that a number encodes, the
// holder's names, the licence categories of both sides, the issuer in the
// MRZ, the substitution mask of a card number) and writes "passed", "failed"
// or "undefined" (with the attribute "reason") into a check field.
//
// Their members name fields of the collection (all strings):
//   "number_field_name"      the identity number to check
//   "tin_field_name"         the taxpayer number (the two TIN checkers)
//   "birth_date_field_name"  the birth date the number must agree with
//   "gender_field_name"      the gender the number must agree with
//   "check_name"             the check field that gets the verdict
//   "categories_field_name", "categories_back_field_name"
//                            the licence categories as read on the front and
//                            on the back
// A required member is read with MaybeChild and AsString: absent, null or not
// a string is "node not a string" with the member's path. An optional member
// is read only when present (HasChild): then null or another type fails the
// same way; when absent its name stays empty, its flag false, and the run
// step leaves it out of the comparison. Members are read in the order each
// class lists them, so the first bad one decides the error; names are kept as
// written and other members are ignored.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json_node.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct IdCheckSettings {
  std::string number_field_name;
  std::string tin_field_name;
  std::string birth_date_field_name;
  std::string gender_field_name;
  std::string check_name;
  std::string categories_field_name;
  std::string categories_back_field_name;
  // Whether the birth date and the gender were configured (always, where
  // they are required).
  bool has_birth_date = false;
  bool has_gender = false;
};

enum class IdCheckMember {
  kNumber,
  kTin,
  kBirthDate,
  kOptionalBirthDate,
  kGender,
  kOptionalGender,
  kCheck,
  kCategories,
  kCategoriesBack,
};

// Reads the members in the given order.
IdCheckSettings ReadIdCheckSettings(const qz::yajl::Node& settings, std::initializer_list<IdCheckMember> members);

// The checkers that hold nothing but these names: class, key, members in
// reading order.
#define TOLVEX_ID_NUMBER_CHECKERS(X)                                                                                \
  X(SrbIdNumberCheckerPostprocessor, "srb_id_number_checker", kNumber, kGender, kBirthDate, kCheck)                \
  X(TwnIdNumberCheckerPostprocessor, "twn_id_number_checker", kNumber, kGender, kCheck)                            \
  X(TzaIdNumberCheckerPostprocessor, "tza_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(RouIdNumberCheckerPostprocessor, "rou_id_number_checker", kNumber, kOptionalBirthDate, kOptionalGender, kCheck) \
  X(RouRpIdNumberCheckerPostprocessor, "rou_rp_id_number_checker", kNumber, kOptionalGender, kCheck)               \
  X(KgzIdTinCheckerPostprocessor, "kgz_id_tin_checker", kTin, kBirthDate, kOptionalGender, kCheck)                 \
  X(KwtIdNumberCheckerPostprocessor, "kwt_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(KwtPassportIdNumberCheckerPostprocessor, "kwt_passport_id_number_checker", kNumber, kBirthDate, kCheck)        \
  X(SgpIdNumberCheckerPostprocessor, "sgp_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(SgpPspIdNumberCheckerPostprocessor, "sgp_psp_id_number_checker", kNumber, kBirthDate, kCheck)                  \
  X(SweIdNumberCheckerPostprocessor, "swe_id_number_checker", kNumber, kBirthDate, kOptionalGender, kCheck)        \
  X(SlvNitCheckerPostprocessor, "slv_nit_checker", kNumber, kBirthDate, kCheck)                                    \
  X(SsdCategoriesCheckerPostprocessor, "ssd_categories_checker", kCategories, kCategoriesBack, kCheck)             \
  X(SvkIdNumberCheckerPostprocessor, "svk_id_number_checker", kNumber, kBirthDate, kOptionalGender, kCheck)        \
  X(SycIdNumberCheckerPostprocessor, "syc_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(UgaIdNumberCheckerPostprocessor, "uga_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(VnmIdNumberCheckerPostprocessor, "vnm_id_number_checker", kNumber, kBirthDate, kCheck)                         \
  X(ZafIdNumberCheckerPostprocessor, "zaf_id_number_checker", kNumber, kBirthDate, kGender, kCheck)                \
  X(ZafNumberCheckerPostprocessor, "zaf_number_checker", kNumber, kBirthDate, kCheck)

#define TOLVEX_DECLARE_ID_NUMBER_CHECKER(Class, key, ...) \
  TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, IdCheckSettings)
TOLVEX_ID_NUMBER_CHECKERS(TOLVEX_DECLARE_ID_NUMBER_CHECKER)
#undef TOLVEX_DECLARE_ID_NUMBER_CHECKER

// UTF-16 code units.
using Utf16Text = std::vector<std::uint16_t>;

// "ukr_id_tin_checker": "tin_field_name", "birth_date_field_name",
// "gender_field_name", "check_name", all required.
TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(
    UkrIdTinCheckerPostprocessor, "ukr_id_tin_checker", IdCheckSettings,
    // Whether the TIN's first five characters (all of it when shorter) are
    // the number of days from 31.12.1899 to the birth date ("DD.MM.YYYY"),
    // written with leading zeros to five digits. A birth date that does not
    // read as a date never matches.
    bool MatchesBirthDate(const std::string& birth_date, const std::string& tin) const;)

// "egy_id_number_checker": "number_field_name", "check_name",
// "gender_field_name" (optional), "birth_date_field_name" (optional) and
// "replace" (optional), an object from a text to its replacement, both UTF-8,
// that the run step applies to the recognised number before testing it. An
// empty text to replace, or a replacement that contains the text it
// replaces, could never be applied to the end: such a table is refused with
// std::invalid_argument naming "replace" (its path) and the text.
struct EgyIdNumberCheckSettings {
  IdCheckSettings fields;
  std::map<Utf16Text, Utf16Text> replacements;
  // The table's entries in the order ApplyReplacements takes them.
  std::vector<std::pair<Utf16Text, Utf16Text>> replacement_order;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(
    EgyIdNumberCheckerPostprocessor, "egy_id_number_checker", EgyIdNumberCheckSettings,
    // The text after the table: keys are taken longest first (keys of equal
    // length in the table's order), and each, while it occurs, has its first
    // occurrence replaced by its value, so that an occurrence formed by a
    // replacement and its neighbours is replaced in turn. At most 16 + 8 x
    // the text's length replacements are made in all, which ends any key
    // that would otherwise be replaced without end.
    Utf16Text ApplyReplacements(Utf16Text text) const;)

// "mrz_issuer_checker": "mrz_issuer_field_name" (the issuing state read from
// the MRZ), "check_name", and "exceptions" (optional): an object whose
// members, issuer codes as the MRZ holds them, give one further
// document-type prefix (a string) or several (an array of strings) that
// also pass.
struct MRZIssuerCheckSettings {
  std::string mrz_issuer_field_name;
  std::string check_name;
  std::map<std::string, std::vector<std::string>> exceptions;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(MRZIssuerCheckerPostprocessor, "mrz_issuer_checker", MRZIssuerCheckSettings)

// "mus_number_checker": "number_field_name", "surname_field_name",
// "birth_date_field_name", "check_name", all required, read in this order.
struct MusNumberCheckSettings {
  std::string number_field_name;
  std::string surname_field_name;
  std::string birth_date_field_name;
  std::string check_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(MusNumberCheckerPostprocessor, "mus_number_checker", MusNumberCheckSettings)

// "gbr_drivelic_number_checker": "number_field_name",
// "last_name_field_name", "authority_field_name", "birth_date_field_name",
// "name_field_name", "check_name" and "honorifics", a required array of the
// title words that may stand in the name field.
struct GbrDrivelicNumberCheckSettings {
  std::string number_field_name;
  std::string last_name_field_name;
  std::string authority_field_name;
  std::string birth_date_field_name;
  std::string name_field_name;
  std::string check_name;
  std::vector<std::string> honorifics;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(GbrDrivelicNumberCheckerPostprocessor, "gbr_drivelic_number_checker",
                                        GbrDrivelicNumberCheckSettings)

// "card_number_checker": "check_field_name" (the check field),
// "card_number_field_name" and "substitution_mask_field_name" (the field
// with the number's substitution mask), all required.
struct CardNumberCheckSettings {
  std::string check_field_name;
  std::string card_number_field_name;
  std::string substitution_mask_field_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(CardNumberCheckerPostprocessor, "card_number_checker", CardNumberCheckSettings)

}  // namespace tolvex_internal
