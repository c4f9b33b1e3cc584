#pragma once
// "renaming": moves fields to other names. Settings: "renaming" {old: new,
// ...} (required object of strings), "remove_old_keys" (boolean, true).
//
// The listed fields present in the collection are copied whole to their new
// names in ascending order of their old names, each copy reading the
// collection as the earlier copies left it: with {"A": "B", "B": "C"} the
// field C receives the former A. Names that form a cycle of the table, all of
// them present ({"A": "B", "B": "A"}, or {"A": "A"}), take the fields their
// predecessors held when the call began, so a swap exchanges the two fields.
// Then, unless remove_old_keys is false, the old names are removed, except a
// name whose field a copy wrote and no later copy moved on: a renaming never
// loses a field that no other name holds.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class RenamingPostprocessor final : public Postprocessor {
 public:
  // "renaming" missing or not an object is the node's error "non-object nodes
  // has no key-childs"; a member that is not a string "node not a string";
  // "remove_old_keys" that is not a boolean "node not a boolean".
  RenamingPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "renaming"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  const std::map<std::string, std::string>& GetRenaming() const { return renaming_; }
  bool GetRemoveOldKeys() const { return remove_old_keys_; }

  // Moves the entries of a map kept beside a collection as Postprocess moves
  // the collection's fields, `names` being the collection's names before the
  // renaming (in ascending order). A field whose entry is missing carries the
  // absence along: its new name loses any entry.
  template <typename Value>
  void RenameEntries(std::map<std::string, Value>& entries, const std::vector<std::string>& names) const;

 private:
  struct Copy {
    std::string from;
    std::string to;
    bool from_original;  // the field the old name held when the call began
    bool move = false;   // the old name is removed afterwards and read by no one else
  };
  struct Plan {
    std::vector<Copy> copies;          // in order
    std::vector<std::string> removed;  // old names to remove afterwards
  };
  Plan MakePlan(const std::vector<std::string>& names) const;

  std::map<std::string, std::string> renaming_;
  bool remove_old_keys_ = true;
};

template <typename Value>
void RenamingPostprocessor::RenameEntries(std::map<std::string, Value>& entries,
                                          const std::vector<std::string>& names) const {
  const Plan plan = MakePlan(names);
  std::map<std::string, std::optional<Value>> originals;
  for (const Copy& copy : plan.copies) {
    if (!copy.from_original) continue;
    const auto found = entries.find(copy.from);
    originals[copy.from] = found != entries.end() ? std::optional<Value>(found->second) : std::nullopt;
  }
  for (const Copy& copy : plan.copies) {
    std::optional<Value> value;
    if (copy.from_original) {
      value = originals[copy.from];
    } else if (const auto found = entries.find(copy.from); found != entries.end()) {
      value = copy.move ? std::move(found->second) : found->second;
    }
    if (value) {
      entries[copy.to] = std::move(*value);
    } else {
      entries.erase(copy.to);
    }
  }
  for (const std::string& name : plan.removed) entries.erase(name);
}

}  // namespace qz::ocr
