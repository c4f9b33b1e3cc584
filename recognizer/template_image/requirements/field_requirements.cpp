// The field requirements file of a template and the worst-character offsets
// read through its offsets file, field integrators and rejectors.

#include <algorithm>
#include <utility>
#include <vector>

#include "common/json_document.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

namespace {

// The members of an object, shorter keys first and keys of equal length by
// bytes: the order in which groups and names are numbered and applied,
// whatever the order of the file.
std::vector<qz::yajl::Node> MembersInKeyOrder(const qz::yajl::Node& object) {
  std::vector<qz::yajl::Node> members;
  for (std::size_t i = 0; i < object.Length(); ++i) members.push_back(object.At(i));
  std::stable_sort(members.begin(), members.end(), [](const qz::yajl::Node& a, const qz::yajl::Node& b) {
    const std::string ka = a.GetName(), kb = b.GetName();
    return ka.size() != kb.size() ? ka.size() < kb.size() : ka < kb;
  });
  return members;
}

// The offset a field integrator's worst-character rejector states; 0 for
// other integrators and rejectors.
std::int32_t IntegratorOffset(const qz::arch::FilePath& integrator_file) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(integrator_file);
  const qz::yajl::Node root(document);
  if (!root.HasChild("type") || root.Child("type").AsString() != "common" || !root.HasChild("settings")) return 0;
  const qz::yajl::Node settings = root.Child("settings");
  if (!settings.HasChild("weighting_rejector")) return 0;
  const qz::arch::FilePath rejector_file =
      integrator_file.GetDirectory() / settings.Child("weighting_rejector").AsString();
  const qz::yajl::Document rejector_document = qz::yajl::LoadDocument(rejector_file);
  const qz::yajl::Node rejector(rejector_document);
  if (!rejector.HasChild("type") || rejector.Child("type").AsString() != "worst_character" ||
      !rejector.HasChild("settings")) {
    return 0;
  }
  const qz::yajl::Node rejector_settings = rejector.Child("settings");
  if (!rejector_settings.HasChild("worst_character_offset")) return 0;
  return rejector_settings.Child("worst_character_offset").AsInt();
}

void ReadOffsets(TemplateFieldRequirements& r, const qz::arch::FilePath& offsets_file) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(offsets_file);
  const qz::yajl::Node root(document);
  std::map<std::string, std::int32_t> offsets;
  if (root.HasChild(r.tpl_name) && root.Child(r.tpl_name).HasChild("integrators")) {
    const qz::yajl::Node integrators = root.Child(r.tpl_name).Child("integrators");
    if (!integrators.IsObject()) integrators.ThrowError("node is not an object");
    for (std::size_t i = 0; i < integrators.Length(); ++i) {
      const qz::yajl::Node entry = integrators.At(i);
      offsets[entry.GetName()] = IntegratorOffset(offsets_file.GetDirectory() / entry.AsString());
    }
  }
  const auto by_default = offsets.find("__default__");
  const std::int32_t default_offset = by_default != offsets.end() ? by_default->second : 0;
  for (const auto* list : {&r.required_fields, &r.optional_fields}) {
    for (const std::string& field : *list) {
      const auto own = offsets.find(field);
      r.worst_character_offsets[field] = own != offsets.end() && own->second != -1 ? own->second : default_offset;
    }
  }
}

}  // namespace

std::unique_ptr<TemplateFieldRequirements> ReadTemplateFieldRequirements(const qz::arch::FilePath& file) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(file);
  const qz::yajl::Node root(document);
  auto r = std::make_unique<TemplateFieldRequirements>();
  const std::pair<const char*, std::vector<std::string>*> lists[] = {
      {"required_fields", &r->required_fields},
      {"optional_fields", &r->optional_fields},
      {"optional_string_fields", &r->optional_string_fields},
      {"must_exist_fields", &r->must_exist_fields},
      {"must_exist_string_fields", &r->must_exist_string_fields},
  };
  for (const auto& [key, list] : lists) {
    if (root.HasChild(key)) root.Child(key).ToVector(*list);
  }
  if (root.HasChild("match")) {
    const qz::yajl::Node match = root.Child("match");
    for (const auto* list : {&r->required_fields, &r->optional_fields}) {
      for (const std::string& field : *list) r->field_match_groups[field];
    }
    const std::vector<qz::yajl::Node> groups = MembersInKeyOrder(match);
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const qz::yajl::Node& group = groups[i];
      r->match_groups.push_back(group.GetName());
      if (!group.IsArray()) continue;  // a group that no field uses
      std::vector<std::string> fields;
      group.ToVector(fields);
      for (const std::string& field : fields) r->field_match_groups[field].push_back(static_cast<std::int32_t>(i));
    }
  }
  if (root.HasChild("phys2logic")) {
    const qz::yajl::Node phys2logic = root.Child("phys2logic");
    for (const qz::yajl::Node& logical : MembersInKeyOrder(phys2logic)) {
      std::vector<std::string> physical;
      logical.ToVector(physical);
      for (const std::string& name : physical) r->phys2logic[name] = logical.GetName();
    }
  }
  if (root.HasChild("tpl_name")) {
    r->tpl_name = root.Child("tpl_name").AsString();
    ReadOffsets(*r, file.GetDirectory() / root.Child("root_offsets").AsString());
  }
  return r;
}

}  // namespace tolvex_internal
