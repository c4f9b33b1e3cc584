#include "mrz/wordgen/mykad_number_candidate.h"

namespace tolvex_internal {

namespace {

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, std::int64_t year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsValidMyKadNumberCandidate(const std::int32_t* codes, int len, void* rules) {
  if (len != 12) return false;
  for (int i = 0; i < 12; ++i) {
    if (codes[i] < '0' || codes[i] > '9') return false;
  }
  const auto pair = [codes](int at) { return 10 * (codes[at] - '0') + (codes[at + 1] - '0'); };
  const int year = pair(0);
  const int month = pair(2);
  const int day = pair(4);
  if (month < 1 || month > 12 || day == 0) return false;
  const auto& config = *static_cast<const MyKadNumberRules*>(rules);
  const std::int64_t full_year = (config.current_year % 100 < year ? 1900 : 2000) + year;
  if (day > DaysInMonth(month, full_year)) return false;
  return config.birth_place.count(pair(6)) != 0;
}

}  // namespace tolvex_internal
