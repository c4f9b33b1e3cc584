#pragma once
// The descriptor of a cell travels in the cell's aux_values, one float per
// 4-byte value (its bit pattern): the descriptor engine writes it there and
// the cell interpreters read it.

#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr {

void SetCellDescriptor(OcrCell& cell, const std::vector<float>& descriptor);
std::vector<float> GetCellDescriptor(const OcrCell& cell);

}  // namespace qz::ocr
