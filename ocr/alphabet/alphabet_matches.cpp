#include "ocr/alphabet_matches.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/utf_conversions.h"

namespace qz::ocr {

AlphabetMatches ReadAlphabetMatches(const yajl::Node& matches) {
  std::vector<std::string> names;
  matches.GetKeys(names);
  AlphabetMatches table;
  for (const std::string& name : names) {
    const std::vector<std::uint16_t> key = common::Utf8ToUtf16(name);
    if (key.size() != 1) throw std::invalid_argument(kMatchesKeysMessage);
    const std::vector<std::uint16_t> value = common::Utf8ToUtf16(matches.MaybeChild(name).AsString());
    if (value.size() != 1) throw std::invalid_argument(kMatchesValuesMessage);
    table[key[0]] = value[0];
  }
  return table;
}

}  // namespace qz::ocr
