#pragma once
// "normalizer": normalises the spacing of recognised text around
// punctuation. It puts a space after the characters of one set and before
// those of another, except before the characters of a third, then trims the
// spaces at both ends of the field. Each set is a UTF-8 string whose UTF-16
// code units it holds (a character above U+FFFF gives its two surrogates);
// a configured set replaces its default entirely, and an empty string gives
// an empty set. Settings, in reading order, all optional:
//   "normalize_after"        default "." and ","
//   "normalize_before"       default none
//   "dont_normalize_before"  default ".", " ", "-", the double quotation mark
//                            and ","
// A present member that is not a string (null included) is "node not a
// string"; without settings at all every default applies.

#include <cstdint>
#include <set>

#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct NormalizeSettings {
  std::set<std::int32_t> normalize_after;
  std::set<std::int32_t> normalize_before;
  std::set<std::int32_t> dont_normalize_before;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(NormalizePostprocessor, "normalizer", NormalizeSettings)

}  // namespace tolvex_internal
