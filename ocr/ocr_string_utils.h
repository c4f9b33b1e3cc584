#pragma once
// Operations on the recognised strings of a zone: grouping strings into text
// lines by their vertical position and merging two recognitions of the same
// text cell by cell with weights. (Boxes for cells the recogniser left
// without geometry: OcrString::FillDegenerateCellQuads.)

#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr {

// Groups the strings into lines. Each remaining string in turn leads a line;
// every other string j (taken from the last down) joins it when
// centre_tolerance h_i > |c_i - c_j|, centre_tolerance h_j > |c_i - c_j| and
// min(h_i, h_j) / max(h_i, h_j) >= min_height_ratio, h the height (bottom -
// top over all cell corners) and c the centre (top + h / 2, integer). Joined
// strings leave `strings`, which ends holding the leaders in input order; each
// line is sorted by the left edge of its strings (equal edges in no
// particular order). A string of height 0 neither joins nor gathers others.
std::vector<std::vector<OcrString>> GroupStringsIntoLines(std::vector<OcrString>& strings, float centre_tolerance,
                                                          float min_height_ratio);

// One cell holding every code of either cell with weight_a x (its confidence
// in a) + weight_b x (its confidence in b), normalised to sum 1 when the sum
// is positive, by descending confidence (ties by ascending code), scores 0, a
// zero quadrangle and cell confidence 1.0. Both inputs end with their variants
// sorted by descending confidence, ties by ascending code.
OcrCell MergeCells(OcrCell& a, OcrCell& b, float weight_a, float weight_b);
// MergeCells over the common length, then copies of the longer string's
// remaining cells.
OcrString MergeStrings(OcrString& a, OcrString& b, float weight_a, float weight_b);

}  // namespace qz::ocr
