#pragma once
// The line segmentator of the Japanese insurer number, eight characters: it
// runs a common segmentator configured inside it, keeps the cells shaped like
// a digit, takes the first and the last of them as characters one and eight
// and lays the six between them out at equal steps along the line joining
// their top-left corners. Registered as "jpn_insurer".
//
// Settings: "common_linesgm", a complete line segmentator configuration
// ({"mclass": "LineSegmentator", "type", "settings"}).

#include <memory>
#include <string>
#include <vector>

#include "text/linesgm/line_segmentator.h"

namespace tolvex_internal {

class JpnInsurerSegmentator : public qz::linesgm::LineSegmentator {
 public:
  // The common segmentator's configuration errors pass through.
  JpnInsurerSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  // From a component file {"mclass", "type", "settings": {"common_linesgm"}};
  // the common segmentator's paths are taken against the file's directory.
  static std::unique_ptr<JpnInsurerSegmentator> CreateFromFile(const qz::arch::FilePath& file);

  std::string GetName() const override { return "jpn_insurer"; }
  // Eight cells, or, when the common cells do not support that layout, an
  // empty result and the entry {"LineSegmentator", "jpn_insurer", 0, 0}
  // appended to confidence. On success confidence becomes the common
  // segmentator's.
  void Process(qz::ocr::OcrString& result, qz::ocr::ConfidenceInfo& confidence, const PixImg& line,
               const qz::linesgm::FontParameters* font, const qz::linesgm::BaseLines* baselines,
               const std::string& alphabet, bool flag, const std::vector<std::uint16_t>& codes) const override;
  // Appends the one result of the single form, empty or not.
  void Process(std::vector<qz::ocr::OcrString>& results, qz::ocr::ConfidenceInfo& confidence, const PixImg& line,
               const qz::linesgm::FontParameters* font, const qz::linesgm::BaseLines* baselines,
               const std::string& alphabet, bool flag, const std::vector<std::uint16_t>& codes) const override;
  std::unique_ptr<qz::linesgm::LineSegmentator> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

 private:
  explicit JpnInsurerSegmentator(std::unique_ptr<qz::linesgm::LineSegmentator> common);

  std::unique_ptr<qz::linesgm::LineSegmentator> common_;
};

}  // namespace tolvex_internal
