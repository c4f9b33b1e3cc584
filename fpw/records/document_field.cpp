#include "fpw/document_field.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "common/json_document.h"
#include "common/utf_conversions.h"

namespace qz::fpw {

namespace {

// A resolution or scale becomes an image size later: only a positive, finite
// value is one.
float ReadPositiveNumber(const qz::yajl::Node& node, const char* key, float default_value,
                         const std::string& field_name) {
  const double value = node.MaybeChild(key).AsDouble(default_value);
  // Kept as a float: a value beyond its range is no resolution either.
  if (!(value > 0.0 && value <= std::numeric_limits<float>::max())) {
    throw std::runtime_error(std::string("DocumentField::Configure: \"") + key + "\" of field " + field_name +
                             " must be a positive finite number");
  }
  return static_cast<float>(value);
}

}  // namespace

DocumentField::DocumentField() = default;

DocumentField::~DocumentField() = default;

void DocumentField::Configure(const qz::yajl::Node& node, const qz::arch::FilePath& path,
                              const DocumentFieldInfo& info) {
  info_ = info;
  ppmm_ = ReadPositiveNumber(node, "ppmm", 10.0f, info_.field_name);
  scale_ = ReadPositiveNumber(node, "scale", 1.0f, info_.field_name);

  if (node.HasChild("custom_alphabet")) {
    custom_alphabet_ = qz::common::Utf8ToUtf16(node.Child("custom_alphabet").AsString());
  } else if (node.HasChild("custom_alphabet_file")) {
    const qz::arch::FilePath file = path / node.Child("custom_alphabet_file").AsString();
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const qz::yajl::Node root(document);
    custom_alphabet_ = qz::common::Utf8ToUtf16(root.Child("alphabet").AsString());
  }
  if (!custom_alphabet_.empty()) {
    std::stable_sort(custom_alphabet_.begin(), custom_alphabet_.end());
    custom_alphabet_.erase(std::unique(custom_alphabet_.begin(), custom_alphabet_.end()), custom_alphabet_.end());
  }

  const qz::yajl::Node workflow = node.MaybeChild("workflow");
  if (workflow.IsString()) {
    workflow_ = (path / workflow.AsString()).GetComponent<FieldProcessingWorkflow>();
  } else {
    workflow_ = qz::arch::CreateFromConfig<FieldProcessingWorkflow>(workflow, path);
  }

  if (node.HasChild("lead_spectrum_type")) lead_spectrum_type_ = node.Child("lead_spectrum_type").AsString();
  paddings_ = workflow_->GetFieldPaddings();
}

}  // namespace qz::fpw
