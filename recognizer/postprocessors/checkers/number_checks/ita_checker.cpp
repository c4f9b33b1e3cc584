// The Italian fiscal code against the holder's names, birth date and gender,
// and its check character. Beside the codes built with "Y" as both a
// consonant and a vowel, the codes of the published rule ("Y" a consonant
// only) pass, and so do codes whose digit positions carry the letters that
// stand for digits in codes issued twice (L M N P Q R S T U V for 0 to 9).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/field_comparison_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVWYZ";
constexpr std::string_view kVowels = "AEIOUY";
constexpr std::string_view kPublishedVowels = "AEIOU";
constexpr std::string_view kMonthLetters = "ABCDEHLMPRST";
constexpr std::string_view kAlphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigitLetters = "LMNPQRSTUV";
// The check-character values of the characters at odd places (first, third,
// ...) and at even places, in the order of kAlphanumerics.
constexpr std::array<int, 36> kOddValues = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 1,  0,  5,  7,  9,  13, 15, 17,
                                            19, 21, 2,  4,  18, 20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
constexpr std::array<int, 36> kEvenValues = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  0,  1,  2,  3,  4,  5,  6,  7,
                                             8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
// The code's positions that hold digits.
constexpr std::array<std::size_t, 7> kDigitPositions = {6, 7, 9, 10, 12, 13, 14};

std::string Letters(std::string_view text, std::string_view alphabet) {
  std::string letters;
  for (const char c : text) {
    if (alphabet.find(c) != std::string_view::npos) letters += c;
  }
  return letters;
}

// Consonants, then vowels, then "X", three letters; a given name with more
// than three consonants takes the first, third and fourth.
std::string NameCode(std::string_view name, std::string_view vowels, bool given_name) {
  const std::string consonants = Letters(name, kConsonants);
  if (given_name && consonants.size() > 3) return {consonants[0], consonants[2], consonants[3]};
  std::string code = (consonants + Letters(name, vowels)).substr(0, 3);
  code.resize(3, 'X');
  return code;
}

bool NameAgrees(std::string_view code, std::string_view name, bool given_name) {
  return code == NameCode(name, kVowels, given_name) || code == NameCode(name, kPublishedVowels, given_name);
}

char CheckCharacter(std::string_view code) {
  std::int64_t sum = 0;
  for (std::size_t p = 0; p < 15; ++p) {
    const std::size_t found = kAlphanumerics.find(At(code, static_cast<std::int64_t>(p)));
    const std::size_t index = found == std::string_view::npos ? 0 : found;
    sum += p % 2 == 0 ? kOddValues[index] : kEvenValues[index];
  }
  return static_cast<char>('A' + sum % 26);
}

}  // namespace

void ItaIdNumberCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                  const std::map<std::string, std::string>&) const {
  const auto& s = settings_;
  RunNumberCheck<5>(
      fields, *this, s.check_name,
      {&s.number_field_name, &s.gender_field_name, &s.birth_date_field_name, &s.name_field_name,
       &s.last_name_field_name},
      [](const auto& in) {
        if (Cells(*in[0]) != 16) return WrongLength();
        const std::string code = Best(*in[0]);
        const std::string gender = Best(*in[1]);
        const std::string birth = Best(*in[2]);
        // The digits of the date with their substitution letters read back.
        std::string digits = code;
        for (const std::size_t p : kDigitPositions) {
          const std::size_t letter = p < digits.size() ? kDigitLetters.find(digits[p]) : std::string_view::npos;
          if (letter != std::string_view::npos) digits[p] = static_cast<char>('0' + letter);
        }
        const bool names_agree = NameAgrees(Cut(code, 0, 3), Best(*in[4]), false) &&
                                 NameAgrees(Cut(code, 3, 3), Best(*in[3]), true);
        const bool year_agrees = ReadInteger(Cut(birth, 8, 2)) == ReadInteger(Cut(digits, 6, 2));
        const std::int64_t month = ReadInteger(Cut(birth, 3, 2));
        const bool month_agrees =
            month >= 1 && month <= 12 && At(code, 8) == kMonthLetters[static_cast<std::size_t>(month - 1)];
        const std::int64_t day = ReadInteger(Cut(digits, 9, 2));
        const std::int64_t birth_day = ReadInteger(Cut(birth, 0, 2));
        const bool day_agrees =
            !gender.empty() && ((gender[0] == 'F' && day - 40 == birth_day) || (gender[0] == 'M' && day == birth_day));
        return PassedIf(names_agree && year_agrees && month_agrees && day_agrees && At(code, 15) == CheckCharacter(code));
      });
}

}  // namespace tolvex_internal
