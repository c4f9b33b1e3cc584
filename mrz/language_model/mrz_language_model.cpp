#include "mrz/mrz_language_model.h"

#include <cmath>

#include "common/json_document.h"
#include "common/utf_conversions.h"
#include "mrz/mrz_type_matching.h"

namespace qz::ocr {

namespace {

// The one type the model itself knows: a Russian internal passport's MRZ
// begins "PRRUS" and gives the nationality "RUS".
constexpr char kRussianPassportType[] = "mrz.rus.passport";
constexpr float kNoScore = -1000.0f;
// A best log score at or below this means that no type fits.
constexpr float kLowestAcceptedScore = -500.0f;

std::wstring ToWide(const std::string& utf8) {
  const std::u32string text = common::Utf8ToUtf32(utf8);
  return std::wstring(text.begin(), text.end());
}

MrzLayout ReadLayout(const yajl::Node& lines) {
  MrzLayout layout;
  for (std::size_t i = 0; i < lines.Length(); ++i) layout.push_back(ToWide(lines.At(i).AsString()));
  return layout;
}

// A key stands for its first character (an empty key for 0); a later key of
// the same first character replaces the earlier name.
MrzLegend ReadLegend(const yajl::Node& legend) {
  std::vector<std::string> keys;
  legend.GetKeys(keys);
  MrzLegend out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::wstring key = ToWide(keys[i]);
    out[key.empty() ? L'\0' : key.front()] = legend.At(i).AsString();
  }
  return out;
}

std::vector<std::string> ReadStepFields(const yajl::Node& field) {
  if (field.IsString()) return {field.AsString()};
  std::vector<std::string> names;
  field.ToVector(names);
  return names;
}

MrzLanguageModel::Steps ReadSteps(const yajl::Node& steps, const arch::FilePath& directory) {
  MrzLanguageModel::Steps out;
  for (std::size_t i = 0; i < steps.Length(); ++i) {
    const yajl::Node step = steps.At(i);
    auto loaded = std::make_unique<MrzPostprocessingStep>();
    loaded->fields = ReadStepFields(step.Child("field"));
    loaded->postprocessor.SetPath(directory / step.Child("postprocessor").AsString());
    out.push_back(std::move(loaded));
  }
  return out;
}

// The best variant's code of each of `count` cells from `start`, as far as
// the line has them; a cell without variants reads as 0.
std::u16string BestText(const OcrString& line, std::size_t start, std::size_t count) {
  std::u16string text;
  for (std::size_t i = start; i < line.cells.size() && i - start < count; ++i) {
    const OcrCell& cell = line.cells[i];
    text.push_back(cell.variants.empty() ? u'\0' : static_cast<char16_t>(cell.GetBestByConfidence().value));
  }
  return text;
}

bool IsVetoedRussianPassport(const std::vector<OcrString>& lines) {
  return lines.size() >= 2 && BestText(lines[0], 0, 5) == u"PRRUS" && BestText(lines[1], 10, 3) != u"RUS";
}

}  // namespace

std::unique_ptr<MrzLanguageModel> MrzLanguageModel::Create(const arch::FilePath& file) {
  const yajl::Document document = yajl::LoadDocument(file);
  return std::make_unique<MrzLanguageModel>(yajl::Node(document), file.GetDirectory());
}

MrzLanguageModel::MrzLanguageModel(const yajl::Node& root, const arch::FilePath& directory)
    : pattern_table_(root.Child("mrz_types"), directory) {
  const yajl::Node types = root.Child("mrz_types");
  std::vector<std::string> labels;
  types.GetKeys(labels);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const yajl::Document document = yajl::LoadDocument(directory / types.At(i).AsString());
    const yajl::Node file(document);
    MrzLayout layout = ReadLayout(file.Child("layout"));
    const std::string type = file.Child("__type__").AsString();
    layouts_[type] = std::move(layout);
    legends_[type] = ReadLegend(file.Child("layout_legend"));
    type_names_.insert(type);
    postprocessing_steps_[type] = ReadSteps(file.Child("postprocessing"), directory);
    doc_types_[type] = OcrString(file.Child("doc_type").AsString());
  }
}

MrzTypeMatch MrzLanguageModel::DetectMrzType(const std::vector<OcrString>& lines) const {
  if (lines.empty()) return {};
  float best_score = kNoScore;
  std::string best_type;
  bool any = false;
  for (const auto& [type, patterns] : pattern_table_.patterns) {
    if (patterns.size() != lines.size() || patterns.front().size() != lines.front().cells.size()) continue;
    any = true;
    float score = 0.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      score = static_cast<float>(static_cast<double>(score) + ScoreMrzPattern(lines[i], patterns[i]));
    }
    if (type == kRussianPassportType && IsVetoedRussianPassport(lines)) score = kNoScore;
    if (score > best_score) {
      best_score = score;
      best_type = type;
    }
  }
  if (!any || best_score <= kLowestAcceptedScore) return {};
  return {best_type, std::exp(best_score)};
}

void MrzLanguageModel::ParseLines(OcrFieldCollection& fields, const std::vector<OcrString>& lines,
                                  const std::string& type) const {
  DecomposeMrzLines(fields, lines, layouts_.at(type), legends_.at(type));
}

void MrzLanguageModel::ComposeLines(std::vector<OcrString>& lines, OcrFieldCollection& fields,
                                    const std::string& type) const {
  ComposeMrzLines(lines, fields, layouts_.at(type), legends_.at(type));
}

}  // namespace qz::ocr

template <>
std::shared_ptr<qz::ocr::MrzLanguageModel> qz::arch::CreateComponent<qz::ocr::MrzLanguageModel>(
    const qz::arch::FilePath& file) {
  return qz::ocr::MrzLanguageModel::Create(file);
}
