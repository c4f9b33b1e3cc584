#include "nn/ocrengine/cell_descriptor.h"

#include <bit>
#include <cstdint>

namespace qz::ocr {

void SetCellDescriptor(OcrCell& cell, const std::vector<float>& descriptor) {
  cell.aux_values.resize(descriptor.size());
  for (std::size_t i = 0; i < descriptor.size(); ++i) cell.aux_values[i] = std::bit_cast<std::uint32_t>(descriptor[i]);
}

std::vector<float> GetCellDescriptor(const OcrCell& cell) {
  std::vector<float> descriptor(cell.aux_values.size());
  for (std::size_t i = 0; i < descriptor.size(); ++i) descriptor[i] = std::bit_cast<float>(cell.aux_values[i]);
  return descriptor;
}

}  // namespace qz::ocr
