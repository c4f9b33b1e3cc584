// The checkers of numbers printed with separators at fixed places (the
// Salvadoran DUI and NIT, the Uruguayan identity number): pieces cut at
// fixed positions make a compact number, the separators dropped unexamined,
// whose weighted check digit is then tested.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"
#include "recognizer/postprocessors/checkers/number_checks/check_digit_rules.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

constexpr char kNoInputFields[] = "no input fields";

constexpr std::array<std::int64_t, 8> kSlvWeights = {9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::int64_t, 13> kNitDescending = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::int64_t, 13> kNitCyclic = {2, 7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::int64_t, 7> kUryWeights = {2, 9, 8, 7, 6, 3, 4};

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

TOLVEX_RUN_STEP(SlvNumberCheckerPostprocessor) {
  if (!PassResolutionGate(fields, *this, settings_.check_name)) return;
  // A missing and a refused number share one reason here.
  const auto it = fields.find(settings_.number_field_name);
  if (it == fields.end() || !it->second.is_accepted) {
    WriteResult(fields, settings_.check_name, Undefined(kNoInputFields));
    return;
  }
  CheckResult result = WrongLength();
  if (Cells(it->second) == 10) {
    const std::string n = Best(it->second);
    const std::string c = Join({Cut(n, 0, 8), Cut(n, 9, 1)});
    try {
      // Unreduced: a sum divisible by 10 expects 10, which no digit is.
      result = PassedIf(DigitValue(At(c, 8)) == 10 - WeightedSum(c, kSlvWeights) % 10);
    } catch (const CheckIndexOutside&) {
      result = Failed();
    }
  }
  WriteResult(fields, settings_.check_name, result);
}

TOLVEX_RUN_STEP(SlvNitCheckerPostprocessor) {
  RunNumberCheck<2>(fields, *this, settings_.check_name,
                    {&settings_.number_field_name, &settings_.birth_date_field_name}, [](const auto& in) {
                      if (Cells(*in[0]) != 17) return WrongLength();
                      const std::string n = Best(*in[0]);
                      const std::string b = Best(*in[1]);
                      // A birth date without its year digits confirms nothing.
                      if (b.size() < 8) return Failed();
                      const std::string c = Join({Cut(n, 0, 4), Cut(n, 5, 6), Cut(n, 12, 3), Cut(n, 16, 1)});
                      // DDMMYY of a DD.MM.YYYY text; one of 8 or 9 bytes
                      // compares only the year digits it has.
                      const std::string d = Join({Cut(b, 0, 2), Cut(b, 3, 2), Cut(b, 8, 2)});
                      bool date_ok = true;
                      for (std::size_t i = 0; i < d.size(); ++i) date_ok = date_ok && At(c, 4 + i) == d[i];
                      std::int64_t v = 0;
                      if (static_cast<signed char>(At(c, 10)) <= '0') {
                        const std::int64_t r = WeightedSum(c, kNitDescending) % 11;
                        v = r == 10 ? 0 : r;
                      } else {
                        const std::int64_t r = WeightedSum(c, kNitCyclic) % 11;
                        v = r == 0 || r == 1 ? 0 : 11 - r;
                      }
                      return PassedIf(date_ok && DigitValue(At(c, 13)) == v);
                    });
}

TOLVEX_RUN_STEP(UryIdNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    const std::size_t cells = Cells(*in[0]);
    if (cells != 9 && cells != 11 && cells != 12) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string c = n.size() == 11   ? Join({Cut(n, 0, 1), Cut(n, 2, 3), Cut(n, 6, 3), Cut(n, 10, 1)})
                          : n.size() == 12 ? Join({Cut(n, 1, 1), Cut(n, 3, 3), Cut(n, 7, 3), Cut(n, 11, 1)})
                                           : Join({Cut(n, 0, 7), Cut(n, 8, 1)});
    const std::int64_t d = 10 - WeightedSum(c, kUryWeights) % 10;
    const std::int64_t check = DigitValue(At(c, 7));
    // A remainder of 0 accepts "0" (d - 10) as well as ":" (d).
    return PassedIf(check == d || check == d - 10);
  });
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
