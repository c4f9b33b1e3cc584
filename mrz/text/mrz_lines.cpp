#include "mrz/mrz_lines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qz::ocr {

namespace {

const char kDecomposerClass[] = "decomposer";
const char kComposerClass[] = "composer";
const char kDefaultType[] = "default";

}  // namespace

void SplitMrzLines(const OcrString& full_mrz, std::vector<OcrString>& lines) {
  lines.clear();
  std::size_t line_length = 0;
  switch (full_mrz.cells.size()) {
    case 90:
      line_length = 30;
      break;
    case 72:
      line_length = 36;
      break;
    case 88:
      line_length = 44;
      break;
    case 30:
      line_length = 30;
      break;
    default:
      return;
  }
  for (std::size_t start = 0; start < full_mrz.cells.size(); start += line_length) {
    lines.push_back(OcrString::Substr(full_mrz, start, line_length));
  }
}

double ComputeStringConfidence(OcrString& string) {
  OcrString::SortVariantsByConfidence(string);
  return SmallestBestConfidence(string.cells.data(), string.cells.size());
}

double SmallestBestConfidence(const OcrCell* cells, std::size_t count) {
  double confidence = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    // Missing evidence is no certainty: a blank or unreadable cell gives 0.
    // A NaN ranks below every number, so the best is NaN only when all are.
    const OcrCell& cell = cells[i];
    const float best = cell.variants.empty() ? 0.0f : cell.GetBestByConfidence().confidence;
    confidence = std::min(confidence, std::isnan(best) ? 0.0 : static_cast<double>(best));
  }
  return confidence;
}

OcrCell MakeMrzFillerCell() {
  OcrCell cell;
  cell.variants.push_back(OcrVariant{static_cast<std::uint16_t>(kMrzFiller), 1.0f, 0.0f});
  cell.confidence = 1.0f;
  return cell;
}

std::size_t DecomposeMrzRun(OcrFieldCollection& fields, const OcrString& line, const std::wstring& line_template,
                            const MrzLegend& legend, std::size_t start) {
  const std::size_t length = line_template.size();
  if (start > length) throw std::invalid_argument("Bad position index.");
  if (line.cells.size() != length) throw std::invalid_argument("Wrong length of mrz line.");
  if (start == length) return std::wstring::npos;
  const wchar_t run_character = line_template[start];
  std::size_t end = start + 1;
  while (end < length && line_template[end] == run_character) ++end;

  const std::string& name = legend.at(run_character);
  OcrString value;
  value.cells.assign(line.cells.begin() + static_cast<std::ptrdiff_t>(start),
                     line.cells.begin() + static_cast<std::ptrdiff_t>(end));
  const auto confidence = static_cast<float>(SmallestBestConfidence(value.cells.data(), value.cells.size()));
  fields[name] = OcrField(std::move(value),
                          ConfidenceInfo({ConfidenceEntry(kDecomposerClass, kDefaultType, confidence, confidence)}));
  return end == length ? std::wstring::npos : end;
}

void DecomposeMrzLines(OcrFieldCollection& fields, const std::vector<OcrString>& lines, const MrzLayout& layout,
                       const MrzLegend& legend) {
  if (lines.size() != layout.size()) throw std::invalid_argument("Wrong number of mrz lines.");
  fields.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t position = 0;
    while (position != std::wstring::npos) position = DecomposeMrzRun(fields, lines[i], layout[i], legend, position);
  }
}

void ComposeMrzLines(std::vector<OcrString>& lines, OcrFieldCollection& fields, const MrzLayout& layout,
                     const MrzLegend& legend) {
  lines.resize(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::wstring& line_template = layout[i];
    OcrString& line = lines[i];
    line.cells.clear();
    float line_confidence = 1.0f;
    std::size_t start = 0;
    while (start < line_template.size()) {
      const wchar_t run_character = line_template[start];
      std::size_t end = start + 1;
      while (end < line_template.size() && line_template[end] == run_character) ++end;
      const std::string& name = legend.at(run_character);
      const auto found = fields.find(name);
      if (found == fields.end()) throw std::runtime_error("Field is missing: " + name + ".");
      const OcrField& field = found->second;
      if (field.value.cells.size() == end - start) {
        line.cells.insert(line.cells.end(), field.value.cells.begin(), field.value.cells.end());
        const float confidence = field.confidence.GetCumulativeConfidence();
        line_confidence = std::isnan(confidence) ? 0.0f : std::min(line_confidence, confidence);
      } else if (run_character == kMrzFiller) {
        line.cells.insert(line.cells.end(), end - start, MakeMrzFillerCell());
      } else {
        throw std::runtime_error("Wrong field size: " + name + ".");
      }
      start = end;
    }
    OcrField& line_field = fields["mrz_line" + std::to_string(i + 1)];
    line_field.value = line;
    line_field.confidence.entries.emplace_back(kComposerClass, kDefaultType, 1.0f, line_confidence);
  }
}

}  // namespace qz::ocr
