#include "common/utf_conversions.h"

#include <iterator>

#include <utf8cpp/utf8.h>

namespace qz::common {

namespace {

// utf8::utf8to16 with a shortcut for ASCII bytes, which most recognised text
// consists of; every other sequence goes through utf8::next, so results and
// exceptions are the library's.
template <typename Units>
Units DecodeToUtf16(const std::string& utf8) {
  Units units(utf8.size(), 0);  // never more units than bytes
  std::size_t count = 0;
  auto it = utf8.begin();
  const auto end = utf8.end();
  while (it != end) {
    const auto byte = static_cast<unsigned char>(*it);
    if (byte < 0x80) {
      units[count++] = byte;
      ++it;
      continue;
    }
    const std::uint32_t cp = utf8::next(it, end);
    if (cp > 0xFFFF) {
      units[count++] = static_cast<std::uint16_t>((cp >> 10) + 0xD7C0);
      units[count++] = static_cast<std::uint16_t>((cp & 0x3FF) + 0xDC00);
    } else {
      units[count++] = static_cast<std::uint16_t>(cp);
    }
  }
  units.resize(count);
  return units;
}

}  // namespace

std::vector<std::uint16_t> Utf8ToUtf16(const std::string& utf8) {
  return DecodeToUtf16<std::vector<std::uint16_t>>(utf8);
}

std::wstring Utf8ToWide(const std::string& utf8) { return DecodeToUtf16<std::wstring>(utf8); }

std::u32string Utf8ToUtf32(const std::string& utf8) {
  std::u32string code_points;
  code_points.reserve(utf8.size());
  utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(code_points));
  return code_points;
}

std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  std::string utf8;
  utf8.reserve(units.size());
  utf8::utf16to8(units.begin(), units.end(), std::back_inserter(utf8));
  return utf8;
}

std::string Utf16CharToUtf8(std::uint16_t unit) {
  std::string utf8;
  utf8::utf16to8(&unit, &unit + 1, std::back_inserter(utf8));
  return utf8;
}

std::string WideToUtf8(const std::wstring& units) {
  std::string utf8;
  utf8.reserve(units.size());
  // utf16to8 keeps the low 16 bits of every element.
  utf8::utf16to8(units.begin(), units.end(), std::back_inserter(utf8));
  return utf8;
}

std::string Utf16BufferToUtf8(const std::uint16_t* units, std::size_t count) {
  std::string utf8;
  if (count == 0) return utf8;
  utf8.reserve(count);
  utf8::utf16to8(units, units + count, std::back_inserter(utf8));
  const std::size_t nul = utf8.find('\0');
  if (nul != std::string::npos) utf8.resize(nul);
  return utf8;
}

bool IsValidUtf8(const std::vector<std::uint8_t>& bytes) {
  return utf8::is_valid(bytes.begin(), bytes.end());
}

}  // namespace qz::common
