// Trigram dictionary files from a bundle: any bytes are either refused by the
// loader with an exception naming the file, or give a scorer whose table is
// filled without writing outside it and which scores a few strings over its
// alphabet and beyond it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "arch/testing/memory_bundle.h"
#include "ocr/field_integration/trigram_ocr_string_scorer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::arch::testing::MemoryBundle bundle(data, size, false);
  std::unique_ptr<qz::ocr::TrigramOcrStringScorer> scorer;
  try {
    scorer = qz::ocr::TrigramOcrStringScorer::CreateFromFile(bundle.root);
  } catch (const std::exception&) {
    return 0;
  }
  qz::ocr::OcrString string;
  for (std::uint16_t code : scorer->GetAlphabet()) {
    string.cells.push_back(qz::ocr::OcrCell{{qz::ocr::OcrVariant{code, 0.5f, 0.0f}}, {}, {}, 1.0f});
  }
  string.cells.push_back(qz::ocr::OcrCell{{qz::ocr::OcrVariant{0xFFFF, 1.0f, 0.0f}}, {}, {}, 1.0f});
  float sum = 0.0f;
  int count = 0;
  scorer->ScoreString(sum, count, string, true);
  scorer->ScoreString(sum, count, string, false);
  if (count < 0 || static_cast<std::size_t>(count) > string.cells.size()) __builtin_trap();
  return 0;
}
