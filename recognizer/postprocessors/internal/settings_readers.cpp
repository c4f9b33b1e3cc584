#include "recognizer/postprocessors/internal/settings_readers.h"

#include <stdexcept>
#include <vector>

#include "arch/component_registry.h"
#include "common/utf_conversions.h"

namespace tolvex_internal::internal {

std::string ReadRequiredString(const qz::yajl::Node& settings, const std::string& key) {
  return settings.MaybeChild(key).AsString();
}

bool ReadOptionalString(const qz::yajl::Node& settings, const std::string& key, std::string& out) {
  if (!settings.HasChild(key)) return false;
  out = ReadRequiredString(settings, key);
  return true;
}

std::set<std::uint16_t> CodeUnitSet(const std::string& utf8) {
  const std::vector<std::uint16_t> units = qz::common::Utf8ToUtf16(utf8);
  return std::set<std::uint16_t>(units.begin(), units.end());
}

std::unique_ptr<qz::ocr::Postprocessor> CreateNestedPostprocessor(const qz::yajl::Node& member,
                                                                  const qz::arch::FilePath& path) {
  if (member.IsString()) {
    return qz::arch::CreateFromConfigFile<qz::ocr::Postprocessor>(path / member.AsString());
  }
  return qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(member, path);
}

void ThrowMissingRunStep(const std::string& key) {
  throw std::runtime_error("Postprocessor " + key + " cannot run: its run step is not part of this build");
}

}  // namespace tolvex_internal::internal
