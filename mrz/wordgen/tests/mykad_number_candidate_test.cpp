// The MyKad number test: date, century, place-of-birth code and length.

#include "mrz/wordgen/mykad_number_candidate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tolvex_internal::IsValidMyKadNumberCandidate;
using tolvex_internal::MyKadNumberRules;

bool Accepts(const std::string& number, const MyKadNumberRules& rules) {
  const std::vector<std::int32_t> codes(number.begin(), number.end());
  return IsValidMyKadNumberCandidate(codes.data(), static_cast<int>(codes.size()),
                                     const_cast<MyKadNumberRules*>(&rules));
}

TEST(IsValidMyKadNumberCandidate, DatesPlacesAndLengths) {
  const MyKadNumberRules rules{2024, {{1, "Johor"}, {14, "WP Kuala Lumpur"}}};
  const struct {
    const char* number;
    bool accepted;
    const char* why;
  } cases[] = {
      {"240229141234", true, "24 is this century at the current two-digit year: 2024 is a leap year"},
      {"230229141234", false, "2023 has no 29 February"},
      {"000229011234", true, "00 reads as 2000, a leap year by the 400 rule"},
      {"251231011234", true, "25 lies above the current two-digit year: 1925"},
      {"240001011234", false, "month 00"},
      {"241301011234", false, "month 13"},
      {"240100011234", false, "day 00"},
      {"240132011234", false, "day 32"},
      {"240431011234", false, "April has 30 days"},
      {"240101021234", false, "place code 02 is not configured"},
      {"24010101123", false, "11 characters"},
      {"2401010112345", false, "13 characters"},
      {"24010101123A", false, "a letter among the last four"},
  };
  for (const auto& c : cases) EXPECT_EQ(Accepts(c.number, rules), c.accepted) << c.number << ": " << c.why;
  EXPECT_FALSE(Accepts("240229141234", MyKadNumberRules{2024, {}})) << "an empty place table rejects everything";
}

}  // namespace
