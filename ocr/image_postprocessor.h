#pragma once
// The interface of image postprocessors: components that read and rewrite a
// document's image fields (a photo, a signature, the page images) together
// with its text fields after integration, for example to compare a photo with
// the one read from the chip or to cut a region out of a page. They are
// registered under keys and built from {"mclass": "ImagePostprocessor",
// "type": <key>, "settings": {...}} and the FilePath of the file holding the
// node:
//
//   qz::arch::CreateFromConfig<qz::ocr::ImagePostprocessor>(node, path)
//   qz::arch::CreateFromConfigFile<qz::ocr::ImagePostprocessor>(file)
//   path.GetComponent<qz::ocr::ImagePostprocessor>()
//
// Like field postprocessors they are immutable once built: one instance
// serves every session at once.

#include <map>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/image_field.h"
#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr {

using ImageFieldMap = std::map<std::string, ImageField>;

class ImagePostprocessor {
 public:
  virtual ~ImagePostprocessor() = default;

  // The class's registry key.
  virtual std::string GetName() const = 0;
  // Reads and rewrites fields and image fields in place; `options` are the
  // recognition session's options by name. Errors are exceptions.
  virtual void Postprocess(OcrFieldCollection& fields, ImageFieldMap& images,
                           const std::map<std::string, std::string>& options) const = 0;
  // A new instance of the receiver's own class built from settings and path.
  virtual std::unique_ptr<ImagePostprocessor> Create(const yajl::Node& settings,
                                                     const arch::FilePath& path) const = 0;
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::ImagePostprocessor> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "ImagePostprocessor";
};
