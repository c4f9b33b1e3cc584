#include "mrz/mrz_postprocessor.h"

#include <algorithm>
#include <stdexcept>

#include "arch/load_guard.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_postprocessor";
constexpr char kFullMrz[] = "full_mrz";
constexpr char kStatus[] = "mrz_status";
constexpr char kRawFieldNames[] = "CorrespondingRawFieldNames";
constexpr char kWholeCollection[] = "*";
// A type's steps that lead to this postprocessor on the same model again
// would run without end; the engine core's cycle guard refuses it like a
// configuration cycle. A step loaded lazily is refused as it loads, so that
// the model and the step never hold each other.
constexpr char kMrzStepsRun[] = "MRZ postprocessing steps";

OcrField TypeField(const std::string& type) {
  return OcrField(OcrString(type), ConfidenceInfo({ConfidenceEntry("decomposer", "default", 1.0f, 1.0f)}), true,
                  false);
}

bool HasContent(const OcrFieldCollection& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const auto& entry) { return entry.first != kStatus; });
}

}  // namespace

MrzPostprocessor::MrzPostprocessor(const yajl::Node& settings, const arch::FilePath& path) {
  const arch::FilePath model_path = path / settings.Child("language_model").AsString();
  if (model_path.GetStorage().expired()) {
    throw std::runtime_error(
        "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was passed "
        "in FilePath constructor");
  }
  model_path_ = model_path.GetPath();
  model_ = model_path.GetComponent<MrzLanguageModel>();
  const arch::LoadGuard not_within_own_steps(kMrzStepsRun, model_.get(), model_path_);
  const yajl::Node copy = settings.MaybeChild("copy_attributes");
  if (copy.Exists()) copy.ToVector(copy_attributes_);
}

void MrzPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const {
  const auto full = fields.find(kFullMrz);
  if (full == fields.end()) return;
  std::vector<OcrString> lines;
  SplitMrzLines(full->second.value, lines);
  if (lines.empty()) {
    fields.erase(full);
    return;
  }
  const std::string type = model_->DetectMrzType(lines).type;
  fields["__type__"] = TypeField(type);
  fields["__mrz_type__"] = TypeField(type);
  if (type.empty()) return;

  OcrFieldCollection decomposed;
  model_->ParseLines(decomposed, lines, type);
  const std::string raw_names = fields[kFullMrz].attributes[kRawFieldNames];
  for (auto& [name, field] : decomposed) {
    OcrField& target = fields[name];
    target = std::move(field);
    target.attributes[kRawFieldNames] = raw_names;
  }

  const auto& all_steps = model_->GetPostprocessingSteps();
  const auto steps = all_steps.find(type);
  if (steps == all_steps.end()) return;
  RunSteps(fields, steps->second, options);
  if (!HasContent(fields)) return;
  Recompose(fields, type);
}

void MrzPostprocessor::RunSteps(OcrFieldCollection& fields, const MrzLanguageModel::Steps& steps,
                                const std::map<std::string, std::string>& options) const {
  const arch::LoadGuard guard(kMrzStepsRun, model_.get(), model_path_);
  for (const auto& step : steps) {
    const std::shared_ptr<Postprocessor> postprocessor = step->postprocessor.Get();
    if (step->fields.size() == 1 && step->fields.front() == kWholeCollection) {
      postprocessor->Postprocess(fields, options);
      continue;
    }
    OcrFieldCollection selected;
    for (const std::string& name : step->fields) selected[name] = fields[name];
    postprocessor->Postprocess(selected, options);
    for (auto& [name, field] : selected) fields[name] = std::move(field);
    for (const std::string& name : step->fields) {
      if (selected.count(name) == 0) fields.erase(name);
    }
  }
}

void MrzPostprocessor::Recompose(OcrFieldCollection& fields, const std::string& type) const {
  std::vector<OcrString> lines;
  try {
    model_->ComposeLines(lines, fields, type);
  } catch (const std::exception&) {
    // What the composition wrote stays; "full_mrz" keeps its reading.
    return;
  }
  OcrField& full = fields.at(kFullMrz);
  full.value.cells.clear();
  std::map<std::string, std::string> saved;
  for (const std::string& name : copy_attributes_) {
    const auto found = full.attributes.find(name);
    if (found != full.attributes.end()) saved.insert(*found);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fields["mrz_line" + std::to_string(i + 1)].attributes = saved;
    full.value.Append(lines[i]);
  }
  float lowest = 1.0f;
  for (const auto& entry : fields) lowest = std::min(lowest, entry.second.confidence.GetCumulativeConfidence());
  full.confidence.entries.emplace_back("postprocessor", kKey, 1.0f, lowest);

  const auto code = fields.find("mrz_doc_type_code");
  if (code == fields.end()) return;
  OcrField doc_type = code->second;
  doc_type.value = model_->GetDocTypes().at(type);
  fields["mrz_doc_type"] = std::move(doc_type);
}

std::unique_ptr<Postprocessor> MrzPostprocessor::Create(const yajl::Node& settings,
                                                        const arch::FilePath& path) const {
  return std::make_unique<MrzPostprocessor>(settings, path);
}

}  // namespace qz::ocr
