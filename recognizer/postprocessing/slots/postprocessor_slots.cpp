#include "recognizer/postprocessing/postprocessor_slots.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "arch/component_registry.h"
#include "common/json_document.h"

namespace tolvex_internal {
namespace {

constexpr char kMultisequenceType[] = "multisequence";
constexpr char kUndefinedType[] = "undefined";

// The type names a component configuration declares; chain element files are
// read against `directory`.
void ReadTypeNames(const qz::yajl::Node& config, const qz::arch::FilePath& directory,
                   std::vector<std::string>& types) {
  if (!config.HasChild("type")) return;
  const std::string type = config.Child("type").AsString();
  if (type != kMultisequenceType) {
    types.push_back(type);
    return;
  }
  const qz::yajl::Node chain = config.Child("settings").Child("postprocessors");
  const std::size_t length = chain.Length();
  for (std::size_t i = 0; i < length; ++i) {
    const qz::yajl::Node element = chain.At(i);
    if (element.IsObject()) {
      types.push_back(element.Child("type").AsString());
    } else if (element.IsString()) {
      const qz::yajl::Document document = qz::yajl::LoadDocument(directory / element.AsString());
      const qz::yajl::Node root(document);
      types.push_back(root.HasChild("type") ? root.Child("type").AsString() : std::string(kUndefinedType));
    }
  }
}

void ReadInputTables(const qz::yajl::Node& tables, std::vector<std::string>& input_fields,
                     std::map<std::string, InputTableField>& input_tables) {
  const std::size_t count = tables.Length();
  input_fields.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const qz::yajl::Node entry = tables.At(i);
    const std::string name = entry.Child("table_name").AsString();
    input_fields[i] = name;
    InputTableField& table = input_tables[name];
    if (entry.HasChild("cols")) {
      table.has_cols = true;
      const qz::yajl::Node cols = entry.Child("cols");
      const std::size_t length = cols.Length();
      for (std::size_t j = 0; j < length; ++j) {
        const qz::yajl::Node col = cols.At(j);
        if (col.IsInt()) {
          table.col_indices.insert(col.AsInt());
        } else if (col.IsString()) {
          table.col_names.insert(col.AsString());
        }
      }
    }
    if (entry.HasChild("rows")) {
      table.has_rows = true;
      const qz::yajl::Node rows = entry.Child("rows");
      const std::size_t length = rows.Length();
      for (std::size_t j = 0; j < length; ++j) table.row_indices.insert(rows.At(j).AsInt());
    }
    table.ignore_first_row = entry.MaybeChild("ignore_first_row").AsBool(false);
    table.ignore_last_row = entry.MaybeChild("ignore_last_row").AsBool(false);
    table.only_name_row = entry.MaybeChild("only_name_row").AsBool(false);
    table.only_last_row = entry.MaybeChild("only_last_row").AsBool(false);
  }
}

}  // namespace

template <typename T>
CommonPostprocessorSlot<T>::CommonPostprocessorSlot(const qz::yajl::Node& slot_node, const qz::arch::FilePath& slot_base) {
  qz::yajl::Document slot_document;
  qz::yajl::Node node = slot_node;
  qz::arch::FilePath base = slot_base;
  if (node.IsString()) {
    const qz::arch::FilePath file = base / node.AsString();
    slot_document = qz::yajl::LoadDocument(file);
    node = qz::yajl::Node(slot_document);
    base = file.GetDirectory();
  }

  std::string key;
  if (node.HasChild("postprocessor")) {
    key = "postprocessor";
  } else if (node.HasChild("formatter")) {
    key = "formatter";
  } else {
    throw std::runtime_error("CommonPostprocessorSlot configuration: neither formatter nor postprocessor node found");
  }
  const qz::yajl::Node component_node = node.Child(key);
  if (component_node.IsString()) {
    const qz::arch::FilePath path = base / component_node.AsString();
    lazy_component.SetPath(path);
    // The type names are wanted now even when the component itself waits for
    // its first use.
    const qz::yajl::Document document = qz::yajl::LoadDocument(path);
    ReadTypeNames(qz::yajl::Node(document), path.GetDirectory(), types);
  } else if (component_node.IsObject()) {
    component = std::shared_ptr<T>(qz::arch::CreateFromConfig<T>(component_node, base));
    ReadTypeNames(component_node, base, types);
  } else {
    // A slot without a component would fail only at its first frame.
    throw std::runtime_error(
        "CommonPostprocessorSlot configuration: component node must be a file name or an object");
  }

  if (node.HasChild("allow_incomplete_inputs")) {
    allow_incomplete_inputs = node.Child("allow_incomplete_inputs").AsBool();
  }
  has_input_table_fields = node.HasChild("input_table_fields");
  if (has_input_table_fields) {
    ReadInputTables(node.Child("input_table_fields"), input_fields, input_tables);
  } else {
    node.Child("input_fields").ToVector(input_fields);
  }
  if (node.HasChild("output_fields")) {
    node.Child("output_fields").ToVector(output_fields);
  } else {
    output_fields = input_fields;
  }
}

template <typename T>
void AppendSlotsOfElement(PostprocessorSlots<T>& slots, const qz::yajl::Node& element,
                          const qz::arch::FilePath& base) {
  qz::yajl::Document document;
  qz::yajl::Node node = element;
  qz::arch::FilePath directory = base;
  if (node.IsString()) {
    const qz::arch::FilePath file = base / node.AsString();
    document = qz::yajl::LoadDocument(file);
    node = qz::yajl::Node(document);
    directory = file.GetDirectory();
  }
  if (node.IsArray()) {
    const std::size_t length = node.Length();
    for (std::size_t i = 0; i < length; ++i) {
      slots.push_back(std::make_unique<CommonPostprocessorSlot<T>>(node.At(i), directory));
    }
  } else {
    slots.push_back(std::make_unique<CommonPostprocessorSlot<T>>(node, directory));
  }
}

template <typename T>
void ReadPostprocessorSlots(PostprocessorSlotList<T>& list, const qz::arch::FilePath& base,
                            const qz::yajl::Node& node, const std::string& mode) {
  const std::string effective = mode.empty() ? std::string("properties") : mode;
  if (effective != "fields" && effective != "properties") {
    throw std::invalid_argument("Argument mode should be allowed or missed.");
  }
  list.mode = effective;
  list.slots.clear();
  const std::size_t length = node.Length();
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t first = list.slots.size();
    AppendSlotsOfElement(list.slots, node.At(i), base);
    if (effective != "fields") continue;
    for (std::size_t s = first; s < list.slots.size(); ++s) {
      for (const std::string& type : list.slots[s]->types) {
        const auto& allowed = list.fields_postprocessor_types;
        if (std::find(allowed.begin(), allowed.end(), type) == allowed.end()) {
          throw std::invalid_argument("Type " + type + " is not allowed to be a FieldsPostprocessor.");
        }
      }
    }
  }
}

template <typename T>
void BuildSlotLevels(const PostprocessorSlots<T>& slots, SlotLevels& levels) {
  // Per field: the levels up to and including its last reader, and one more
  // than the highest level writing it.
  std::map<std::string, unsigned> horizon;
  std::map<std::string, unsigned> availability;
  for (const auto& slot : slots) {
    for (const std::string& name : slot->input_fields) horizon.emplace(name, 0u);
  }
  for (unsigned index = 0; index < slots.size(); ++index) {
    const CommonPostprocessorSlot<T>& slot = *slots[index];
    unsigned level = 0;
    if (slot.input_fields.size() == 1 && slot.input_fields[0] == kAllFieldsInput) {
      for (const auto& [name, reach] : horizon) level = std::max({level, reach, availability[name]});
      for (auto& entry : horizon) entry.second = level + 1;
      for (auto& entry : availability) entry.second = std::max(entry.second, level + 1);
    } else {
      for (const std::string& name : slot.input_fields) level = std::max({level, horizon[name], availability[name]});
      for (const std::string& name : slot.input_fields) horizon[name] = level + 1;
      for (const std::string& name : slot.output_fields) {
        unsigned& written = availability[name];
        written = std::max(written, level + 1);
      }
    }
    if (levels.size() < level + 1) levels.emplace_back();
    levels[level].push_back(index);
  }
}

void RunFormatterSlot(const PostprocessorSlotList<qz::ocr::Postprocessor>& list, qz::ocr::OcrFieldCollection& fields,
                      unsigned slot_index, const std::map<std::string, std::string>& options,
                      std::set<std::string>& allowed, qz::ocr::PostprocessingTrace* trace) {
  const CommonPostprocessorSlot<qz::ocr::Postprocessor>& slot = *list.slots.at(slot_index);
  std::shared_ptr<qz::ocr::Postprocessor> postprocessor;
  if (trace != nullptr) postprocessor = slot.GetComponent();

  if (slot.input_fields.size() == 1 && slot.input_fields[0] == kAllFieldsInput) {
    qz::ocr::OcrFieldCollection working = fields;
    if (!postprocessor) postprocessor = slot.GetComponent();
    postprocessor->Postprocess(working, options);
    for (auto& [name, field] : working) {
      fields[name] = std::move(field);
      allowed.insert(name);
    }
    return;
  }

  qz::ocr::OcrFieldCollection working;
  bool missing = false;
  for (const std::string& name : slot.input_fields) {
    const auto found = fields.find(name);
    if (found == fields.end()) {
      missing = true;
    } else {
      working[name] = found->second;
    }
  }
  if (missing && !slot.allow_incomplete_inputs) return;

  std::set<std::string> before;
  for (const auto& entry : working) before.insert(entry.first);
  if (!postprocessor) postprocessor = slot.GetComponent();
  postprocessor->Postprocess(working, options);
  for (const std::string& name : slot.output_fields) {
    const auto found = working.find(name);
    if (found != working.end()) {
      fields[name] = found->second;
      allowed.insert(name);
    } else if (before.count(name) != 0) {
      fields.erase(name);
    }
  }
}

template class CommonPostprocessorSlot<qz::ocr::Postprocessor>;
template class CommonPostprocessorSlot<qz::ocr::ImagePostprocessor>;
template void AppendSlotsOfElement(PostprocessorSlots<qz::ocr::Postprocessor>&, const qz::yajl::Node&,
                                   const qz::arch::FilePath&);
template void AppendSlotsOfElement(PostprocessorSlots<qz::ocr::ImagePostprocessor>&, const qz::yajl::Node&,
                                   const qz::arch::FilePath&);
template void ReadPostprocessorSlots(PostprocessorSlotList<qz::ocr::Postprocessor>&, const qz::arch::FilePath&,
                                     const qz::yajl::Node&, const std::string&);
template void ReadPostprocessorSlots(PostprocessorSlotList<qz::ocr::ImagePostprocessor>&,
                                     const qz::arch::FilePath&, const qz::yajl::Node&, const std::string&);
template void BuildSlotLevels(const PostprocessorSlots<qz::ocr::Postprocessor>&, SlotLevels&);
template void BuildSlotLevels(const PostprocessorSlots<qz::ocr::ImagePostprocessor>&, SlotLevels&);

}  // namespace tolvex_internal
