#include "recognizer/postprocessors/checkers/id_number_checkers.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "common/utf_conversions.h"
#include "recognizer/postprocessors/internal/settings_readers.h"
#include "recognizer/utils/date_format.h"

namespace tolvex_internal {

using enum IdCheckMember;

IdCheckSettings ReadIdCheckSettings(const qz::yajl::Node& settings, std::initializer_list<IdCheckMember> members) {
  IdCheckSettings read;
  for (const IdCheckMember member : members) {
    switch (member) {
      case kNumber:
        read.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
        break;
      case kTin:
        read.tin_field_name = internal::ReadRequiredString(settings, "tin_field_name");
        break;
      case kBirthDate:
        read.birth_date_field_name = internal::ReadRequiredString(settings, "birth_date_field_name");
        read.has_birth_date = true;
        break;
      case kOptionalBirthDate:
        read.has_birth_date =
            internal::ReadOptionalString(settings, "birth_date_field_name", read.birth_date_field_name);
        break;
      case kGender:
        read.gender_field_name = internal::ReadRequiredString(settings, "gender_field_name");
        read.has_gender = true;
        break;
      case kOptionalGender:
        read.has_gender = internal::ReadOptionalString(settings, "gender_field_name", read.gender_field_name);
        break;
      case kCheck:
        read.check_name = internal::ReadRequiredString(settings, "check_name");
        break;
      case kCategories:
        read.categories_field_name = internal::ReadRequiredString(settings, "categories_field_name");
        break;
      case kCategoriesBack:
        read.categories_back_field_name = internal::ReadRequiredString(settings, "categories_back_field_name");
        break;
    }
  }
  return read;
}

#define TOLVEX_DEFINE_ID_NUMBER_CHECKER(Class, key, ...)                  \
  Class::Class(const qz::yajl::Node& settings, const qz::arch::FilePath&) \
      : settings_(ReadIdCheckSettings(settings, {__VA_ARGS__})) {}
TOLVEX_ID_NUMBER_CHECKERS(TOLVEX_DEFINE_ID_NUMBER_CHECKER)
#undef TOLVEX_DEFINE_ID_NUMBER_CHECKER

// --- Ukrainian TIN --------------------------------------------------------

namespace {

// Days since a fixed origin, in the proleptic Gregorian calendar, with March
// as the first month of the year so that the leap day comes last.
std::int32_t DayNumber(const utils::Date& date) {
  std::int32_t year = date.year;
  std::int32_t month = date.month;
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  return 365 * year + year / 4 - year / 100 + year / 400 + (153 * month - 457) / 5 + date.day;
}

}  // namespace

UkrIdTinCheckerPostprocessor::UkrIdTinCheckerPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : settings_(ReadIdCheckSettings(settings, {kTin, kBirthDate, kGender, kCheck})) {}

bool UkrIdTinCheckerPostprocessor::MatchesBirthDate(const std::string& birth_date, const std::string& tin) const {
  static const std::int32_t kOrigin = DayNumber(utils::ParseDateForFormat("31.12.1899", "DD.MM.YYYY"));
  const std::int32_t count = DayNumber(utils::ParseDateForFormat(birth_date, "DD.MM.YYYY")) - kOrigin;
  char written[16];
  const int length = std::snprintf(written, sizeof written, "%05d", static_cast<int>(count));
  return tin.compare(0, 5, written, static_cast<std::size_t>(length)) == 0;
}

// --- Egyptian ID number ---------------------------------------------------

EgyIdNumberCheckerPostprocessor::EgyIdNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath&) {
  settings_.fields = ReadIdCheckSettings(settings, {kNumber, kCheck, kOptionalGender, kOptionalBirthDate});
  if (!settings.HasChild("replace")) return;
  const qz::yajl::Node replace = settings.MaybeChild("replace");
  std::vector<std::string> keys;
  replace.GetKeys(keys);
  for (const std::string& key : keys) {
    Utf16Text from = qz::common::Utf8ToUtf16(key);
    Utf16Text to = qz::common::Utf8ToUtf16(replace.MaybeChild(key).AsString());
    if (from.empty()) replace.ThrowError("an empty text cannot be replaced");
    if (std::search(to.begin(), to.end(), from.begin(), from.end()) != to.end()) {
      replace.ThrowError("the replacement of \"" + key + "\" contains it, so it could be replaced without end");
    }
    settings_.replacements[std::move(from)] = std::move(to);
  }
  std::vector<std::pair<Utf16Text, Utf16Text>>& order = settings_.replacement_order;
  order.assign(settings_.replacements.begin(), settings_.replacements.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

Utf16Text EgyIdNumberCheckerPostprocessor::ApplyReplacements(Utf16Text text) const {
  std::size_t budget = 16 + 8 * text.size();
  for (const auto& [key, value] : settings_.replacement_order) {
    // Text that lies wholly before a replacement held no occurrence, or the
    // replaced one would not have been the first: the search resumes at the
    // first place where an occurrence can overlap what was replaced.
    std::size_t from = 0;
    while (budget > 0) {
      const auto found =
          std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), key.begin(), key.end());
      if (found == text.end()) break;
      const std::size_t at = static_cast<std::size_t>(found - text.begin());
      if (key.size() == value.size()) {
        std::copy(value.begin(), value.end(), found);
      } else {
        const auto tail = text.erase(found, found + static_cast<std::ptrdiff_t>(key.size()));
        text.insert(tail, value.begin(), value.end());
      }
      --budget;
      from = at + 1 >= key.size() ? at + 1 - key.size() : 0;
    }
    if (budget == 0) break;
  }
  return text;
}

// --- Mauritius ------------------------------------------------------------

MusNumberCheckerPostprocessor::MusNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&) {
  settings_.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
  settings_.surname_field_name = internal::ReadRequiredString(settings, "surname_field_name");
  settings_.birth_date_field_name = internal::ReadRequiredString(settings, "birth_date_field_name");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
}

// --- MRZ issuer -----------------------------------------------------------

MRZIssuerCheckerPostprocessor::MRZIssuerCheckerPostprocessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&) {
  settings_.mrz_issuer_field_name = internal::ReadRequiredString(settings, "mrz_issuer_field_name");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
  if (!settings.HasChild("exceptions")) return;
  const qz::yajl::Node exceptions = settings.MaybeChild("exceptions");
  std::vector<std::string> keys;
  exceptions.GetKeys(keys);
  for (const std::string& key : keys) {
    const qz::yajl::Node member = exceptions.MaybeChild(key);
    std::vector<std::string>& prefixes = settings_.exceptions[key];
    if (member.IsString()) {
      prefixes.assign(1, member.AsString());
    } else {
      member.ToVector(prefixes);
    }
  }
}

// --- British driving licence ----------------------------------------------

GbrDrivelicNumberCheckerPostprocessor::GbrDrivelicNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                             const qz::arch::FilePath&) {
  settings_.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
  settings_.last_name_field_name = internal::ReadRequiredString(settings, "last_name_field_name");
  settings_.authority_field_name = internal::ReadRequiredString(settings, "authority_field_name");
  settings_.birth_date_field_name = internal::ReadRequiredString(settings, "birth_date_field_name");
  settings_.name_field_name = internal::ReadRequiredString(settings, "name_field_name");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
  settings.MaybeChild("honorifics").ToVector(settings_.honorifics);
}

// --- Card number ----------------------------------------------------------

CardNumberCheckerPostprocessor::CardNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                               const qz::arch::FilePath&) {
  settings_.check_field_name = internal::ReadRequiredString(settings, "check_field_name");
  settings_.card_number_field_name = internal::ReadRequiredString(settings, "card_number_field_name");
  settings_.substitution_mask_field_name = internal::ReadRequiredString(settings, "substitution_mask_field_name");
}

}  // namespace tolvex_internal
