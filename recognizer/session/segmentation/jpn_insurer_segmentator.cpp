#include "recognizer/session/jpn_insurer_segmentator.h"

#include <algorithm>
#include <cstdint>

#include "common/json_document.h"

namespace tolvex_internal {

namespace {

constexpr int kCharacters = 8;

// Rectangles as quadrangles from the top-left corner, clockwise.
qz::quad2<std::int32_t> RectQuad(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
}

bool IsSeparator(const qz::ocr::OcrCell& cell) {
  if (cell.variants.empty()) return false;
  const std::uint16_t code = cell.variants.front().value;
  return code == u'-' || code == u'.' || code == u' ';
}

bool IsDigitShaped(const qz::ocr::OcrCell& cell) {
  const MinRect box = cell.GetBoundingRect();
  if (box.width <= 0) return false;
  const float ratio = static_cast<float>(box.height) / static_cast<float>(box.width);
  return ratio >= 1.4f && ratio <= 2.4f;
}

}  // namespace

JpnInsurerSegmentator::JpnInsurerSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : common_(qz::linesgm::LineSegmentator::CreateFromConfig(settings.MaybeChild("common_linesgm"), path)) {}

JpnInsurerSegmentator::JpnInsurerSegmentator(std::unique_ptr<qz::linesgm::LineSegmentator> common)
    : common_(std::move(common)) {}

std::unique_ptr<JpnInsurerSegmentator> JpnInsurerSegmentator::CreateFromFile(const qz::arch::FilePath& file) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(file);
  const qz::yajl::Node root(document);
  const qz::yajl::Node common = root.MaybeChild("settings").MaybeChild("common_linesgm");
  return std::unique_ptr<JpnInsurerSegmentator>(
      new JpnInsurerSegmentator(qz::linesgm::LineSegmentator::CreateFromConfig(common, file.GetDirectory())));
}

std::unique_ptr<qz::linesgm::LineSegmentator> JpnInsurerSegmentator::Create(const qz::yajl::Node& settings,
                                                                            const qz::arch::FilePath& path) const {
  return std::make_unique<JpnInsurerSegmentator>(settings, path);
}

void JpnInsurerSegmentator::Process(qz::ocr::OcrString& result, qz::ocr::ConfidenceInfo& confidence,
                                    const PixImg& line, const qz::linesgm::FontParameters* font,
                                    const qz::linesgm::BaseLines* baselines, const std::string& alphabet, bool flag,
                                    const std::vector<std::uint16_t>& codes) const {
  qz::ocr::OcrString common;
  qz::ocr::ConfidenceInfo common_confidence;
  common_->Process(common, common_confidence, line, font, baselines, alphabet, flag, codes);

  std::vector<const qz::ocr::OcrCell*> kept;
  for (const qz::ocr::OcrCell& cell : common.cells) {
    if (!IsSeparator(cell)) kept.push_back(&cell);
  }

  const auto fail = [&] {
    result.cells.clear();
    confidence.entries.emplace_back("LineSegmentator", "jpn_insurer", 0.0f, 0.0f);
  };
  const auto first = std::find_if(kept.begin(), kept.end(), [](const auto* cell) { return IsDigitShaped(*cell); });
  const auto last = std::find_if(kept.rbegin(), kept.rend(), [](const auto* cell) { return IsDigitShaped(*cell); });
  if (first == kept.end() || first >= last.base() - 1) {
    fail();
    return;
  }

  const MinRect box0 = (*first)->GetBoundingRect();
  const MinRect box7 = (*last)->GetBoundingRect();
  const std::int32_t width = std::max(box0.width, box7.width);
  const std::int32_t height = std::max(box0.height, box7.height);
  const std::int64_t dx = static_cast<std::int64_t>(box7.x) - box0.x;
  const std::int64_t dy = static_cast<std::int64_t>(box7.y) - box0.y;
  if (dx / width < kCharacters) {
    fail();
    return;
  }

  qz::ocr::OcrCell blank;
  blank.variants = {{u'~', 0.0f, 0.0f}};
  blank.confidence = 1.0f;
  std::vector<qz::ocr::OcrCell> cells(kCharacters, blank);
  cells[0].quad = RectQuad(box0.x, box0.y, box0.width, box0.height);
  cells[kCharacters - 1].quad = RectQuad(box7.x, box7.y, box7.width, box7.height);
  for (int k = 1; k < kCharacters - 1; ++k) {
    const auto x = static_cast<std::int32_t>(static_cast<double>(dx) * k / 7.0 + box0.x);
    const auto y = static_cast<std::int32_t>(static_cast<double>(dy) * k / 7.0 + box0.y);
    cells[k].quad = RectQuad(x, y, width, height);
  }
  result.cells = std::move(cells);
  confidence = std::move(common_confidence);
}

void JpnInsurerSegmentator::Process(std::vector<qz::ocr::OcrString>& results, qz::ocr::ConfidenceInfo& confidence,
                                    const PixImg& line, const qz::linesgm::FontParameters* font,
                                    const qz::linesgm::BaseLines* baselines, const std::string& alphabet, bool flag,
                                    const std::vector<std::uint16_t>& codes) const {
  qz::ocr::OcrString single;
  Process(single, confidence, line, font, baselines, alphabet, flag, codes);
  results.push_back(std::move(single));
}

}  // namespace tolvex_internal
