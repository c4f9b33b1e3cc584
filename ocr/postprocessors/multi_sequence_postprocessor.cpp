#include "ocr/postprocessors/multi_sequence_postprocessor.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "ocr/internal/settings.h"
#include "ocr/postprocessors/renaming_postprocessor.h"

namespace qz::ocr {

namespace {

std::unique_ptr<Postprocessor> CreateStep(const yajl::Node& element, const arch::FilePath& path) {
  if (element.IsString()) {
    const arch::FilePath file = path / element.AsString();
    try {
      return arch::CreateFromConfigFile<Postprocessor>(file);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string("Failed to create postprocessor: \n\t") + error.what() +
                               "\n [processor configuration path: " + file.GetPath() + "]");
    }
  }
  if (element.IsObject()) {
    try {
      return arch::CreateFromConfig<Postprocessor>(element, path);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string("Failed to create postprocessor: \n\t") + error.what());
    }
  }
  throw std::runtime_error("Unexpected element type in 'postprocessors' node");
}

std::shared_ptr<const PostprocessorMultiSequenceResources> LoadResources(const yajl::Node& settings,
                                                                         const arch::FilePath& path) {
  auto resources = std::make_shared<PostprocessorMultiSequenceResources>();
  const yajl::Node steps = internal::Setting(settings, "postprocessors");
  if (!steps.IsArray()) throw std::runtime_error("Node must contain an array of postprocessors");
  if (steps.Length() == 0) throw std::runtime_error("Node must contain at least one postprocessor");
  for (std::size_t i = 0; i < steps.Length(); ++i) resources->postprocessors.push_back(CreateStep(steps.At(i), path));

  if (settings.HasChild("cascade")) {
    const yajl::Node cascade = settings.Child("cascade");
    if (cascade.Length() != resources->postprocessors.size()) {
      throw std::runtime_error(
          "Failed to create postprocessor: length of cascade is not equal to the number of postprocessors");
    }
    resources->cascade.resize(cascade.Length());
    for (std::size_t i = 0; i < cascade.Length(); ++i) {
      const yajl::Node element = cascade.At(i);
      MultiSequenceCascadeEntry& entry = resources->cascade[i];
      if (element.HasChild("enter_by_attr")) {
        entry.enter_by_attr = element.Child("enter_by_attr").AsString();
        entry.enter_if_attr_eq = element.MaybeChild("enter_if_attr_eq").AsString();
        entry.enter_if_attr_absent = element.MaybeChild("enter_if_attr_absent").AsBool(false);
      }
      if (element.HasChild("exit_by_attr")) {
        entry.exit_by_attr = element.Child("exit_by_attr").AsString();
        entry.exit_by_attr_eq = element.MaybeChild("exit_by_attr_eq").AsString();
        entry.exit_if_attr_absent = element.MaybeChild("exit_if_attr_absent").AsBool(false);
      }
    }
  }
  return resources;
}

// What the chain remembers of a field's folded entries.
struct Remembered {
  float last_self = 0.0f;
  float last_cumulative = 0.0f;
  float sum_self = 0.0f;
  float sum_cumulative = 0.0f;
};

}  // namespace

MultiSequencePostprocessor::MultiSequencePostprocessor(const yajl::Node& settings, const arch::FilePath& path) {
  calc_mean_conf_ = internal::Setting(settings, "calc_mean_conf").AsBool(false);
  resources_ = LoadResources(settings, path);
}

void MultiSequencePostprocessor::Postprocess(OcrFieldCollection& fields,
                                             const std::map<std::string, std::string>& options) const {
  std::map<std::string, Remembered> remembered;
  // Names and trail lengths before the step, in the collection's order.
  std::vector<std::string> names;
  std::vector<std::size_t> counts;
  for (const auto& step : resources_->postprocessors) {
    names.clear();
    counts.clear();
    for (const auto& [name, field] : fields) {
      names.push_back(name);
      counts.push_back(field.confidence.entries.size());
    }

    step->Postprocess(fields, options);

    if (const auto* renaming = dynamic_cast<const RenamingPostprocessor*>(step.get())) {
      renaming->RenameEntries(remembered, names);
    }

    // Both sequences are in ascending name order.
    std::size_t before = 0;
    for (auto& [name, field] : fields) {
      while (before < names.size() && names[before] < name) ++before;
      const bool existed = before < names.size() && names[before] == name;
      std::vector<ConfidenceEntry>& trail = field.confidence.entries;
      if (trail.empty() || trail.back().class_name != kPostprocessorClassName) continue;
      if (existed && trail.size() <= counts[before]) continue;
      Remembered& values = remembered[name];
      values.last_self = trail.back().self_confidence;
      values.last_cumulative = trail.back().cumulative_confidence;
      values.sum_self += values.last_self;
      values.sum_cumulative += values.last_cumulative;
      trail.pop_back();
    }
  }

  const float length = static_cast<float>(resources_->postprocessors.size());
  auto values = remembered.begin();
  for (auto& [name, field] : fields) {
    while (values != remembered.end() && values->first < name) ++values;
    if (values == remembered.end() || values->first != name) continue;
    const Remembered& v = values->second;
    if (calc_mean_conf_) {
      field.confidence.entries.emplace_back(kPostprocessorClassName, "multisequence", v.sum_self / length,
                                            v.sum_cumulative / length);
    } else {
      field.confidence.entries.emplace_back(kPostprocessorClassName, "multisequence", v.last_self,
                                            v.last_cumulative);
    }
  }
}

std::unique_ptr<Postprocessor> MultiSequencePostprocessor::Create(const yajl::Node& settings,
                                                                  const arch::FilePath& path) const {
  return std::make_unique<MultiSequencePostprocessor>(settings, path);
}

}  // namespace qz::ocr
