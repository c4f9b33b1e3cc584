#include "recognizer/postprocessors/cleaners/text_cleaners.h"

#include <algorithm>

#include "recognizer/postprocessors/internal/settings_readers.h"

namespace tolvex_internal {

GarbageRemover::GarbageRemover(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.garbage_alphabet = internal::CodeUnitSet(settings.MaybeChild("garbage_alphabet").AsString());
  if (settings.HasChild("not_garbage_alphabet")) {
    settings_.not_garbage_alphabet = internal::CodeUnitSet(settings.MaybeChild("not_garbage_alphabet").AsString());
  }
  if (settings.HasChild("keep_empty_fields")) {
    settings_.keep_empty_fields = settings.MaybeChild("keep_empty_fields").AsBool();
  }
  if (settings.HasChild("min_percentage_of_garbage")) {
    settings_.min_percentage_of_garbage = settings.MaybeChild("min_percentage_of_garbage").AsDouble();
  }
  if (settings.HasChild("leave_last_punct")) {
    settings_.leave_last_punct = settings.MaybeChild("leave_last_punct").AsBool();
  }
  settings_.min_cell_confidence = settings.MaybeChild("min_cell_confidence").AsDouble();
  if (settings.HasChild("substring_remover")) {
    settings_.substring_remover = settings.MaybeChild("substring_remover").AsBool();
  }
}

SymbolsNearDigitsReplacer::SymbolsNearDigitsReplacer(const qz::yajl::Node& settings,
                                                     const qz::arch::FilePath& path) {
  if (settings.HasChild("inverse")) settings_.inverse = settings.MaybeChild("inverse").AsBool();
  settings_.alphabet_postprocessor = internal::CreateNestedPostprocessor(settings.Child("alphabet_postprocessor"), path);
  if (settings.HasChild("nonbreaking_separators")) {
    settings_.nonbreaking_separators = internal::CodeUnitSet(settings.MaybeChild("nonbreaking_separators").AsString());
  }
}

LeaveSubstrings::LeaveSubstrings(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  std::vector<std::string>& substrings = settings_.substrings;
  settings.MaybeChild("substrings").ToVector(substrings);
  std::erase_if(substrings, [](const std::string& substring) { return substring.empty(); });
  std::stable_sort(substrings.begin(), substrings.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

UsaRestrictionClutterRemovalPostprocessor::UsaRestrictionClutterRemovalPostprocessor(const qz::yajl::Node& settings,
                                                                                     const qz::arch::FilePath&) {
  settings_.first_word = settings.MaybeChild("first_word").AsString();
}

LIChooserPostprocessor::LIChooserPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.min_l_ratio = static_cast<float>(settings.MaybeChild("min_L_ratio").AsDouble());
  settings_.first_letter_only = settings.MaybeChild("first_letter_only").AsBool(false);
}

}  // namespace tolvex_internal
