#pragma once
// Dates as the recognizer reads them from session options and document
// fields. The least of the recognizer's value helpers that the document
// postprocessors need; the recognizer's own helpers join it here.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvex_internal::utils {

// All zero means "no date".
struct Date {
  std::int32_t day = 0;
  std::int32_t month = 0;
  std::int32_t year = 0;

  bool operator==(const Date&) const = default;
};

// Splits a date text by format: "DD.MM.YYYY" for a text of 10 characters,
// "MM.YY" for one of 5 (day 0, year 2000 + YY). The separator positions are
// not looked at. Any other format or length, and a digit position that holds
// anything but an ASCII digit, give the all-zero "no date": a malformed date
// never becomes a wrong one.
inline Date ParseDateForFormat(const std::string& text, const std::string& format) {
  // The number written by the digits at [first, first + count), or -1.
  const auto number = [&text](std::size_t first, std::size_t count) {
    std::int32_t value = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  Date date;
  if (format == "DD.MM.YYYY" && text.size() == 10) {
    date = {number(0, 2), number(3, 2), number(6, 4)};
  } else if (format == "MM.YY" && text.size() == 5) {
    const std::int32_t year = number(3, 2);
    date = {0, number(0, 2), year < 0 ? -1 : 2000 + year};
  } else {
    return Date{};
  }
  if (date.day < 0 || date.month < 0 || date.year < 0) return Date{};
  return date;
}

// Whether a year of the Gregorian calendar is a leap year.
inline bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Whether a date exists in the Gregorian calendar (years 1 to 9999); the
// all-zero "no date" does not.
inline bool IsValidCalendarDate(const Date& date) {
  static constexpr std::int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  const std::int32_t days = date.month == 2 && IsLeapYear(date.year) ? 29 : kDays[date.month - 1];
  return date.day <= days;
}

}  // namespace tolvex_internal::utils
