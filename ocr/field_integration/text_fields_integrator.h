#pragma once
// Integration of a reader's whole set of text fields over frames, and the
// per-field rejectors applied to the results.
//
// TextFieldsIntegrator: a node {"<field name>": "<integrator file>", ...,
// "__default__": "<file>"}; each field name has a field integrator from the
// bundle's component cache (one instance per path, shared between names),
// loaded at once or on first use when the bundle prefers lazy loading (a
// failed lazy load is tried again next time). Its session keeps one field
// session per name met so far, created from the name's entry or
// "__default__".
//
// OcrFieldRejectorsMap: the same form naming rejector files; Reject applies
// the name's rejector, or "__default__"'s.
//
// The integrator and the map must outlive the sessions and the callers that
// use them; both may be shared by threads, sessions may not.

#include <map>
#include <memory>
#include <string>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/string_integration/rejector.h"

namespace qz::ocr {

using OcrFieldIntegratorEntries = std::map<std::string, arch::LazyComponent<OcrFieldIntegrator>>;

class TextFieldsIntegratorSession {
 public:
  explicit TextFieldsIntegratorSession(OcrFieldIntegratorEntries& entries) : entries_(&entries) {}
  virtual ~TextFieldsIntegratorSession();

  // One frame's fields, each to its name's session (created on first sight).
  // Fields a frame lacks keep what their sessions had.
  void AddFields(const OcrFieldCollection& fields);
  // Every known name's result into `out`; names already in `out` keep theirs.
  void GetResult(std::map<std::string, OcrFieldIntegrationResult>& out) const;
  // Resets every field session; the names stay known.
  void Reset();

 private:
  OcrFieldIntegratorEntries* entries_;
  std::map<std::string, std::unique_ptr<OcrFieldIntegratorSession>> sessions_;
};

class TextFieldsIntegrator {
 public:
  // Every member must be a string (the node's error otherwise); without
  // "__default__": std::runtime_error "Failed to configure TextFieldsIntegrator.
  // Default integrator should be specified", after the other entries were
  // built.
  TextFieldsIntegrator(const yajl::Node& node, const arch::FilePath& base);
  virtual ~TextFieldsIntegrator();

  std::unique_ptr<TextFieldsIntegratorSession> CreateSession() const;

 private:
  mutable OcrFieldIntegratorEntries entries_;
};

class OcrFieldRejectorsMap {
 public:
  // Without "__default__": std::runtime_error "FieldRejector: \"__default__\"
  // rejector not found." before any file is read; a member that is not a
  // string: "FieldRejector: config_node[key] isn't string".
  OcrFieldRejectorsMap(const yajl::Node& node, const arch::FilePath& base);
  // From the JSON file at the path, relative paths against its folder.
  static std::unique_ptr<OcrFieldRejectorsMap> CreateFromFile(const arch::FilePath& path);

  void Reject(const std::string& field_name, OcrField& field) const;

 private:
  mutable std::map<std::string, arch::LazyComponent<Rejector>> entries_;
};

}  // namespace qz::ocr

// The component cache creates a rejectors map by path with its CreateFromFile.
template <>
std::shared_ptr<qz::ocr::OcrFieldRejectorsMap> qz::arch::CreateComponent<qz::ocr::OcrFieldRejectorsMap>(
    const qz::arch::FilePath& file);
