#include "mrz/internal/wrdgen_frame.h"

#include <stdexcept>

#include "mrz/mrz_variant_choice.h"

namespace qz::ocr::internal {

int ReadWrdgenDepth(const yajl::Node& settings) { return WrdgenClampDepth(settings.Child("wrdgen_depth").AsInt()); }

WordList ReadWordList(const arch::FilePath& path, const std::string& relative) {
  WordList list;
  ReadUtf8TextLines(list, path / relative);
  return list;
}

std::vector<WordList> ReadWordLists(const yajl::Node& lists, const arch::FilePath& path) {
  std::vector<std::string> names;
  lists.GetKeys(names);  // refuses a node that is not an object
  std::vector<WordList> out;
  for (std::size_t i = 0; i < names.size(); ++i) out.push_back(ReadWordList(path, lists.At(i).AsString()));
  return out;
}

WrdgenWordLists ReadWrdgenWordLists(const yajl::Node& settings, const arch::FilePath& path) {
  WrdgenWordLists lists;
  lists.main = ReadWordList(path, settings.Child("main_list_path").AsString());
  lists.rare = ReadWordList(path, settings.Child("rare_list_path").AsString());
  if (settings.Child("use_additional_lists").AsInt() != 0) {
    lists.additional = ReadWordLists(settings.Child("additional_lists"), path);
  }
  return lists;
}

bool ListHasPrefix(const WordList& list, const std::int32_t* codes, int n) {
  const auto length = static_cast<std::size_t>(n);
  for (const std::wstring& entry : list) {
    if (entry.size() < length) continue;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = static_cast<std::int32_t>(entry[i]) == codes[i];
    if (same) return true;
  }
  return false;
}

OcrField& RequireField(OcrFieldCollection& fields, const std::string& name) {
  const auto found = fields.find(name);
  if (found == fields.end()) throw std::invalid_argument("Missing field: " + name);
  return found->second;
}

bool UseCheckDigit(const std::map<std::string, std::string>& options, bool configured) {
  const auto found = options.find("useMrzControlDigitPostprocessing");
  return found == options.end() ? configured : found->second == "true";
}

OcrString SingleCharacter(char character) { return OcrString(std::string(1, character)); }

WrdgenInput::WrdgenInput(const std::vector<const OcrCell*>& cells) {
  cells_.reserve(cells.size());
  try {
    for (const OcrCell* cell : cells) Add(*cell);
  } catch (...) {
    for (MinOcrCell& cell : cells_) MinOcrCellFree(&cell);
    throw;
  }
}

WrdgenInput::WrdgenInput(std::initializer_list<const OcrString*> strings) {
  try {
    for (const OcrString* string : strings) {
      for (const OcrCell& cell : string->cells) Add(cell);
    }
  } catch (...) {
    for (MinOcrCell& cell : cells_) MinOcrCellFree(&cell);
    throw;
  }
}

WrdgenInput::~WrdgenInput() {
  for (MinOcrCell& cell : cells_) MinOcrCellFree(&cell);
}

void WrdgenInput::Add(const OcrCell& cell) {
  MinOcrCell input;
  const std::size_t count = cell.variants.size();
  if (count > static_cast<std::size_t>(INT32_MAX) || MinOcrCellAllocate(&input, static_cast<int>(count)) != 0) {
    throw std::runtime_error("OcrCell: cannot allocate MinOcrCell");
  }
  for (std::size_t i = 0; i < count; ++i) {
    input.alternatives[i] = {static_cast<std::int32_t>(cell.variants[i].value), cell.variants[i].confidence};
  }
  cells_.push_back(input);
}

int WrdgenInput::TryFindOne(WrdgenIsSuitable test, void* context, int depth, std::vector<std::int32_t>& chosen) const {
  chosen.assign(cells_.size(), 0);
  std::int32_t* results[] = {chosen.data()};
  const std::size_t len = cells_.size();
  if (len > static_cast<std::size_t>(INT32_MAX)) return -1;
  return WrdgenFindSuitable(cells_.data(), test, results, static_cast<int>(len), 1, depth, context, nullptr);
}

bool WrdgenInput::FindOne(WrdgenIsSuitable test, void* context, int depth, std::vector<std::int32_t>& chosen) const {
  const int found = TryFindOne(test, context, depth, chosen);
  if (found < 0) throw std::runtime_error("Failed to execute Wrdgen algorithm");
  return found == 1;
}

float WrdgenInput::Confidence(std::size_t cell, std::int32_t index) const {
  return cells_[cell].alternatives[index].confidence;
}

void CorrectField(OcrField& field, WrdgenIsSuitable test, void* context, int depth, const std::string& key) {
  const WrdgenInput input({&field.value});
  std::vector<std::int32_t> chosen;
  if (input.FindOne(test, context, depth, chosen)) {
    ApplyChosenWord(field, chosen, key);
  } else {
    AppendFailureEntry(field, key);
  }
}

void AppendFailureEntry(OcrField& field, const std::string& key) {
  field.confidence.entries.emplace_back(kPostprocessorClassName, key, 0.0f, 0.0f);
}

void ApplyChosenWord(OcrField& field, const std::vector<std::int32_t>& chosen, const std::string& key) {
  const double mean = ApplyVariantChoice(field.value, chosen.data());
  field.confidence.Append(kPostprocessorClassName, key, mean);
}

}  // namespace qz::ocr::internal
