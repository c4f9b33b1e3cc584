#pragma once
// One-character match tables: configuration objects whose members pair one
// character with another, {"0": "O", "1": "I"}, as alphabet-confining
// postprocessors read them ("matchs", "symdig_matchs"). A character is one
// UTF-16 code unit, so a character above U+FFFF (a surrogate pair) is refused
// like any text of two characters.

#include <cstdint>
#include <map>

#include "common/json_node.h"

namespace qz::ocr {

// From one code unit to one, ascending by the first.
using AlphabetMatches = std::map<std::uint16_t, std::uint16_t>;

// The errors name the alphabet postprocessor whichever component reads the
// table: callers of the same form raise the same texts.
inline constexpr char kMatchesKeysMessage[] =
    "Failed to configure AlphabetPostprocessor: all matches keys must be single characters";
inline constexpr char kMatchesValuesMessage[] =
    "Failed to configure AlphabetPostprocessor: all matches values must be single characters";

// Reads the object `matches` (as MaybeChild returned it: an absent member is
// a node without value). Members are examined in the node's stored order, a
// member's name before its value, and the first wrong one decides the error:
// a node that is not an object is its error "non-object nodes has no
// key-childs"; a name that is not one code unit std::invalid_argument
// kMatchesKeysMessage; a value that is not a string the node error "node not
// a string", one that is not one code unit std::invalid_argument
// kMatchesValuesMessage. Malformed UTF-8 raises the UTF-8 decoder's
// exception before any length test.
AlphabetMatches ReadAlphabetMatches(const yajl::Node& matches);

}  // namespace qz::ocr
