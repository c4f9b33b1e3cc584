#pragma once
// Helpers of the postprocessors that generate and rank alternative readings
// of a field (the MRZ word generators): applying a chosen reading, given as
// one variant index per cell, and reading word lists. A confidence step is
// appended with ConfidenceInfo::Append (common/ocr_records.h).

#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/ocr_records.h"

namespace qz::ocr {

// Makes variant choice[n] the leading reading of cell n: the variants before
// it keep only their character (confidence and score 0), and the cell's
// confidences are renormalised (a softmax of the scores when any score is
// further than 1e-8 from 0, else divided by their sum when it is positive).
// Each cell keeps its quadrangle and second list and gets the confidence
// 1.0. Returns the mean confidence of the chosen variants before the call,
// 1.0 for a string without cells. An index outside a cell's variants is
// std::out_of_range, and then the string is unchanged.
double ApplyVariantChoice(OcrString& string, const int* choice);
// The choice sliced over the strings in order, each taking as many entries as
// it has cells; the result is the cell-weighted mean of the strings' results
// over the number of entries (1.0 for an empty choice). A choice with fewer
// entries than cells is std::out_of_range, and then no string changes.
double ApplyJointVariantChoice(const std::vector<int>& choice, const std::vector<OcrString*>& strings);

// ConfidenceInfo::Append with the same names and value on every field.
void AppendConfidenceToFields(const std::vector<OcrField*>& fields, const std::string& class_name,
                              const std::string& type_name, double self_confidence);

// The file's lines, split at line feeds (a final line feed ends the last line;
// carriage returns stay), each converted from UTF-8. Loader and conversion
// errors pass through with `lines` unchanged.
void ReadUtf8TextLines(std::vector<std::wstring>& lines, const arch::FilePath& file);

}  // namespace qz::ocr
