// The Australian licence and card number checkers: length in bytes of the
// best string and alphabet, no check digit.

#include <cstddef>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLettersAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void CheckFormat(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker, const DocumentNumberCheckSettings& s,
                 std::size_t min_length, std::size_t max_length, std::string_view alphabet) {
  RunNumberCheck<1>(fields, checker, s.check_name, {&s.number_field_name}, [&](const auto& in) {
    const std::string number = Best(*in[0]);
    if (number.size() < min_length || number.size() > max_length) return WrongLength();
    return PassedIf(number.find_first_not_of(alphabet) == std::string::npos);
  });
}

}  // namespace

#define TOLVEX_AUS_FORMAT_CHECKER(Class, min_length, max_length, alphabet)                                   \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) \
      const {                                                                                             \
    CheckFormat(fields, *this, settings_, min_length, max_length, alphabet);                          \
  }

TOLVEX_AUS_FORMAT_CHECKER(AusActLicNumberCheckerPostprocessor, 1, 10, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusActCardNumberCheckerPostprocessor, 10, 10, kLettersAndDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusNswLicNumberCheckerPostprocessor, 6, 8, kLettersAndDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusNswCardNumberCheckerPostprocessor, 10, 10, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusNtLicNumberCheckerPostprocessor, 1, 10, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusNtCardNumberCheckerPostprocessor, 6, 8, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusQldLicNumberCheckerPostprocessor, 8, 9, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusQldCardNumberCheckerPostprocessor, 10, 10, kLettersAndDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusSaLicNumberCheckerPostprocessor, 6, 6, kLettersAndDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusTasLicNumberCheckerPostprocessor, 6, 8, kLettersAndDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusVicLicNumberCheckerPostprocessor, 1, 10, kDigits)
TOLVEX_AUS_FORMAT_CHECKER(AusWaLicNumberCheckerPostprocessor, 7, 7, kDigits)

#undef TOLVEX_AUS_FORMAT_CHECKER

}  // namespace tolvex_internal
