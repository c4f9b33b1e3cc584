#include "recognizer/session/utils/merged_attributes.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tolvex_internal::utils {

namespace {

constexpr const char* kVerbose = "_verbose";
constexpr const char* kReason = "reason";
constexpr const char* kReasonVerbose = "reason_verbose";

bool Listed(const std::vector<std::string>& list, const std::string& name) {
  return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void SplitToSet(std::set<std::string>& pieces, const std::string& text) {
  std::size_t start = 0;
  for (std::size_t at = text.find("; "); at != std::string::npos; at = text.find("; ", start)) {
    pieces.insert(text.substr(start, at - start));
    start = at + 2;
  }
  pieces.insert(text.substr(start));
}

void MergeConstituentAttributes(std::map<std::string, std::string>& merged, const qz::ocr::OcrFieldCollection& fields,
                                const std::vector<std::string>& field_names,
                                const std::vector<std::string>& attribute_names) {
  std::map<std::string, std::set<std::string>> collected;
  for (const auto& [name, field] : fields) {
    if (name == "check_1000000010001" || !Listed(field_names, name)) continue;
    for (const auto& [key, value] : field.attributes) {
      const std::size_t verbose = key.find(kVerbose);
      const std::string base = key.substr(0, verbose);
      if (!Listed(attribute_names, base)) continue;
      if (key == "CorrespondingRawFieldNames" || key == "checked_zones" || key == "focus_zones") continue;
      std::set<std::string>& values = collected[base];
      if (verbose == std::string::npos) {
        values.insert(value);
      } else {
        SplitToSet(values, value);
      }
    }
  }
  for (const auto& [base, values] : collected) {
    if (values.size() == 1) {
      merged[base] = *values.begin();
      continue;
    }
    if (base != kReason) {
      throw std::runtime_error("creating \"***_verbose\" attribute supported only for \"reason\"");
    }
    merged[kReason] = "constituent fields are undefined";
    std::string& verbose = merged[kReasonVerbose];
    for (const std::string& value : values) verbose += value + "; ";
    verbose.erase(verbose.size() - 2);
  }
}

void AssignMergedAttributes(qz::ocr::OcrField& field, const std::map<std::string, std::string>& merged) {
  std::optional<bool> undefined;
  for (const auto& [key, value] : merged) {
    if (key == kReason || key == kReasonVerbose) {
      if (!undefined) undefined = qz::ocr::OcrString::GetBestString(field.value) == "undefined";
      if (!*undefined) continue;
    }
    field.attributes[key] = value;
  }
}

}  // namespace tolvex_internal::utils
