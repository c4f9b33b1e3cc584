#pragma once
// "mrz_formatter_new": "mrz_formatter" for workflows that deliver the lines
// under numbered names, p + "mrz_line1".."mrz_line3" and p +
// "rotated_mrz_line1".."3" (absent lines skipped), where p is "fields_prefix"
// + "_" (nothing when the setting is empty or absent). It writes p +
// "full_mrz", which also carries "is_rotated" ("1" when the rotated reading
// won) and "CorrespondingRawFieldNames" (the unrotated lines' raw field
// names, cut at commas, each once, in byte order, joined by commas), or p +
// "mrz_status" with the value "rejected" and its "reason", or
// "skipped_empty". Settings as "mrz_formatter", and "fields_prefix".

#include <map>
#include <memory>
#include <string>

#include "mrz/internal/formatting.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class MrzFormatterNew final : public Postprocessor {
 public:
  MrzFormatterNew(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "mrz_formatter_new"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string prefix_;
  internal::MrzFormatterSetup setup_;
  std::vector<std::string> lines_;
  std::vector<std::string> rotated_lines_;
};

}  // namespace qz::ocr
