#pragma once
// The document-number checkers that compare the number with other fields of
// the same document: the birth date and gender a number encodes (Argentina,
// United Arab Emirates, Armenia, Bahrain, China, Cuba, Djibouti, Algeria,
// Jordan, Indonesia, Italy), a longer number that must contain it (Australia,
// Cameroon, Comoros), and the signature areas of a Canadian passport. Each
// writes "passed", "failed" or "undefined" (with "reason") into its check
// field. Every member is a required string, read with MaybeChild and
// AsString ("node not a string" with the member's path) in the order the
// class lists them; names are kept as written, other members are ignored.

#include <string>

#include "common/json_node.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/declare_postprocessor.h"
#include "recognizer/utils/date_format.h"

namespace tolvex_internal {

// Whether a lies before b: by year, then month, then day; equal dates are
// not earlier.
bool IsDateEarlier(const utils::Date& a, const utils::Date& b);

// The checkers that name a number, a birth date and a gender (class, key,
// members in reading order).
#define TOLVEX_FIELD_COMPARISON_CHECKERS(X)                                                                 \
  X(ArgTinCheckerPostprocessor, "arg_tin_checker", kNumber, kGender, kCheck)                               \
  X(AreIdNumberCheckerPostprocessor, "are_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(ArmIdNumberCheckerPostprocessor, "arm_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(BhrIdNumberCheckerPostprocessor, "bhr_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(BhrPspIdNumberCheckerPostprocessor, "bhr_psp_id_number_checker", kNumber, kBirthDate, kCheck)          \
  X(ChnIdNumberCheckerPostprocessor, "chn_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(CubsNumberCheckerPostprocessor, "cub_number_checker", kNumber, kBirthDate, kCheck)                     \
  X(DjiIdNumberCheckerPostprocessor, "dji_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(DzaIdNumberCheckerPostprocessor, "dza_id_number_checker", kNumber, kBirthDate, kCheck)                 \
  X(IdnDrvlicIdNumberCheckerPostprocessor, "idn_drvlic_id_number_checker", kNumber, kBirthDate, kCheck)    \
  X(IdnDrvlicNumberCheckerPostprocessor, "idn_drvlic_number_checker", kNumber, kBirthDate, kCheck)         \
  X(JorIdNumberCheckerPostprocessor, "jor_id_number_checker", kNumber, kGender, kBirthDate, kCheck)

#define TOLVEX_DECLARE_FIELD_COMPARISON_CHECKER(Class, key, ...) \
  TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, IdCheckSettings)
TOLVEX_FIELD_COMPARISON_CHECKERS(TOLVEX_DECLARE_FIELD_COMPARISON_CHECKER)
#undef TOLVEX_DECLARE_FIELD_COMPARISON_CHECKER

// "aus_num_number_checker", "com_number_checker": "number_field_name",
// "big_number_field_name", "check_name".
struct ContainedNumberCheckSettings {
  std::string number_field_name;
  std::string big_number_field_name;
  std::string check_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(AusNumNumberCheckerPostprocessor, "aus_num_number_checker",
                                        ContainedNumberCheckSettings)
TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(ComNumberCheckerPostprocessor, "com_number_checker",
                                        ContainedNumberCheckSettings)

// "cmr_id_number_checker": "sn_field_name" (the shorter number),
// "sdk_field_name" (the longer one), "check_name".
struct CmrIdNumberCheckSettings {
  std::string sn_field_name;
  std::string sdk_field_name;
  std::string check_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(CmrIdNumberCheckerPostprocessor, "cmr_id_number_checker",
                                        CmrIdNumberCheckSettings)

// "can_passport_signature_checker": the verdict fields of the two signature
// areas, the birth-date and issue-date fields, the check field.
struct CanPassportSignatureCheckSettings {
  std::string check_signature_presence;
  std::string check_signature2_presence;
  std::string birth_date;
  std::string issue_date;
  std::string check_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(CanPassportSignatureCheckerPostprocessor, "can_passport_signature_checker",
                                        CanPassportSignatureCheckSettings)

// "ita_id_number_checker": read as "number_field_name",
// "birth_date_field_name", "gender_field_name", "name_field_name",
// "last_name_field_name", "check_name".
struct ItaIdNumberCheckSettings {
  std::string name_field_name;
  std::string last_name_field_name;
  std::string birth_date_field_name;
  std::string number_field_name;
  std::string gender_field_name;
  std::string check_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(ItaIdNumberCheckerPostprocessor, "ita_id_number_checker",
                                        ItaIdNumberCheckSettings)

}  // namespace tolvex_internal
