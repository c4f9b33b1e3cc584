#pragma once
// The interface of every field postprocessor: a component that rewrites
// recognised fields after OCR (corrects, selects, renames, splits, checks,
// formats). Implementations are registered under snake_case keys and built
// from a configuration node {"mclass": "Postprocessor", "type": <key>,
// "settings": {...}} and the FilePath of the bundle file that holds it:
//
//   qz::arch::CreateRegistered<qz::ocr::Postprocessor>(key, settings, path)
//   qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(node, path)
//   qz::arch::CreateFromConfigFile<qz::ocr::Postprocessor>(file)
//
// An unregistered key is std::runtime_error "Postprocessor <key> is not
// registered"; a node without "mclass" "Trying to configure Postprocessor
// <type> without specified \"mclass\""; another mclass "Trying to configure
// Postprocessor with a config of mclass <mclass>".
//
// A postprocessor is immutable once built: every operation is const and works
// only on the collection it is given, so one instance serves all sessions at
// once.

#include <map>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr {

// The class name of the confidence-trail entry with which a postprocessor
// marks a field that passed it; the entry's type name is the registry key.
inline constexpr char kPostprocessorClassName[] = "Postprocessor";
// The name under which PostprocessField shows a field on its own.
inline constexpr char kSingleFieldName[] = "__single__";

class Postprocessor {
 public:
  virtual ~Postprocessor() = default;

  // The class's registry key.
  virtual std::string GetName() const = 0;
  // Reads and rewrites the collection in place; `options` are the
  // recognition session's options by name.
  virtual void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const = 0;

  // Runs Postprocess on a collection holding only a copy of the field, under
  // "__single__", and takes that entry back; when Postprocess left no such
  // entry the field becomes a default OcrField. Entries added under other
  // names are dropped. When Postprocess throws, the field is unchanged.
  virtual void PostprocessField(OcrField& field, const std::map<std::string, std::string>& options) const;
  // The same under the field's own name.
  virtual void PostprocessNamedField(OcrField& field, const std::string& name,
                                     const std::map<std::string, std::string>& options) const;
  // The field wrappers on a field made of the value and a default trail; only
  // the value is taken back.
  virtual void PostprocessString(OcrString& value, const std::map<std::string, std::string>& options) const;
  virtual void PostprocessNamedString(OcrString& value, const std::string& name,
                                      const std::map<std::string, std::string>& options) const;

  // A new instance of the receiver's own class built from settings and path
  // alone.
  virtual std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;

 private:
  void PostprocessAlone(OcrField& field, const std::string& name,
                        const std::map<std::string, std::string>& options) const;
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::Postprocessor> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Postprocessor";
};
