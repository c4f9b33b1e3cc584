#pragma once
// Which configured MRZ types a set of recognised lines fits, and where on each
// line the MRZ text lies.
//
// Line patterns hold literal characters and these character classes, each
// worth, for a cell, the confidence of its most confident variant in the
// class (0 when none is):
//   '@' letters A-Z and '<'      '#' digits        '$' digits and '<'
//   'x' M, F and '<'             '^' I, C, A       '?' I, C, A, T, D
//   '%' P, I, R                  '*' any character
// A cell without variants is worth 0 in every class.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "mrz/mrz_pattern_store.h"

namespace qz::ocr {

// True for the eight class characters.
bool IsMrzCharClass(wchar_t pattern_character);
// The class value of a cell (0 for a character that is no class).
double GetMrzCharClassValue(wchar_t class_character, const OcrCell& cell);

// The sum over the pattern's positions of the natural log of the cell's class
// value, or of the confidence of the cell's most confident variant equal to a
// literal (minus infinity when none is). Cells past the pattern are not read;
// a string shorter than the pattern is std::out_of_range. A NaN sum reads as
// minus infinity: a NaN confidence never makes a pattern fit.
double ScoreMrzPattern(const OcrString& cells, const std::wstring& pattern);

// Trims the lines in place (a space among the first five cells removes it
// and the cells before; a space among the last six cuts the line there),
// finds the window length from the first type (in name order) whose first
// pattern fits the line lengths, scores every placement of that window (up
// to three per line) for every type of that length and line count, and picks
// the best placement of the allowed types. The result maps each allowed type
// scored at that placement to exp(its log score); it is empty when nothing
// fits, when the best log score is -150 or lower, or when a type outside
// `allowed` is more than 1000 times likelier. On success each line is cut to
// its window. An inspected end cell without variants throws
// std::runtime_error "OcrCell::GetBestByConfidence: no variants".
std::map<std::string, double> MatchMrzPatterns(std::vector<OcrString>& lines, const MrzPatternStore& store,
                                               const std::set<std::string>& allowed);

}  // namespace qz::ocr
