#pragma once
// Rewriting card (TD1, three lines of 30) and TD2 (two lines of 36) machine-
// readable zones into the two-line 44-character layout that Basic Access
// Control reads its key fields from.

#include <string>

namespace Ostrel::Chipcard {

// ICAO Doc 9303 character value: A-Z 10-35, digits their value, '<', '>' and
// anything else 0.
int mrzCharacterValue(char c);

// 88 characters from a 90-character zone; empty for any other length.
std::string convertTD1ToTD3(const std::string& mrz);

// 88 characters from a 72-character zone: TD2's second line has the TD3
// layout up to the expiry check digit (positions 36-45, 49-55 and 57-63 of the
// whole string), so only the optional data moves. Empty for any other length.
std::string convertTD2ToTD3(const std::string& mrz);

}  // namespace Ostrel::Chipcard
