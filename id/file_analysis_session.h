#pragma once
// The image-file analysis that a document session may run on each image frame
// before recognition: forensic verdicts and images about the file itself.

#include <map>
#include <string>

#include "common/image.h"
#include "id/recognition_result.h"

namespace qz::tolvex {
// The engine-wide file-analysis configuration of a bundle; a document session
// only keeps it alive.
struct FileAnalysisSettings;
}  // namespace qz::tolvex

namespace qz::id {

struct FileAnalysisResult {
  std::map<std::string, tolvex_internal::ForensicCheckField> forensic_check_fields;
  std::map<std::string, qz::ocr::ImageField> image_fields;
};

class FileAnalysisSession {
 public:
  virtual ~FileAnalysisSession() = default;
  virtual FileAnalysisResult ProcessImage(const common::Image& image) = 0;
};

}  // namespace qz::id
