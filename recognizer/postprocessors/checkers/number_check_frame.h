#pragma once
// The frame every document-number checker's run step carries out, in this
// order, the first step that decides ending the run:
//
//   1. "check_1000000010001" (the image-resolution check) must be in the
//      collection: otherwise std::runtime_error "Postprocessor <key> has no
//      field check_1000000010001", nothing changed.
//   2. Its best string exactly "failed": the check field's value alone
//      becomes "undefined" with "reason" "DPI is too low" (its confidence,
//      other attributes and flags kept; the field is made when absent).
//   3. Every input field present, in the checker's order: otherwise
//      "undefined", "not all comparison fields are presented".
//   4. Every input field accepted, in the same order: otherwise
//      "undefined", "comparison fields are not accepted".
//   5. and 6. The checker's own length rule and algorithm, whose result
//      replaces the check field whole (a fresh field of the verdict word,
//      "reason" added where the result carries one).
//
// Nothing is inserted by a look-up; the check field is the only field the
// frame writes. Positions cut out of a text never read outside it: a cut
// that starts at or past the end is empty, and an index outside a text or a
// table ends the check with "failed" (CheckIndexOutside, caught by the frame).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/ocr_records.h"
#include "ocr/postprocessor.h"

namespace tolvex_internal::number_checks {

inline constexpr char kResolutionCheckField[] = "check_1000000010001";
inline constexpr char kDpiTooLow[] = "DPI is too low";
inline constexpr char kFieldsNotPresented[] = "not all comparison fields are presented";
inline constexpr char kFieldsNotAccepted[] = "comparison fields are not accepted";
inline constexpr char kUnexpectedLength[] = "unexpected number length";

enum class Verdict { kPassed, kFailed, kUndefined };

// What a checker's own steps decide: a verdict and, where it has one, its
// reason (every "undefined" has one).
struct CheckResult {
  Verdict verdict = Verdict::kFailed;
  const char* reason = nullptr;
};

inline CheckResult Passed() { return {Verdict::kPassed, nullptr}; }
inline CheckResult Failed() { return {Verdict::kFailed, nullptr}; }
inline CheckResult PassedIf(bool condition) { return condition ? Passed() : Failed(); }
inline CheckResult Undefined(const char* reason) { return {Verdict::kUndefined, reason}; }
inline CheckResult WrongLength() { return Undefined(kUnexpectedLength); }

// Thrown by the position helpers below when an index falls outside a text
// or a table; the frame turns it into "failed". It never leaves a checker.
struct CheckIndexOutside {};

// The byte at `index`, or CheckIndexOutside.
char At(std::string_view text, std::int64_t index);
// The entry of a table at `index`, or CheckIndexOutside.
template <typename T>
const T& TableAt(std::span<const T> table, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= table.size()) throw CheckIndexOutside{};
  return table[static_cast<std::size_t>(index)];
}
// The bytes from `start`, at most `count` of them; empty when `start` is at
// or past the end.
std::string_view Cut(std::string_view text, std::size_t start, std::size_t count = std::string_view::npos);
// A character's value as the checkers compute it: its byte read as a signed
// 8-bit number minus the code of "0" (so a digit gives its value, anything
// else a number outside 0..9, possibly negative).
inline int DigitValue(char c) { return static_cast<int>(static_cast<signed char>(c)) - '0'; }
// A decimal integer as C's atoi reads it: leading white space and one sign
// accepted, reading stops at the first non-digit, no digits give 0. Values
// are capped so that no text overflows.
std::int64_t ReadInteger(std::string_view text);
// Whether every byte is an ASCII digit (an empty text: true).
bool AllDigits(std::string_view text);

// A fresh verdict field: the word's OcrString, the default confidence, no
// attributes, accepted, not terminal. Built once per word; writing one copies
// it over the check field, which reuses the storage of an earlier verdict.
const qz::ocr::OcrField& VerdictField(Verdict verdict);

// Step 1 and 2. Answers false when the resolution check has decided (the
// check field written). The checker's key is read only for the error.
bool PassResolutionGate(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                        const std::string& check_name);

// Writes a result as the replacing verdict into the check field.
void WriteResult(qz::ocr::OcrFieldCollection& fields, const std::string& check_name, const CheckResult& result);

// Steps 3 and 4 over the named inputs (a null name is an optional input that
// is not configured: skipped, its pointer null). Answers false after writing
// the verdict when one is missing or not accepted; else fills `found`.
bool FindInputs(qz::ocr::OcrFieldCollection& fields, const std::string& check_name,
                std::span<const std::string* const> names, std::span<const qz::ocr::OcrField*> found);

// The whole frame: steps 1 to 4, then `check(inputs)` for steps 5 and 6,
// written as the replacing verdict. `check` takes a
// std::array<const qz::ocr::OcrField*, N>; an index outside a text or a
// table it throws as CheckIndexOutside gives "failed".
template <std::size_t N, typename Check>
void RunNumberCheck(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                    const std::string& check_name, const std::array<const std::string*, N>& names, Check&& check) {
  if (!PassResolutionGate(fields, checker, check_name)) return;
  std::array<const qz::ocr::OcrField*, N> inputs{};
  if (!FindInputs(fields, check_name, names, inputs)) return;
  CheckResult result;
  try {
    result = check(inputs);
  } catch (const CheckIndexOutside&) {
    result = Failed();
  }
  WriteResult(fields, check_name, result);
}

// The best string of a field's value as UTF-8. A cell without variants
// raises the OCR types' std::out_of_range; best variants that are no UTF-16
// text (a lone surrogate) raise CheckIndexOutside, so that a garbled number
// is "failed" rather than an escaping conversion error.
std::string Best(const qz::ocr::OcrField& field);
// The cell count of a field's value.
inline std::size_t Cells(const qz::ocr::OcrField& field) { return field.value.cells.size(); }

}  // namespace tolvex_internal::number_checks
