#include "recognizer/postprocessors/cleaners/normalize_postprocessor.h"

#include "recognizer/postprocessors/internal/settings_readers.h"

namespace tolvex_internal {

namespace {

std::set<std::int32_t> ReadSet(const qz::yajl::Node& settings, const std::string& key,
                               std::set<std::int32_t> default_set) {
  if (!settings.HasChild(key)) return default_set;
  const std::set<std::uint16_t> units = internal::CodeUnitSet(settings.MaybeChild(key).AsString());
  return std::set<std::int32_t>(units.begin(), units.end());
}

}  // namespace

NormalizePostprocessor::NormalizePostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.normalize_after = ReadSet(settings, "normalize_after", {u'.', u','});
  settings_.normalize_before = ReadSet(settings, "normalize_before", {});
  settings_.dont_normalize_before = ReadSet(settings, "dont_normalize_before", {u'.', u' ', u'-', u'"', u','});
}

}  // namespace tolvex_internal
