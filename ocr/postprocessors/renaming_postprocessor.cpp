#include "ocr/postprocessors/renaming_postprocessor.h"

#include <set>
#include <utility>

#include "ocr/internal/settings.h"

namespace qz::ocr {

RenamingPostprocessor::RenamingPostprocessor(const yajl::Node& settings, const arch::FilePath&) {
  const yajl::Node renaming = internal::Setting(settings, "renaming");
  std::vector<std::string> names;
  renaming.GetKeys(names);
  for (const std::string& name : names) renaming_.emplace(name, renaming.Child(name).AsString());
  if (settings.HasChild("remove_old_keys")) remove_old_keys_ = settings.Child("remove_old_keys").AsBool();
}

RenamingPostprocessor::Plan RenamingPostprocessor::MakePlan(const std::vector<std::string>& names) const {
  Plan plan;
  const std::set<std::string> present(names.begin(), names.end());
  // A name lies on a cycle when following the table from it, through names
  // that are all present, comes back to it.
  const auto on_cycle = [&](const std::string& start) {
    std::string name = start;
    for (std::size_t steps = 0; steps < renaming_.size(); ++steps) {
      const auto next = renaming_.find(name);
      if (next == renaming_.end() || present.count(next->second) == 0) return false;
      if (next->second == start) return true;
      name = next->second;
    }
    return false;
  };
  for (const std::string& name : names) {
    const auto entry = renaming_.find(name);
    if (entry != renaming_.end()) plan.copies.push_back(Copy{name, entry->second, on_cycle(name)});
  }
  if (!remove_old_keys_) return plan;

  // Whether a name holds a field that a copy of this call wrote and no later
  // copy read (moved on); such a name is kept.
  std::map<std::string, bool> written_and_kept;
  for (const Copy& copy : plan.copies) {
    if (!copy.from_original) {
      const auto written = written_and_kept.find(copy.from);
      if (written != written_and_kept.end()) written->second = false;
    }
    written_and_kept[copy.to] = true;
  }
  for (Copy& copy : plan.copies) {
    const auto written = written_and_kept.find(copy.from);
    if (written == written_and_kept.end() || !written->second) {
      plan.removed.push_back(copy.from);
      // Only its own copy reads an old name's field.
      copy.move = !copy.from_original;
    }
  }
  return plan;
}

void RenamingPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  if (fields.empty() || renaming_.empty()) return;
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const auto& entry : fields) names.push_back(entry.first);
  RenameEntries<OcrField>(fields, names);
}

std::unique_ptr<Postprocessor> RenamingPostprocessor::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<RenamingPostprocessor>(settings, path);
}

}  // namespace qz::ocr
