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

}  // namespace tolvex_internal::utils
