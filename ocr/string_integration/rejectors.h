#pragma once
// The rejectors of the engine. Each but "multisequence" appends one entry
// {"Rejector", <key>, self, cumulative} to the field's trail; "the last
// cumulative confidence" is that of the trail's last entry before it, 0.0 for
// an empty trail (no evidence is not confidence). A NaN confidence never
// passes a threshold and is recorded as 0.
//
//   "common"           {"cumulative_confidence_threshold": number,
//                      "confidence_providers": [class names]}: c is the
//                      product of the self confidences of the trail entries
//                      whose class is a provider, or, without providers, the
//                      last cumulative confidence; c below the threshold
//                      clears is_accepted; appends {1.0, c}.
//   "worst_character"  {"worst_character_offset": 0,
//                      "recompute_softmax_relevance_level": 1.0,
//                      "recompute_softmax": false, "reject_empty_strings":
//                      true, "set_accept_flag": false,
//                      "cumulative_confidence_threshold": 1.0}: u is the
//                      offset-th weakest best confidence of the cells (the
//                      strongest when the offset is out of range); appends
//                      {u, last x u}.
//   "multisequence"    {"rejectors": [nodes, or files relative to its own
//                      file's directory]}: runs them all in order.
//   "attributes"       {"key_attribute", "success_value": text}: a field
//                      carrying the attribute with another value is rejected
//                      (self 0.0), with that value kept (self 1.0); a field
//                      without it is left as it is.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ocr/string_integration/rejector.h"

namespace qz::ocr {

class CommonRejector final : public Rejector {
 public:
  CommonRejector(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "common"; }
  void Reject(OcrField& field) const override;
  std::unique_ptr<Rejector> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  float threshold_;
  std::set<std::string> providers_;
};

class WorstCharacterRejector final : public Rejector {
 public:
  WorstCharacterRejector(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "worst_character"; }
  // A value holding a cell without variants throws std::runtime_error
  // "OcrCell::GetBestByConfidence: no variants" and leaves the field as it
  // was.
  void Reject(OcrField& field) const override;
  std::unique_ptr<Rejector> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::int64_t offset_;
  float relevance_level_;
  bool recompute_softmax_;
  bool reject_empty_strings_;
  bool set_accept_flag_;
  float threshold_;
};

class MultiSequenceRejector final : public Rejector {
 public:
  MultiSequenceRejector(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "multisequence"; }
  void Reject(OcrField& field) const override;
  std::unique_ptr<Rejector> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::vector<std::unique_ptr<Rejector>> rejectors_;
};

class AttributeRejector final : public Rejector {
 public:
  AttributeRejector(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "attributes"; }
  void Reject(OcrField& field) const override;
  std::unique_ptr<Rejector> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string key_attribute_;
  std::string success_value_;
};

}  // namespace qz::ocr
