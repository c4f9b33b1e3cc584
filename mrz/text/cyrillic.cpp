#include "mrz/mrz_cyrillic.h"

#include <array>

namespace qz::ocr {

namespace {

// Code -> Cyrillic capital, 0 for codes without one; covers '0' to 'Z'.
constexpr char16_t kFirst = u'0';
constexpr char16_t kLast = u'Z';

constexpr std::array<char16_t, kLast - kFirst + 1> MakeTable() {
  std::array<char16_t, kLast - kFirst + 1> table{};
  constexpr struct {
    char16_t latin;
    char16_t cyrillic;
  } kPairs[] = {
      {u'A', u'А'}, {u'B', u'Б'}, {u'V', u'В'}, {u'G', u'Г'}, {u'D', u'Д'}, {u'E', u'Е'}, {u'2', u'Ё'},
      {u'J', u'Ж'}, {u'Z', u'З'}, {u'I', u'И'}, {u'Q', u'Й'}, {u'K', u'К'}, {u'L', u'Л'}, {u'M', u'М'},
      {u'N', u'Н'}, {u'O', u'О'}, {u'P', u'П'}, {u'R', u'Р'}, {u'S', u'С'}, {u'T', u'Т'}, {u'U', u'У'},
      {u'F', u'Ф'}, {u'H', u'Х'}, {u'C', u'Ц'}, {u'3', u'Ч'}, {u'4', u'Ш'}, {u'W', u'Щ'}, {u'X', u'Ъ'},
      {u'Y', u'Ы'}, {u'9', u'Ь'}, {u'6', u'Э'}, {u'7', u'Ю'}, {u'8', u'Я'},
  };
  for (const auto& pair : kPairs) table[pair.latin - kFirst] = pair.cyrillic;
  return table;
}

constexpr auto kTable = MakeTable();

char16_t Lookup(std::uint16_t code) { return code < kFirst || code > kLast ? 0 : kTable[code - kFirst]; }

}  // namespace

bool IsMrzTransliterable(std::uint16_t code) { return Lookup(code) != 0; }

std::uint16_t MrzCharToCyrillic(std::uint16_t code) {
  const char16_t letter = Lookup(code);
  return letter == 0 ? code : letter;
}

}  // namespace qz::ocr
