#pragma once
// The character set of the Russian passport's printed fields: the digits, the
// 33 Cyrillic capitals in alphabetical order (Ё between Е and Ж) and the Latin
// capitals with U in the place of I, so that the Latin part holds U twice and
// no I. The issuing-authority and birth-place postprocessors look for a full
// stop directly followed by one of these characters.

#include <cstdint>
#include <string>
#include <vector>

#include "common/utf_conversions.h"

namespace qz::common {

// 69 characters, 102 bytes of UTF-8.
inline const std::string kRusPassportAlphabet =
    "0123456789"
    "\u0410\u0411\u0412\u0413\u0414\u0415\u0401\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F"
    "\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042A\u042B\u042C\u042D\u042E\u042F"
    "ABCDEFGHUJKLMNOPQRSTUVWXYZ";

// One UTF-16 unit per character, in the same order. Defined after the UTF-8
// text in this header, so it is built after it.
inline const std::vector<std::uint16_t> kRusPassportAlphabetUtf16 = Utf8ToUtf16(kRusPassportAlphabet);

}  // namespace qz::common
