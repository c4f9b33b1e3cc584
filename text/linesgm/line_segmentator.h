#pragma once
// Line segmentators: a line segmentator splits the image of one text line
// into character cells. Implementations are registered under keys and built
// from {"mclass": "LineSegmentator", "type": <key>, "settings": {...}} and a
// FilePath. So far the interface and its registry, as the recognizer's own
// segmentators use them; the segmentators of the OCR stack come with their
// own work.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace qz::linesgm {

// What is known of the line's font and of its baselines; segmentators that
// need them read them, the others accept null.
struct FontParameters;
struct BaseLines;

class LineSegmentator {
 public:
  virtual ~LineSegmentator();
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // The cells of the line image into result; the confidence trail records
  // how sure the segmentation is.
  virtual void Process(ocr::OcrString& result, ocr::ConfidenceInfo& confidence, const PixImg& line,
                       const FontParameters* font, const BaseLines* baselines, const std::string& alphabet,
                       bool flag, const std::vector<std::uint16_t>& codes) const = 0;
  // Alternative segmentations, appended to results.
  virtual void Process(std::vector<ocr::OcrString>& results, ocr::ConfidenceInfo& confidence, const PixImg& line,
                       const FontParameters* font, const BaseLines* baselines, const std::string& alphabet,
                       bool flag, const std::vector<std::uint16_t>& codes) const = 0;
  // A new segmentator of the receiver's class from settings and path.
  virtual std::unique_ptr<LineSegmentator> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;

  // From a node {"mclass", "type", "settings"}; the registry's errors.
  static std::unique_ptr<LineSegmentator> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
};

}  // namespace qz::linesgm

template <>
struct qz::arch::ComponentInterface<qz::linesgm::LineSegmentator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "LineSegmentator";
};
