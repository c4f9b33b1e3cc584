#pragma once
// The helpers that every road through a machine-readable zone (MRZ) ends in:
// the check digit, the split of a full MRZ into its lines, and line templates,
// which cut MRZ lines into named fields (decomposition) and build the lines
// back from the fields (composition).
//
// A line template holds one template character per MRZ position; a maximal
// run of equal characters is one field of the line, named by the legend. The
// filler '<' is an ordinary template character whose legend entry names the
// type's filler field. A layout is the list of line templates of one MRZ
// type, first line first.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr {

using MrzLayout = std::vector<std::wstring>;
using MrzLegend = std::map<wchar_t, std::string>;

// The MRZ filler character.
inline constexpr wchar_t kMrzFiller = L'<';

// The check character '0' to '9' of `count` characters: digits are worth 0-9,
// A-Z 10-35, everything else 0; weights 7, 3, 1 repeat. With `skip_fillers`
// every '<' is passed over without taking a weight position. A count below 1
// gives '0'.
wchar_t ComputeMrzCheckDigit(const wchar_t* characters, int count, bool skip_fillers);
// The same over 32-bit code arrays.
wchar_t ComputeMrzCheckDigit(const char32_t* characters, int count, bool skip_fillers);
wchar_t ComputeMrzCheckDigit(const std::int32_t* characters, int count, bool skip_fillers);
wchar_t ComputeMrzCheckDigit(const std::uint32_t* characters, int count, bool skip_fillers);

bool ContainsMrzChar(const std::wstring& characters, wchar_t character);

// Clears `lines`, then fills them by the length of the full MRZ: 90 cells are
// three lines of 30, 72 two of 36, 88 two of 44, 30 one line; any other
// length gives no lines.
void SplitMrzLines(const OcrString& full_mrz, std::vector<OcrString>& lines);

// Sorts every cell's variants by descending confidence (stably, in place) and
// returns the smallest best-variant confidence, 1.0 for no cells. A cell
// without variants, or whose best confidence is NaN, counts as 0.
double ComputeStringConfidence(OcrString& string);
// The same value without reordering anything.
double SmallestBestConfidence(const OcrCell* cells, std::size_t count);

// A cell of one variant {'<', 1.0, score 0}, no second list, a zero
// quadrangle and confidence 1.0.
OcrCell MakeMrzFillerCell();

// Clears `fields` and stores one field per run of the layout: the run's cells
// with the trail {"decomposer", "default", c, c} (c the string confidence of
// the cells), accepted, not terminal. A run whose character names a field
// already written replaces it. Errors: std::invalid_argument "Wrong number of
// mrz lines." (fields untouched), "Wrong length of mrz line." (fields of
// earlier lines kept); std::out_of_range for a character without legend
// entry.
void DecomposeMrzLines(OcrFieldCollection& fields, const std::vector<OcrString>& lines, const MrzLayout& layout,
                       const MrzLegend& legend);
// One run of a line from `start`: stores its field and returns the run's end,
// or std::wstring::npos when the run reaches the end of the template (also for
// a start at the very end). A start past the end is std::invalid_argument "Bad
// position index.".
std::size_t DecomposeMrzRun(OcrFieldCollection& fields, const OcrString& line, const std::wstring& line_template,
                            const MrzLegend& legend, std::size_t start);

// Builds one line per template from the named fields: a field of exactly its
// run's length gives its cells and lowers the line confidence to its own
// (the cumulative confidence of its trail, 0 for an empty trail); a '<' run
// whose field has another length is filled with filler cells. Each line is
// stored as "mrz_line<i>" with the entry {"composer", "default", 1, line
// confidence} appended. Errors (std::runtime_error): "Field is missing:
// <name>." and "Wrong field size: <name>."; lines composed before stay.
void ComposeMrzLines(std::vector<OcrString>& lines, OcrFieldCollection& fields, const MrzLayout& layout,
                     const MrzLegend& legend);

}  // namespace qz::ocr
