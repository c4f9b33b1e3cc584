#include "ocr/internal/settings.h"

#include <vector>

namespace qz::ocr::internal {

yajl::Node Setting(const yajl::Node& settings, const std::string& key) {
  return settings.Exists() ? settings.MaybeChild(key) : settings;
}

std::map<std::string, std::string> ReadStringMembers(const yajl::Node& object) {
  std::vector<std::string> names;
  object.GetKeys(names);
  std::map<std::string, std::string> members;
  for (const std::string& name : names) {
    const yajl::Node member = object.Child(name);
    if (member.IsString()) members.emplace(name, member.AsString());
  }
  return members;
}

}  // namespace qz::ocr::internal
