#pragma once
// The MRZ's Latin letters and digits as the Cyrillic capitals they stand for
// in documents written in Cyrillic (33 letters: A->А ... 2->Ё, 3->Ч, 4->Ш,
// 6->Э, 7->Ю, 8->Я, 9->Ь, Q->Й, W->Щ, X->Ъ, Y->Ы).

#include <cstdint>

namespace qz::ocr {

// True when the code has a Cyrillic letter in the table.
bool IsMrzTransliterable(std::uint16_t code);
// The table's letter, or the code itself when it has none.
std::uint16_t MrzCharToCyrillic(std::uint16_t code);

}  // namespace qz::ocr
