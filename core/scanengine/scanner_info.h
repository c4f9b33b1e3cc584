#pragma once
// The description of one scanner: "id", "serial_number", "model", "brand" and
// the model's information keys such as "rfid_supported". A value copy.

#include <map>
#include <string>

#include "common/iterators.h"

namespace qz::scan {

class ScannerInfo {
 public:
  explicit ScannerInfo(const std::map<std::string, std::string>& entries);
  ScannerInfo(const ScannerInfo& other);
  ScannerInfo& operator=(const ScannerInfo& other);
  ~ScannerInfo();

  bool Has(const char* key) const;
  // A missing key throws InvalidKeyException: Invalid key "<key>".
  const char* Get(const char* key) const;
  common::StringsMapIterator begin() const;
  common::StringsMapIterator end() const;

 private:
  std::map<std::string, std::string>* entries_;
};

}  // namespace qz::scan
