#include "core/scanengine/scanner_info.h"

#include "common/exceptions.h"

namespace qz::scan {

ScannerInfo::ScannerInfo(const std::map<std::string, std::string>& entries)
    : entries_(new std::map<std::string, std::string>(entries)) {}
ScannerInfo::ScannerInfo(const ScannerInfo& other) : ScannerInfo(*other.entries_) {}

ScannerInfo& ScannerInfo::operator=(const ScannerInfo& other) {
  if (this != &other) *entries_ = *other.entries_;
  return *this;
}

ScannerInfo::~ScannerInfo() { delete entries_; }

bool ScannerInfo::Has(const char* key) const { return key != nullptr && entries_->count(key) != 0; }

const char* ScannerInfo::Get(const char* key) const {
  const std::string name = key != nullptr ? key : "";
  const auto found = entries_->find(name);
  if (key == nullptr || found == entries_->end()) {
    throw common::InvalidKeyException(("Invalid key \"" + name + "\"").c_str());
  }
  return found->second.c_str();
}

common::StringsMapIterator ScannerInfo::begin() const {
  return common::StringsMapIterator(entries_->begin(), entries_->end());
}
common::StringsMapIterator ScannerInfo::end() const {
  return common::StringsMapIterator(entries_->end(), entries_->end());
}

}  // namespace qz::scan
