#pragma once
// "clone": copies fields to further names, keeping the originals. Settings:
// "cloning_map" {source: target, ...} (members whose value is not a string
// are skipped). Entries apply in ascending order of their sources, each
// reading the collection as the earlier ones left it: the source gains the
// trail entry {"Postprocessor", "clone", 1.0, its cumulative confidence}, then
// the target becomes a whole copy of it. A missing source is skipped.

#include <map>
#include <memory>
#include <string>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class ClonePostprocessor final : public Postprocessor {
 public:
  // A "cloning_map" that is present but not an object is the node's error
  // "non-object nodes has no key-childs".
  ClonePostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "clone"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::map<std::string, std::string> cloning_map_;
};

}  // namespace qz::ocr
