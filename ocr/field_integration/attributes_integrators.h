#pragma once
// The attribute integrators: field integrators that integrate the attribute
// map of a field over frames rather than its text. Their sessions share one
// pattern: a result field that starts as a default field, a count, SetTerminal
// setting the result field's own flag, and GetResult reporting the result
// field with terminal_confidence its confidence, weight 1.0 and has_value 1.
// Each class below says what AddField and Reset do.
//
//   "frequency_attributes"  every attribute takes the value carried most
//                           often (a tie keeps the current value when it is
//                           among the tied, else the byte-wise smallest).
//   "average_attributes"    the float mean of the numeric values of the
//                           listed attributes ("fields"; none listed: all).
//   "priority_attributes"   one attribute chosen from a ranked list by
//                           "min_samples" and "min_percents".
//   "merge_attributes"      one attribute's values appended ("accumulate") or
//                           merged as a sorted set ("unique").
//   "multi_attributes"      one field integrator per attribute name, loaded
//                           by path, "__default__" for the others.
//   "last_value_attributes" the last field added, whole.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr {

// AddField copies the incoming trail and terminal flag, counts every
// (name, value) it carries and chooses each known attribute's value; every
// call counts. Reset brings back a new session.
class OcrFieldFrequencyAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  OcrFieldFrequencyAttributesIntegrator() = default;
  OcrFieldFrequencyAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "frequency_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;
};

// Settings: "fields" (array of strings, optional). Values are read the C
// locale's way (leading blanks skipped, the longest number prefix, the rest
// ignored); a value that gives no float ends AddField with
// "OcrFieldAveAttributesIntegratorSession found unsupported value \"<v>\" for
// attribute \"<name>\"", the count unchanged and the samples of that call
// appended before it kept. Means are float and written with "%.20g" (a
// non-finite mean as the empty text). Reset clears samples and the result
// field, not the count.
class OcrFieldAveAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  OcrFieldAveAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "average_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

 private:
  std::vector<std::string> fields_;
};

// Settings: "priority" (array of strings, highest first), "attribute",
// "min_samples" and "min_percents" (integers, at least 1). Only fields that
// carry the attribute count. With an empty priority list the attribute is
// never written. Reset restores the default result field only.
class OcrFieldPriorAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  OcrFieldPriorAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "priority_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

 private:
  std::vector<std::string> priority_;
  std::map<std::string, std::uint64_t> zero_counts_;
  std::uint64_t min_samples_ = 1;
  std::uint64_t min_percents_ = 1;
  std::string attribute_;
};

// Settings: "separator", "attribute", "mode" ("accumulate", the default, or
// "unique"; any other mode keeps the first non-empty value). In "unique" mode
// an empty separator makes the whole value one item. Only fields that carry
// the attribute count. Reset restores the default result field and keeps the
// running value and the count.
class OcrFieldMergeAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  OcrFieldMergeAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "merge_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

 private:
  std::string separator_;
  std::string attribute_;
  std::string mode_ = "accumulate";
};

// Settings: "attributes_list", an object of attribute name (or "__default__")
// to the path of a field-integrator file, resolved against the base path
// (":/" from the loader root). Integrators are shared through the bundle's
// component cache and loaded at once, or on first use when the bundle prefers
// lazy loading (a failed lazy load is tried again next time). Sessions refer
// to the integrator, which must outlive them. Every AddField counts; Reset
// restores the default result field and count and keeps the attribute
// sessions.
class MultiAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  using Entries = std::map<std::string, arch::LazyComponent<OcrFieldIntegrator>>;

  MultiAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "multi_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

 private:
  // Lazy entries load on first use from sessions holding a const integrator.
  mutable Entries entries_;
};

// The result is the last field added, whole; GetCount is always 0. Reset
// restores the default field.
class OcrFieldLastValueAttributesIntegrator final : public OcrFieldIntegrator {
 public:
  OcrFieldLastValueAttributesIntegrator() = default;
  OcrFieldLastValueAttributesIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "last_value_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;
};

}  // namespace qz::ocr
