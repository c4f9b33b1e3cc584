#pragma once
// The MRZ word-generator postprocessors: each corrects one recognised MRZ
// field by running the word generator (mrz/wordgen/wrdgen.h) over the
// field's alternative readings with a test of what the field may hold, and
// makes the first accepted word the field's best reading. Each is registered
// under its key by RegisterMrzComponents:
//
//   "mrz_wrdgen_country"   three-letter country codes against word lists;
//   "mrz_wrdgen_date"      YYMMDD dates with their check digit, plus a
//                          "formatted_" companion in year-month-day order;
//   "mrz_wrdgen_doccode"   two-character document codes against word lists;
//   "mrz_wrdgen_docnumber" document numbers against per-type, per-issuer
//                          patterns and their check digit;
//   "mrz_wrdgen_name"      names shaped as MRZ names;
//   "mrz_wrdgen_optdata_rus_passport"  the optional data of the Russian
//                          internal passport (series digit, issue date,
//                          authority code, check digit);
//   "mrz_long_number_merger"  no search: rebuilds a document number longer
//                          than its MRZ field.
//
// What they share:
//   - every setting they read is required and strictly typed (an integer is a
//     JSON integer, a boolean a JSON boolean), except "check_control_digit"
//     (default true); "wrdgen_depth" is clamped to kWrdgenMaxDepth;
//     "substitution_weight" and "rare_substitution_weight" are read and kept
//     but weigh nothing;
//   - word-list files are UTF-8 text, one entry per line (a carriage return
//     stays part of the line), relative to the component's path (":/" from
//     the bundle root); an entry matches a word when its first characters are
//     the word's;
//   - a missing input field is std::invalid_argument "Missing field: <name>",
//     thrown before anything changes;
//   - the field's variants are sorted by descending confidence (stably), and
//     stay so whatever follows;
//   - a cell without variants is std::runtime_error "OcrCell: cannot allocate
//     MinOcrCell", a failed search "Failed to execute Wrdgen algorithm";
//   - an accepted word becomes the best reading of each cell (the variants
//     before it drop to confidence 0, confidences renormalised) and the field
//     gains {"Postprocessor", <key>, m, previous cumulative x m}, m the mean
//     confidence of the chosen variants; no accepted word within the depth
//     leaves the value and appends {"Postprocessor", <key>, 0, 0}.
//
// The session option "useMrzControlDigitPostprocessing" switches the check
// digit test on exactly when it is "true" (any other value switches it off);
// without it the setting "check_control_digit" decides.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

using WordList = std::vector<std::wstring>;

// The word lists of the country and document-code generators.
struct WrdgenWordLists {
  WordList main;
  WordList rare;  // read and kept; never consulted
  std::vector<WordList> additional;
};

// ---- "mrz_wrdgen_country" ----
// Settings: "wrdgen_depth", "substitution_weight", "rare_substitution_weight",
// "main_list_path", "rare_list_path", "use_additional_lists" (int),
// "additional_lists" (object of paths, read when "use_additional_lists" is
// not 0). Every field of the collection, in name order, is a country code;
// the session option "MRZCountriesListAddition" ("XXA|XXB") adds codes for
// the call, and a piece of another length than 3 is std::runtime_error "MRZ
// country code length in session option is not equal 3" before any field
// changes. A field of another length than 3 gets the zero entry and ends the
// call.
struct CountryCheckContext {
  const WrdgenWordLists* lists;
  std::vector<std::wstring> session_codes;
};
bool IsSuitableCountryCode(const std::int32_t* codes, int length, void* context);

class WrdgenCountryPostprocessor final : public Postprocessor {
 public:
  WrdgenCountryPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_country"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  [[maybe_unused]] double rare_substitution_weight_;
  WrdgenWordLists lists_;
};

// ---- "mrz_wrdgen_date" ----
// Settings: "wrdgen_depth", "substitution_weight", "date_field_name",
// "cd_field_name", "year_zero_delta" (read, unused), "check_control_digit"
// (default true), "current_year" (read, unused). The date (6 cells) is
// searched together with its check digit (a check-digit field of another
// length than 1 counts as not given). The type "mrz.rus.visa" writes dates
// day first; for the issuer "IRN" (field "mrz_issuer") both orders are
// tried and the more confident wins. "formatted_<date field>" receives the
// corrected date in year-month-day order (or, when nothing fits, the date as
// read with a zero trail). "__type__" and "mrz_issuer" are read through the
// collection's index, which adds them empty when absent.
struct DateCheckContext {
  std::string type;
  bool use_check_digit = true;
};
bool IsSuitableMrzDate(const std::int32_t* codes, int length, void* context);

class WrdgenDatePostprocessor final : public Postprocessor {
 public:
  WrdgenDatePostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_date"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  std::string date_field_name_;
  std::string cd_field_name_;
  bool check_control_digit_;
};

// ---- "mrz_wrdgen_doccode" ----
// Settings: "data_field_name", "wrdgen_depth", the two weights,
// "main_list_path", "rare_list_path", "use_additional_lists",
// "additional_lists", "use_dictionary_sets" (int) and, when it is not 0,
// "issuer_field_name" and "dictionary_sets" (issuer code -> object of list
// paths; an issuer met twice is std::runtime_error "Issuer: <code> is
// already exist"). The field must have two cells.
struct DocCodeSearchContext {
  const WrdgenWordLists* lists;
  const std::map<std::string, std::vector<WordList>>* dictionary_sets;
  std::string issuer;
};
bool DocCodeCandidateTest(const std::int32_t* codes, int len, void* context);

class WrdgenDocCodePostprocessor final : public Postprocessor {
 public:
  WrdgenDocCodePostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_doccode"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  [[maybe_unused]] double rare_substitution_weight_;
  std::string data_field_name_;
  std::string issuer_field_name_;
  WrdgenWordLists lists_;
  std::map<std::string, std::vector<WordList>> dictionary_sets_;
};

// ---- "mrz_wrdgen_docnumber" ----
// Settings: "data_field_name", "with_cd" (bool), "cd_field_name" (when
// "with_cd"), "type_field_name", "issuer_field_name", "wrdgen_depth", the two
// weights, "check_control_digit" (default true) and "dictionary_sets": MRZ
// type -> {"is_letter_O_forbidden": bool, "lengthOfPattern": int, "issuers":
// issuer code -> {"isLetterOForbidden": bool (optional), "patterns":
// [...]}}; the issuer "" is the type's default. Construction errors
// (std::runtime_error): "Mrz_type: <type> is already exists", "Illegal size
// of pattern in <type>:<issuer>" (a pattern of another number of characters
// or bytes than "lengthOfPattern"), "Issuer: <issuer> in mrz_type: <type> is
// already exist". Each pattern of the type and issuer is searched in turn
// (the letter O read as the digit 0 where the pattern wants a digit); the
// most confident accepted word wins and the field gains {"Postprocessor",
// "mrz_wrdgen_docnumber", m, m}. A type without a length is
// std::runtime_error "Length of the field is not defined for pair: type <t>
// , issuer <i>"; no patterns for the pair, or no accepted word, leave the
// field without a new entry; a field of another length gets the zero entry.
struct DocNumPattern {
  std::wstring pattern;
  bool letter_O_forbidden = false;
};
// Whether the first n codes fit the pattern (mrz/mrz_wrdgen_patterns.h),
// with no letter O anywhere when the pattern forbids it.
bool MatchDocNumPattern(const DocNumPattern& pattern, const std::int32_t* codes, int n);

struct DocNumSearchContext {
  const DocNumPattern* default_pattern = nullptr;  // the type's default, if any
  const DocNumPattern* pattern = nullptr;          // the pattern of this search
  int length = 0;
  bool use_check_digit = true;
};
bool DocNumCandidateTest(const std::int32_t* codes, int len, void* context);

class WrdgenDocNumPostprocessor final : public Postprocessor {
 public:
  WrdgenDocNumPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_docnumber"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  [[maybe_unused]] double rare_substitution_weight_;
  std::string data_field_name_;
  std::string cd_field_name_;
  std::string type_field_name_;
  std::string issuer_field_name_;
  bool with_cd_;
  std::map<std::string, std::int32_t> type_lengths_;
  std::map<std::string, std::vector<DocNumPattern>> pattern_sets_;  // "<type>_<issuer>"
  bool check_control_digit_;
};

// ---- "mrz_wrdgen_name" ----
// Settings: "data_field_name", "issuer_field_name", "type_field_name",
// "wrdgen_depth", "substitution_weight", "allow_twin_filler" (bool: one run
// of two or more fillers may stand inside the name), "is_mourzillic" (bool:
// every letter must have a Cyrillic counterpart, mrz/mrz_cyrillic.h). Short
// stray words between long filler runs become fillers first.
struct NameSearchContext {
  bool allow_twin_filler = false;
  bool is_mourzillic = false;
  std::string issuer;
};
bool NameCandidateTest(const std::int32_t* codes, int len, void* context);
// Every word shorter than both filler runs around it, when both are longer
// than 2 (the string's end counting as a run as long as the last one), has
// its cells read as fillers where a cell has a '<' variant: '<' moves to the
// front, the codes before it one place down, confidences stay. A cell
// without variants is std::out_of_range.
void SuppressStrayWords(OcrString& string);

class WrdgenNamePostprocessor final : public Postprocessor {
 public:
  WrdgenNamePostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_name"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string data_field_name_;
  std::string issuer_field_name_;
  std::string type_field_name_;
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  bool allow_twin_filler_;
  bool is_mourzillic_;
};

// ---- "mrz_wrdgen_optdata_rus_passport" ----
// Settings: "wrdgen_depth", the two weights, "last_series_digit_field_name"
// (1 cell), "issue_date_field_name" (YYMMDD, 6 cells),
// "authority_code_field_name" (6 cells), "cd_field_name" (1 cell),
// "year_zero_delta" (read, unused), "check_control_digit" (default true),
// "current_year". The 14 characters are searched as one word: a calendar
// issue date (the century of "current_year") and the check digit over the
// first 13. Writes "formatted_mrz_number" ("AB C7 123456" from "mrz_number"
// and the series digit), "formatted_mrz_authority_code" ("770-001"),
// "mrz_opt_data_2" (the 13 characters) and "formatted_mrz_opt_data_2"
// (without outer fillers, inner fillers as spaces); "mrz_number" or
// "mrz_authority_code" missing after a correction is std::invalid_argument
// "Missing field: <name>".
struct OptDataIssueYears {
  std::int64_t window_start = 0;  // current_year - 99
  std::int32_t current_year = 0;
};
struct OptDataSearchContext {
  const OptDataIssueYears* years;
  bool use_check_digit = true;
};
bool OptDataCandidateTest(const std::int32_t* codes, int len, void* context);

class WrdgenOptDataRusPassportPostprocessor final : public Postprocessor {
 public:
  WrdgenOptDataRusPassportPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_wrdgen_optdata_rus_passport"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  int depth_;
  [[maybe_unused]] double substitution_weight_;
  [[maybe_unused]] double rare_substitution_weight_;
  std::string series_digit_field_name_;
  std::string issue_date_field_name_;
  std::string authority_code_field_name_;
  std::string cd_field_name_;
  OptDataIssueYears years_;
  bool check_control_digit_;
};

// ---- "mrz_long_number_merger" ----
// Settings: "number_field_alias", "cd_number_field_alias",
// "optdata_field_alias". When the check-digit field reads the filler '<',
// the number continues in the optional data up to the character before its
// first filler, which is the number's check digit: "formatted_mrz_number"
// (the whole number) and "formatted_mrz_cd_number" (its check digit) are
// written, each with the number's (or check digit's) attributes and one
// entry {"Postprocessor", "mrz_long_number_merger", m, m}, m the lower
// confidence of the two fields it comes from. The inputs do not change.
class MrzLongNumberMergerPostprocessor final : public Postprocessor {
 public:
  MrzLongNumberMergerPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_long_number_merger"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string number_field_name_;
  std::string cd_field_name_;
  std::string optdata_field_name_;
};

}  // namespace qz::ocr
