#include "recognizer/postprocessing/postprocessor_runs.h"

#include <utility>

#include "ocr/forensic_check.h"
#include "recognizer/postprocessing/internal/best_text.h"
#include "recognizer/session/utils/rect_attributes.h"

namespace tolvex_internal {
namespace {

constexpr char kCachedSuffix[] = "_cached";

// Everything one group run works on; written back only at its end.
template <typename T>
struct GroupRun {
  GroupRun(const PostprocessorSlotList<T>& slot_list, const std::map<std::string, std::string>& component_options,
           const std::set<std::string>& required_fields)
      : list(slot_list), options(component_options), required(required_fields) {}

  const PostprocessorSlotList<T>& list;
  const std::map<std::string, std::string>& options;
  const std::set<std::string>& required;
  bool merge_zones = false;
  qz::ocr::OcrFieldCollection fields;
  qz::ocr::OcrFieldCollection cache;
  std::map<std::string, bool> terminal;
  qz::ocr::ImageFieldMap images;
};

void CallComponent(const qz::ocr::Postprocessor& component, qz::ocr::OcrFieldCollection& fields,
                   qz::ocr::ImageFieldMap&, const std::map<std::string, std::string>& options) {
  component.Postprocess(fields, options);
}

void CallComponent(const qz::ocr::ImagePostprocessor& component, qz::ocr::OcrFieldCollection& fields,
                   qz::ocr::ImageFieldMap& images, const std::map<std::string, std::string>& options) {
  component.Postprocess(fields, images, options);
}

template <typename T>
void MergeZonesIntoOutputs(const CommonPostprocessorSlot<T>& slot, qz::ocr::OcrFieldCollection& working) {
  for (const std::string& output : slot.output_fields) {
    const auto found = working.find(output);
    if (found == working.end()) continue;
    qz::ocr::OcrField& field = found->second;
    if (field.attributes.count(kCheckedZonesAttribute) != 0) continue;
    const std::string best = internal::BestTextOrEmpty(field.value);
    if (best == "undefined" || best == "skipped") continue;
    std::vector<std::string> texts;
    for (const std::string& input : slot.input_fields) {
      const auto source = working.find(input);
      if (source == working.end()) continue;
      const auto zones = source->second.attributes.find(kCheckedZonesAttribute);
      if (zones != source->second.attributes.end()) texts.push_back(zones->second);
    }
    const std::string merged = MergeCheckedZones(texts);
    if (!merged.empty()) field.attributes[kCheckedZonesAttribute] = merged;
  }
}

template <typename T>
void RunPostprocessorSlot(GroupRun<T>& run, unsigned index) {
  const CommonPostprocessorSlot<T>& slot = *run.list.slots[index];
  const std::shared_ptr<T> component = slot.GetComponent();

  bool all_present = true;
  // An output is final only when every input it is computed from is final.
  bool outputs_terminal = true;
  qz::ocr::OcrFieldCollection working;
  for (const std::string& input : slot.input_fields) {
    const auto found = run.fields.find(input);
    const bool present = found != run.fields.end() || run.images.count(input) != 0;
    if (!present || slot.has_input_table_fields) {
      all_present = false;
    } else if (found != run.fields.end()) {
      working[input] = found->second;
      const auto flag = run.terminal.find(input);
      if (flag == run.terminal.end() || !flag->second) outputs_terminal = false;
    }
  }
  for (const std::string& output : slot.output_fields) {
    const auto cached = run.cache.find(output + kCachedSuffix);
    if (cached != run.cache.end()) working[cached->first] = cached->second;
  }

  bool runs = all_present || slot.allow_incomplete_inputs;
  if (runs && !run.required.empty()) {
    bool wanted = false;
    for (const std::string& output : slot.output_fields) wanted = wanted || run.required.count(output) != 0;
    runs = wanted;
  }
  if (!runs) return;

  std::vector<std::string> before;
  for (const auto& entry : working) before.push_back(entry.first);
  CallComponent(*component, working, run.images, run.options);
  if (run.merge_zones) MergeZonesIntoOutputs(slot, working);

  for (const std::string& name : before) {
    if (working.count(name) == 0) run.fields.erase(name);
  }
  for (const std::string& output : slot.output_fields) {
    const auto found = working.find(output);
    if (found != working.end()) {
      run.fields[output] = found->second;
      run.terminal[output] = outputs_terminal;
    }
    const std::string cached_name = output + kCachedSuffix;
    const auto cached = working.find(cached_name);
    if (cached != working.end()) {
      run.cache[cached_name] = cached->second;
      run.terminal[cached_name] = outputs_terminal;
    }
  }
}

bool FlagOf(const std::map<std::string, bool>& flags, const std::string& name) {
  const auto found = flags.find(name);
  return found != flags.end() && found->second;
}

}  // namespace

std::string MergeCheckedZones(const std::vector<std::string>& texts) {
  return utils::ParseRectsAttribute(texts);
}

template <typename T>
void RunPostprocessorSlots(const std::map<std::string, std::string>& session_options,
                           const PostprocessorSlotList<T>& list, const std::map<std::string, std::string>& options,
                           qz::ocr::PostprocessingTrace*, StringFieldMap& fields,
                           std::map<std::string, qz::ocr::ImageField>& images,
                           const std::set<std::string>& required_fields, StringFieldMap& cache) {
  GroupRun<T> run{list, options, required_fields};
  for (const auto& [name, record] : fields) {
    run.fields[name] = record.field;
    run.terminal[name] = record.is_terminal;
  }
  for (const auto& [name, record] : cache) {
    run.cache[name] = record.field;
    run.terminal[name] = record.is_terminal;
  }
  run.images = images;
  const auto zones = session_options.find(kEnableForensicZonesOption);
  run.merge_zones = zones != session_options.end() && zones->second == "true";

  SlotLevels levels;
  BuildSlotLevels(list.slots, levels);
  for (const std::vector<unsigned>& level : levels) {
    for (const unsigned index : level) RunPostprocessorSlot(run, index);
  }

  // Everything is built before the caller's maps change, so a failure above
  // or here leaves them as they were.
  StringFieldMap new_fields;
  for (const auto& [name, field] : run.fields) {
    StringField record(name, field);
    record.is_terminal = FlagOf(run.terminal, name);
    new_fields.emplace(name, std::move(record));
  }
  StringFieldMap new_cache = cache;
  for (const auto& [name, field] : run.cache) {
    const auto found = new_cache.find(name);
    StringField& record =
        found == new_cache.end() ? new_cache.emplace(name, StringField(name, field)).first->second : found->second;
    if (found != new_cache.end()) record.SetField(field);
    record.is_terminal = FlagOf(run.terminal, name);
    record.is_accepted = field.is_accepted;
    record.confidence = field.confidence.GetCumulativeConfidence();
  }
  images.swap(run.images);
  fields.swap(new_fields);
  cache.swap(new_cache);
}

template void RunPostprocessorSlots(const std::map<std::string, std::string>&,
                                    const PostprocessorSlotList<qz::ocr::Postprocessor>&,
                                    const std::map<std::string, std::string>&, qz::ocr::PostprocessingTrace*,
                                    StringFieldMap&, std::map<std::string, qz::ocr::ImageField>&,
                                    const std::set<std::string>&, StringFieldMap&);
template void RunPostprocessorSlots(const std::map<std::string, std::string>&,
                                    const PostprocessorSlotList<qz::ocr::ImagePostprocessor>&,
                                    const std::map<std::string, std::string>&, qz::ocr::PostprocessingTrace*,
                                    StringFieldMap&, std::map<std::string, qz::ocr::ImageField>&,
                                    const std::set<std::string>&, StringFieldMap&);

}  // namespace tolvex_internal
