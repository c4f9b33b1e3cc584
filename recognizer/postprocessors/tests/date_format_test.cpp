// Dates by format, as the checkers read birth dates.

#include "recognizer/utils/date_format.h"

#include <gtest/gtest.h>

namespace {

using tolvex_internal::utils::Date;
using tolvex_internal::utils::ParseDateForFormat;

TEST(DateFormat, ReadsTheDigitsOfEachFormat) {
  EXPECT_EQ(ParseDateForFormat("31.12.2020", "DD.MM.YYYY"), (Date{31, 12, 2020}));
  EXPECT_EQ(ParseDateForFormat("12.20", "MM.YY"), (Date{0, 12, 2020}));
  // The separators are not looked at.
  EXPECT_EQ(ParseDateForFormat("31-12-2020", "DD.MM.YYYY"), (Date{31, 12, 2020}));
  EXPECT_EQ(ParseDateForFormat("00.00.0000", "DD.MM.YYYY"), (Date{0, 0, 0}));
}

TEST(DateFormat, AnythingElseIsNoDate) {
  for (const auto& [text, format] : std::initializer_list<std::pair<const char*, const char*>>{
           {"31.12.2020", "MM.YY"},
           {"12.20", "DD.MM.YYYY"},
           {"31.12.20201", "DD.MM.YYYY"},
           {"31.12.2020", "dd.mm.yyyy"},
           // A digit position that holds anything else.
           {"3l.12.2020", "DD.MM.YYYY"},
           {"31.12.202 ", "DD.MM.YYYY"},
           {"1/.20", "MM.YY"},
           {"12.2O", "MM.YY"},
       }) {
    EXPECT_EQ(ParseDateForFormat(text, format), Date{}) << text << " " << format;
  }
}

}  // namespace
