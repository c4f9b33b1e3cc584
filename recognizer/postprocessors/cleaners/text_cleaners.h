#pragma once
// Cleaners of recognised text: they drop fields or character runs that look
// like garbage, re-read symbols that stand next to digits, keep only known
// substrings, cut a field back to a leading word, and tell a capital "L" from
// a capital "I" by the shape of its box.
//
// An alphabet is a UTF-8 string whose UTF-16 code units form a set (no range
// or escape syntax; a character above U+FFFF gives its two surrogates);
// malformed UTF-8 raises the UTF-8 decoder's exception. An optional member is
// read only when present (HasChild), so a present null fails like any value
// of the wrong type; numbers accept integers and reals and are not range
// checked.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

// "garbage_remover", settings in reading order:
//   "garbage_alphabet"           alphabet, required: characters that make a
//                                cell garbage
//   "not_garbage_alphabet"       alphabet, default empty: characters that
//                                never do, whatever their confidence
//   "keep_empty_fields"          boolean, default false: a garbage field is
//                                emptied and kept rather than removed
//   "min_percentage_of_garbage"  number, default 0.8: the share of garbage
//                                cells above which a field is garbage
//   "leave_last_punct"           boolean, default false: in substring mode
//                                the first removed cell after a kept one stays
//   "min_cell_confidence"        number, required: a cell whose best reading
//                                is less confident is garbage unless it is in
//                                the not-garbage alphabet
//   "substring_remover"          boolean, default false: remove every run of
//                                four or more garbage cells instead of judging
//                                whole fields
struct GarbageRemoverSettings {
  std::set<std::uint16_t> garbage_alphabet;
  std::set<std::uint16_t> not_garbage_alphabet;
  double min_percentage_of_garbage = 0.8;
  double min_cell_confidence = 0.0;
  bool keep_empty_fields = false;
  bool substring_remover = false;
  bool leave_last_punct = false;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(GarbageRemover, "garbage_remover", GarbageRemoverSettings)

// "symbols_near_digits_replacer", settings in reading order:
//   "inverse"                 boolean, default false: re-read the digits next
//                             to non-digits rather than the non-digits next
//                             to digits
//   "alphabet_postprocessor"  required (Child: "no such child: ..."): the
//                             postprocessor that re-reads one character,
//                             configured inline or, as a string, in a file
//                             relative to this configuration's directory
//                             (":/" from the bundle's root); built at once,
//                             one instance per replacer
//   "nonbreaking_separators"  alphabet, default empty: characters that do not
//                             interrupt a run of digits
struct SymbolsNearDigitsReplacerSettings {
  std::unique_ptr<qz::ocr::Postprocessor> alphabet_postprocessor;
  std::set<std::uint16_t> nonbreaking_separators;
  bool inverse = false;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(SymbolsNearDigitsReplacer, "symbols_near_digits_replacer",
                                        SymbolsNearDigitsReplacerSettings)

// "leave_substrings": "substrings", a required array of strings; a field
// keeps only the characters covered by occurrences of them, longer ones
// matched first. They are kept longest first (by bytes), strings of equal
// length in their configured order; an empty string covers nothing and is
// dropped.
struct LeaveSubstringsSettings {
  std::vector<std::string> substrings;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(LeaveSubstrings, "leave_substrings", LeaveSubstringsSettings)

// "usa_restriction_clutter_removal": "first_word", a required string (UTF-8,
// kept as written); a field longer than it that begins with it is cut back to
// it.
struct UsaRestrictionClutterRemovalSettings {
  std::string first_word;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(UsaRestrictionClutterRemovalPostprocessor, "usa_restriction_clutter_removal",
                                        UsaRestrictionClutterRemovalSettings)

// "LI_chooser", settings in reading order:
//   "min_L_ratio"        number, required: an "L" whose box is narrower than
//                        this width-to-height ratio becomes "I" (kept as the
//                        nearest float)
//   "first_letter_only"  boolean, default false (null counts as absent):
//                        only an "L" that starts the field or follows a space
//                        or an ASCII punctuation character is considered
struct LIChooserSettings {
  float min_l_ratio = 0.0f;
  bool first_letter_only = false;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(LIChooserPostprocessor, "LI_chooser", LIChooserSettings)

}  // namespace tolvex_internal
