#pragma once
// The acceptance test of the word search over a Malaysian identity-card
// (MyKad) number: 12 digits reading as a birth date YYMMDD, a place-of-birth
// code the configuration knows, and four more digits.

#include <cstdint>
#include <map>
#include <string>

namespace tolvex_internal {

// What the test needs of the MyKad number postprocessor's configuration; the
// search's context points at it.
struct MyKadNumberRules {
  // The calendar year of the reading: a two-digit year above its last two
  // digits is of the previous century.
  std::int32_t current_year = 0;
  // Place-of-birth names by two-digit code.
  std::map<std::int32_t, std::string> birth_place;
};

// True for 12 decimal digits whose first six are a calendar date (month 1 to
// 12, day 1 to the month's length in the Gregorian calendar) and whose
// seventh and eighth are a code of `rules` (a MyKadNumberRules).
bool IsValidMyKadNumberCandidate(const std::int32_t* codes, int len, void* rules);

}  // namespace tolvex_internal
