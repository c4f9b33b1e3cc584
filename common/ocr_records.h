#pragma once
// The records in which recognised text travels through the engine: a string
// of character cells, each with alternative readings (variants) of one UTF-16
// code unit. The operations of the postprocessor framework are built on top.

#include <cstdint>
#include <string>
#include <vector>

#include "piximg/pix_img.h"

namespace qz::ocr {

struct OcrVariant {
  std::uint16_t value = 0;  // one UTF-16 code unit
  float confidence = 0.0f;
  float score = 0.0f;
};

struct OcrCell {
  std::vector<OcrVariant> variants;  // in the recogniser's order
  std::vector<std::uint32_t> aux_values;  // carried along, not interpreted here
  qz::quad2<std::int32_t> quad{};
  float confidence = 0.0f;
};

struct OcrString {
  OcrString() = default;
  // One cell per UTF-16 code unit of the text, each with one variant of
  // confidence 1.0; a character above U+FFFF gives two cells. Invalid UTF-8
  // throws std::invalid_argument "OcrString::Constructor: Invalid UTF-8".
  explicit OcrString(const std::string& utf8);

  std::vector<OcrCell> cells;
};

}  // namespace qz::ocr
