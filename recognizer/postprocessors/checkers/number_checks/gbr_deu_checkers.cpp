// The British and German driving-licence number checkers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/licence_numbers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"

namespace tolvex_internal {

using namespace number_checks;

bool DeuDrivelicCheckCharMatches(const std::int32_t* codes, int length, const qz::ocr::OcrCell& check_cell) {
  if (length != 9) return false;
  std::int64_t sum = 0;
  for (int i = 0; i < length; ++i) {
    const std::int64_t c = codes[i];
    sum += (c >= '0' && c <= '9' ? c - '0' : c - 55) * (9 - i);
  }
  const std::int64_t r = sum % 11;
  const std::uint16_t best = check_cell.GetBestByConfidence().value;
  // The first UTF-8 byte of the best variant: a code unit above 0x7F never
  // starts with an ASCII byte.
  return best < 0x80 && (r == 10 ? best == 'X' : best == '0' + r);
}

bool InsertGbrIssueNumberSpace(qz::ocr::OcrString& number) {
  if (number.cells.size() != 18) return false;
  qz::ocr::OcrCell space;
  space.variants.push_back({static_cast<std::uint16_t>(' '), 1.0f, 0.0f});
  space.confidence = 1.0f;
  number.cells.insert(number.cells.begin() + 16, std::move(space));
  return true;
}

namespace {

// The surname as the licence number's first five characters carry it.
std::string GbrSurnameKey(const std::string& surname) {
  std::string_view name = surname;
  std::string key;
  if (name.substr(0, 3) == "MAC") {
    key = "MC";
    name.remove_prefix(3);
  }
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') key += c;
  }
  key.resize(std::max<std::size_t>(key.size(), 5), '9');
  key.resize(5);
  return key;
}

// The initials of the given names, less one per honorific that stands in them.
std::string GbrInitials(const std::string& names, const std::vector<std::string>& honorifics) {
  std::string initials;
  if (!names.empty()) initials += names[0];
  for (std::size_t p = 1; p + 1 < names.size(); ++p) {
    if (names[p] == ' ') initials += names[p + 1];
  }
  std::size_t titles = 0;
  for (const std::string& honorific : honorifics) {
    if (names.find(honorific + ' ') != std::string::npos) ++titles;
  }
  initials.erase(0, std::min(titles, initials.size()));
  return initials;
}

}  // namespace

void GbrDrivelicNumberCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                        const std::map<std::string, std::string>&) const {
  const auto& s = settings_;
  RunNumberCheck<5>(
      fields, *this, s.check_name,
      {&s.number_field_name, &s.last_name_field_name, &s.authority_field_name, &s.birth_date_field_name,
       &s.name_field_name},
      [&](const auto& in) {
        // The rewrite stays whatever the verdict; the field is the collection's own.
        qz::ocr::OcrField& number_field = fields.find(s.number_field_name)->second;
        InsertGbrIssueNumberSpace(number_field.value);
        const std::string number = Best(number_field);
        const std::string authority = Best(*in[2]);
        if (Cells(number_field) == 8) {
          return PassedIf((authority == "DVA" || authority == "DVLNI") && AllDigits(number));
        }
        if (Cells(number_field) != 19) return WrongLength();
        if (authority != "DVLA") return Failed();
        if (number.substr(0, 5) != GbrSurnameKey(Best(*in[1]))) return Failed();
        const std::string birth = Best(*in[3]);
        if (At(number, 5) != At(birth, 8)) return Failed();
        const std::int64_t month = ReadInteger(Cut(number, 6, 2));
        const std::int64_t birth_month = ReadInteger(Cut(birth, 3, 2));
        if (month != birth_month && month != birth_month + 50) return Failed();
        if (Cut(number, 8, 2) != Cut(birth, 0, 2)) return Failed();
        if (At(number, 10) != At(birth, 9)) return Failed();
        const std::string initials = GbrInitials(Best(*in[4]), s.honorifics);
        if (initials.empty()) return WrongLength();
        const std::string expected = initials.size() >= 2 ? initials.substr(0, 2) : initials + '9';
        return PassedIf(Cut(number, 11, 2) == expected);
      });
}

void DeuDrivelicNumberCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                        const std::map<std::string, std::string>&) const {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    if (Cells(*in[0]) != 11) return WrongLength();
    Best(*in[0]);  // a cell without variants is the OCR types' error
    // The check character of the first nine cells is the tenth cell; the
    // eleventh is not examined.
    const auto& cells = in[0]->value.cells;
    std::int32_t codes[9];
    for (int i = 0; i < 9; ++i) codes[i] = cells[static_cast<std::size_t>(i)].GetBestByConfidence().value;
    return PassedIf(DeuDrivelicCheckCharMatches(codes, 9, cells[9]));
  });
}

}  // namespace tolvex_internal
