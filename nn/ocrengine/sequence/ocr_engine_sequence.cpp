#include "nn/ocrengine/ocr_engine_sequence.h"

#include <cstddef>
#include <stdexcept>
#include <unordered_map>

namespace qz::ocr {

OcrEngineSequence::OcrEngineSequence(const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node recognizers = settings.MaybeChild("recognizers");
  const std::size_t count = recognizers.Length();
  for (std::size_t i = 0; i < count; ++i) {
    const yajl::Node entry = recognizers.At(i);
    if (entry.IsString()) {
      arch::FilePath file(path);
      file /= entry.AsString();
      engines_.push_back(OcrEngine::Create(file));
    } else {
      engines_.push_back(OcrEngine::CreateFromConfig(entry, path));
    }
  }
}

OcrCell OcrEngineSequence::MergeCells(const std::vector<OcrCell>& cells) {
  OcrCell merged;
  merged.confidence = 1.0f;
  std::unordered_map<std::uint16_t, std::size_t> position;
  for (const OcrCell& cell : cells) {
    for (const OcrVariant& variant : cell.variants) {
      const auto [found, inserted] = position.emplace(variant.value, merged.variants.size());
      if (inserted) {
        merged.variants.push_back(variant);
      } else {
        merged.variants[found->second].confidence += variant.confidence;
      }
    }
  }
  return merged;
}

OcrCell OcrEngineSequence::RecognizeCell(const PixImg& cell, bool multithreading) const {
  std::vector<OcrCell> results;
  results.reserve(engines_.size());
  for (const auto& engine : engines_) results.push_back(engine->RecognizeCell(cell, multithreading));
  OcrCell merged = MergeCells(results);
  float sum = 0.0f;
  for (const OcrVariant& variant : merged.variants) sum += variant.confidence;
  if (sum > 0.0f) {
    for (OcrVariant& variant : merged.variants) variant.confidence /= sum;
  }
  return merged;
}

void OcrEngineSequence::RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y,
                                        bool sort, bool multithreading) const {
  const std::size_t n = str.cells.size();
  std::vector<std::vector<OcrCell>> lists(n);
  for (const auto& engine : engines_) {
    OcrString copy = str;
    engine->RecognizeString(copy, image, padding_x, padding_y, sort, multithreading);
    for (std::size_t i = 0; i < copy.cells.size(); ++i) lists.at(i).push_back(copy.cells[i]);
  }
  str.cells.clear();
  for (std::size_t i = 0; i < n; ++i) str.cells.push_back(MergeCells(lists[i]));
}

std::unique_ptr<OcrEngine> OcrEngineSequence::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<OcrEngineSequence>(settings, path);
}

}  // namespace qz::ocr
