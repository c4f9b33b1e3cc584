#pragma once
// The steps that the MRZ word-generator postprocessors share: reading their
// settings and word lists, looking up fields, turning cells into the word
// generator's input, running it, and recording its outcome on the field.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "mrz/mrz_wrdgen_postprocessors.h"
#include "mrz/wordgen/wrdgen.h"

namespace qz::ocr::internal {

// "wrdgen_depth", clamped to kWrdgenMaxDepth.
int ReadWrdgenDepth(const yajl::Node& settings);

// The list file at `relative` from the component's path.
WordList ReadWordList(const arch::FilePath& path, const std::string& relative);
// One list per member of an object of list paths, in member order.
std::vector<WordList> ReadWordLists(const yajl::Node& lists, const arch::FilePath& path);
// "main_list_path", "rare_list_path", "use_additional_lists" and, when it is
// not 0, "additional_lists".
WrdgenWordLists ReadWrdgenWordLists(const yajl::Node& settings, const arch::FilePath& path);
// Whether an entry of the list begins with the n codes.
bool ListHasPrefix(const WordList& list, const std::int32_t* codes, int n);

// The named field; std::invalid_argument "Missing field: <name>" when absent.
OcrField& RequireField(OcrFieldCollection& fields, const std::string& name);

// Whether the check digit is tested: "useMrzControlDigitPostprocessing" of
// the call when given (only "true" is yes), otherwise the setting.
bool UseCheckDigit(const std::map<std::string, std::string>& options, bool configured);

// A one-cell string of the character with confidence 1.0.
OcrString SingleCharacter(char character);

// The word generator's cells for a run of OCR cells, one alternative per
// variant in the cell's order, released on every path.
class WrdgenInput {
 public:
  // std::runtime_error "OcrCell: cannot allocate MinOcrCell" for a cell
  // without variants or when memory runs out.
  explicit WrdgenInput(const std::vector<const OcrCell*>& cells);
  // All cells of the strings, in order.
  explicit WrdgenInput(std::initializer_list<const OcrString*> strings);
  ~WrdgenInput();
  WrdgenInput(const WrdgenInput&) = delete;
  WrdgenInput& operator=(const WrdgenInput&) = delete;

  // Searches one accepted word within `depth` candidates: true with its
  // alternative indices in `chosen`, false when none was accepted.
  // std::runtime_error "Failed to execute Wrdgen algorithm" when the search
  // fails.
  bool FindOne(WrdgenIsSuitable test, void* context, int depth, std::vector<std::int32_t>& chosen) const;
  // The same, but a failed search is a negative result instead of an error.
  int TryFindOne(WrdgenIsSuitable test, void* context, int depth, std::vector<std::int32_t>& chosen) const;

  // The confidence of alternative `index` of cell `cell`.
  float Confidence(std::size_t cell, std::int32_t index) const;

 private:
  void Add(const OcrCell& cell);

  std::vector<MinOcrCell> cells_;
};

// The whole correction of one field: the search over its cells, then the
// chosen word applied (ApplyChosenWord) or the failure recorded
// (AppendFailureEntry).
void CorrectField(OcrField& field, WrdgenIsSuitable test, void* context, int depth, const std::string& key);
// {"Postprocessor", key, 0, 0}: the field could not be corrected.
void AppendFailureEntry(OcrField& field, const std::string& key);
// Makes the chosen variants the field's best readings and appends
// {"Postprocessor", key, m, previous cumulative x m}, m the mean confidence
// of the chosen variants.
void ApplyChosenWord(OcrField& field, const std::vector<std::int32_t>& chosen, const std::string& key);

}  // namespace qz::ocr::internal
