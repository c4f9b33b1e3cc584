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

std::unique_ptr<qz::ocr::Postprocessor> GarbageRemover::Create(const qz::yajl::Node& settings,
                                                               const qz::arch::FilePath& path) const {
  return std::make_unique<GarbageRemover>(settings, path);
}

SymbolsNearDigitsReplacer::SymbolsNearDigitsReplacer(const qz::yajl::Node& settings,
                                                     const qz::arch::FilePath& path) {
  if (settings.HasChild("inverse")) inverse_ = settings.MaybeChild("inverse").AsBool();
  alphabet_postprocessor_ = internal::CreateNestedPostprocessor(settings.Child("alphabet_postprocessor"), path);
  if (settings.HasChild("nonbreaking_separators")) {
    nonbreaking_separators_ = internal::CodeUnitSet(settings.MaybeChild("nonbreaking_separators").AsString());
  }
}

std::unique_ptr<qz::ocr::Postprocessor> SymbolsNearDigitsReplacer::Create(const qz::yajl::Node& settings,
                                                                          const qz::arch::FilePath& path) const {
  return std::make_unique<SymbolsNearDigitsReplacer>(settings, path);
}

LeaveSubstrings::LeaveSubstrings(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings.MaybeChild("substrings").ToVector(substrings_);
  std::erase_if(substrings_, [](const std::string& substring) { return substring.empty(); });
  std::stable_sort(substrings_.begin(), substrings_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::unique_ptr<qz::ocr::Postprocessor> LeaveSubstrings::Create(const qz::yajl::Node& settings,
                                                                const qz::arch::FilePath& path) const {
  return std::make_unique<LeaveSubstrings>(settings, path);
}

UsaRestrictionClutterRemovalPostprocessor::UsaRestrictionClutterRemovalPostprocessor(const qz::yajl::Node& settings,
                                                                                     const qz::arch::FilePath&)
    : first_word_(settings.MaybeChild("first_word").AsString()) {}

std::unique_ptr<qz::ocr::Postprocessor> UsaRestrictionClutterRemovalPostprocessor::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<UsaRestrictionClutterRemovalPostprocessor>(settings, path);
}

LIChooserPostprocessor::LIChooserPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : min_l_ratio_(static_cast<float>(settings.MaybeChild("min_L_ratio").AsDouble())),
      first_letter_only_(settings.MaybeChild("first_letter_only").AsBool(false)) {}

std::unique_ptr<qz::ocr::Postprocessor> LIChooserPostprocessor::Create(const qz::yajl::Node& settings,
                                                                       const qz::arch::FilePath& path) const {
  return std::make_unique<LIChooserPostprocessor>(settings, path);
}

}  // namespace tolvex_internal
