#include "common/ocr_records.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "common/json_emitter.h"
#include "common/utf_conversions.h"

namespace qz::ocr {

namespace {

// A confidence as the variant order reads it: NaN ranks below every number,
// so that the order stays a strict weak one whatever the confidences hold.
float Rank(float confidence) {
  return std::isnan(confidence) ? -std::numeric_limits<float>::infinity() : confidence;
}

// The first variant that a stable sort by descending confidence would put in
// front, found without sorting: the highest confidence, the earliest among
// equals. Null for a cell without variants.
const OcrVariant* BestVariant(const OcrCell& cell) {
  if (cell.variants.empty()) return nullptr;
  const OcrVariant* best = &cell.variants.front();
  for (const OcrVariant& variant : cell.variants) {
    if (Rank(variant.confidence) > Rank(best->confidence)) best = &variant;
  }
  return best;
}

// Stable, by descending confidence. Cells hold a few variants, for which an
// insertion sort needs no buffer; std::stable_sort takes longer lists.
void SortByConfidence(std::vector<OcrVariant>& variants) {
  if (variants.size() > 16) {
    std::stable_sort(variants.begin(), variants.end(),
                     [](const OcrVariant& a, const OcrVariant& b) { return Rank(a.confidence) > Rank(b.confidence); });
    return;
  }
  for (std::size_t i = 1; i < variants.size(); ++i) {
    const OcrVariant moving = variants[i];
    const float rank = Rank(moving.confidence);
    std::size_t j = i;
    for (; j > 0 && Rank(variants[j - 1].confidence) < rank; --j) variants[j] = variants[j - 1];
    variants[j] = moving;
  }
}

struct Box {
  std::int32_t x0, y0, x1, y1;
};

Box BoxOf(const qz::quad2<std::int32_t>& quad) {
  const qz::pnt2<std::int32_t> points[4] = {quad.a, quad.b, quad.c, quad.d};
  Box box{quad.a.x, quad.a.y, quad.a.x, quad.a.y};
  for (const auto& point : points) {
    box.x0 = std::min(box.x0, point.x);
    box.y0 = std::min(box.y0, point.y);
    box.x1 = std::max(box.x1, point.x);
    box.y1 = std::max(box.y1, point.y);
  }
  return box;
}

qz::quad2<std::int32_t> QuadOf(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// Spans of int32 coordinates can exceed int32; they saturate rather than
// overflow.
std::int32_t Span(std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(high) - low, INT32_MAX));
}

// The float product cut toward zero into int32; values outside int32 (and
// NaN) saturate, so no conversion is undefined.
std::int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

std::int32_t AddSaturated(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The texts of the JSON form, made once rather than on every call.
const std::string kType = "type";
const std::string kValue = "value";
const std::string kConfidence = "confidence";
const std::string kScore = "score";
const std::string kVariants = "variants";
const std::string kQuad = "quad";
const std::string kCells = "cells";
const std::string kEntries = "entries";
const std::string kClassName = "class_name";
const std::string kTypeName = "type_name";
const std::string kSelfConfidence = "self_confidence";
const std::string kCumulativeConfidence = "cumulative_confidence";
const std::string kAttributes = "attributes";
const std::string kIsAccepted = "is_accepted";
const std::string kIsTerminal = "is_terminal";
const std::string kVariantType = "qz::ocr::OcrVariant";
const std::string kCellType = "qz::ocr::OcrCell";
const std::string kStringType = "qz::ocr::OcrString";
const std::string kEntryType = "qz::ocr::ConfidenceEntry";
const std::string kInfoType = "qz::ocr::ConfidenceInfo";
const std::string kFieldType = "qz::ocr::OcrField";

// A confidence or score: the widened value as a number, then its exact "%a"
// text.
void WriteNumberPair(qz::yajl::Emitter& emitter, const std::string& key, float value) {
  emitter.Key(key);
  emitter.OpenArray();
  emitter.Double(static_cast<double>(value));
  emitter.HexDouble(static_cast<double>(value));
  emitter.CloseArray();
}

// One code unit as UTF-8. A lone surrogate cannot be written as text (a
// character above U+FFFF lies in two cells), so it becomes U+FFFD.
std::string UnitText(std::uint16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return "\xEF\xBF\xBD";
  return qz::common::Utf16CharToUtf8(unit);
}

}  // namespace

const OcrVariant& OcrCell::GetBestByConfidence() const {
  const OcrVariant* best = BestVariant(*this);
  if (best == nullptr) throw std::runtime_error("OcrCell::GetBestByConfidence: no variants");
  return *best;
}

void OcrCell::SortVariantsByConfidence() { SortByConfidence(variants); }

MinRect OcrCell::GetBoundingRect() const {
  const Box box = BoxOf(quad);
  return {box.x0, box.y0, Span(box.x0, box.x1), Span(box.y0, box.y1)};
}

void OcrCell::Serialize(qz::yajl::Emitter& emitter) const {
  emitter.OpenObject();
  emitter.Field(kType, kCellType);
  emitter.Key(kVariants);
  emitter.OpenArray();
  for (const OcrVariant& variant : variants) {
    emitter.OpenObject();
    emitter.Field(kType, kVariantType);
    emitter.Field(kValue, UnitText(variant.value));
    WriteNumberPair(emitter, kConfidence, variant.confidence);
    WriteNumberPair(emitter, kScore, variant.score);
    emitter.CloseObject();
  }
  emitter.CloseArray();
  WriteNumberPair(emitter, kConfidence, confidence);
  emitter.Key(kQuad);
  emitter.OpenArray();
  for (const auto& point : {quad.a, quad.b, quad.c, quad.d}) {
    emitter.OpenArray();
    emitter.Int(point.x);
    emitter.Int(point.y);
    emitter.CloseArray();
  }
  emitter.CloseArray();
  emitter.CloseObject();
}

void SoftmaxCellConfidences(OcrCell& cell, float factor) {
  std::vector<OcrVariant>& variants = cell.variants;
  if (variants.empty()) return;
  if (variants.size() == 1) {
    variants.front().confidence = 1.0f;
    return;
  }
  float top = -std::numeric_limits<float>::infinity();
  for (const OcrVariant& variant : variants) top = std::max(top, Rank(variant.score));
  // The exponents, then their own maximum: with factor >= 0 that maximum is
  // the top score's 0, so the usual form results; a negative factor would
  // otherwise raise e to large positive powers.
  std::vector<float> exponents(variants.size());
  float highest = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    exponents[i] = Rank((variants[i].score - top) * factor);
    highest = std::max(highest, exponents[i]);
  }
  float sum = 0.0f;
  for (float& exponent : exponents) {
    exponent = exponent == highest ? 1.0f : std::exp(exponent - highest);
    if (std::isnan(exponent)) exponent = 0.0f;
    sum += exponent;
  }
  for (std::size_t i = 0; i < variants.size(); ++i) {
    variants[i].confidence = sum > 0.0f && std::isfinite(sum) ? exponents[i] / sum
                                                              : 1.0f / static_cast<float>(variants.size());
  }
}

OcrString::OcrString(const std::string& utf8) {
  std::vector<std::uint16_t> units;
  try {
    units = qz::common::Utf8ToUtf16(utf8);
  } catch (const std::exception&) {
    throw std::invalid_argument("OcrString::Constructor: Invalid UTF-8");
  }
  cells.resize(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    cells[i].variants.push_back(OcrVariant{units[i], 1.0f, 0.0f});
    cells[i].confidence = 1.0f;
  }
}

OcrString& OcrString::Append(const OcrString& other) {
  if (&other == this) {
    // Inserting a range of the vector into itself would read cells that the
    // growth has already moved.
    const std::vector<OcrCell> copy = cells;
    cells.insert(cells.end(), copy.begin(), copy.end());
  } else {
    cells.insert(cells.end(), other.cells.begin(), other.cells.end());
  }
  return *this;
}

OcrString OcrString::Concat(const OcrString& first, const OcrString& second) {
  OcrString result;
  result.cells.reserve(first.cells.size() + second.cells.size());
  result.cells.insert(result.cells.end(), first.cells.begin(), first.cells.end());
  result.cells.insert(result.cells.end(), second.cells.begin(), second.cells.end());
  return result;
}

OcrString OcrString::Substr(const OcrString& string, std::size_t start, std::size_t count) {
  OcrString result;
  const std::size_t length = string.cells.size();
  if (start >= length) return result;
  const std::size_t end = start + std::min(count, length - start);
  result.cells.assign(string.cells.begin() + static_cast<std::ptrdiff_t>(start),
                      string.cells.begin() + static_cast<std::ptrdiff_t>(end));
  return result;
}

OcrString& OcrString::SortVariantsByConfidence(OcrString& string) {
  for (OcrCell& cell : string.cells) SortByConfidence(cell.variants);
  return string;
}

OcrString OcrString::SortedByConfidence(const OcrString& string) {
  OcrString copy = string;
  return SortVariantsByConfidence(copy);
}

std::vector<std::uint16_t> OcrString::GetBestUtf16(const OcrString& string) {
  std::vector<std::uint16_t> units;
  units.reserve(string.cells.size());
  for (const OcrCell& cell : string.cells) {
    const OcrVariant* best = BestVariant(cell);
    if (best == nullptr) throw std::out_of_range("OcrString::GetBestUtf16: a cell has no variants");
    units.push_back(best->value);
  }
  return units;
}

std::string OcrString::GetBestString(const OcrString& string) {
  return qz::common::Utf16ToUtf8(GetBestUtf16(string));
}

MinRect OcrString::GetBoundingRect() const {
  if (cells.empty()) return {0, 0, 0, 0};
  Box all = BoxOf(cells.front().quad);
  for (const OcrCell& cell : cells) {
    const Box box = BoxOf(cell.quad);
    all.x0 = std::min(all.x0, box.x0);
    all.y0 = std::min(all.y0, box.y0);
    all.x1 = std::max(all.x1, box.x1);
    all.y1 = std::max(all.y1, box.y1);
  }
  return {all.x0, all.y0, Span(all.x0, all.x1), Span(all.y0, all.y1)};
}

void OcrString::ShiftCells(const MinPoint2i& offset) {
  for (OcrCell& cell : cells) {
    const Box box = BoxOf(cell.quad);
    cell.quad = QuadOf(AddSaturated(box.x0, offset.x), AddSaturated(box.y0, offset.y), AddSaturated(box.x1, offset.x),
                       AddSaturated(box.y1, offset.y));
  }
}

namespace {

bool HasGeometry(const OcrCell& cell) {
  const Box box = BoxOf(cell.quad);
  // Both spans are at least 0, so the area is positive exactly when both are
  // (their product could overflow even 64 bits).
  return box.x1 > box.x0 && box.y1 > box.y0;
}

std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void OcrString::FillDegenerateCellQuads() {
  std::vector<std::size_t> boxed;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (HasGeometry(cells[i])) boxed.push_back(i);
  }
  if (boxed.empty() || boxed.size() == cells.size()) return;
  const std::size_t first = boxed.front();
  const std::size_t last = boxed.back();
  {
    const Box box = BoxOf(cells[first].quad);
    const std::int64_t width = static_cast<std::int64_t>(box.x1) - box.x0;
    for (std::size_t i = 0; i < first; ++i) {
      const std::int64_t x0 = box.x0 - static_cast<std::int64_t>(first - i) * width;
      cells[i].quad = QuadOf(Saturate(x0), box.y0, Saturate(x0 + width), box.y1);
    }
  }
  {
    const Box box = BoxOf(cells[last].quad);
    const std::int64_t width = static_cast<std::int64_t>(box.x1) - box.x0;
    for (std::size_t i = last + 1; i < cells.size(); ++i) {
      const std::int64_t shift = static_cast<std::int64_t>(i - last) * width;
      cells[i].quad = QuadOf(Saturate(box.x0 + shift), box.y0, Saturate(box.x1 + shift), box.y1);
    }
  }
  for (std::size_t i = first + 1; i < last; ++i) {
    if (HasGeometry(cells[i])) continue;
    const std::size_t left = i - 1;  // repaired already when it needed it
    std::size_t right = i + 1;
    while (right < last && !HasGeometry(cells[right])) ++right;
    const Box from = BoxOf(cells[left].quad);
    const Box to = BoxOf(cells[right].quad);
    const std::int64_t x0 = from.x1;
    const std::int64_t x1 = x0 + (static_cast<std::int64_t>(to.x0) - x0) / static_cast<std::int64_t>(right - left);
    cells[i].quad = QuadOf(Saturate(x0), from.y0, Saturate(x1), from.y1);
  }
}

void OcrString::ScaleCells(float sx, float sy) {
  for (OcrCell& cell : cells) {
    const Box box = BoxOf(cell.quad);
    const std::int32_t left = TruncToInt32(static_cast<float>(box.x0) * sx);
    const std::int32_t top = TruncToInt32(static_cast<float>(box.y0) * sy);
    const std::int32_t width = TruncToInt32(static_cast<float>(static_cast<std::int64_t>(box.x1) - box.x0) * sx);
    const std::int32_t height = TruncToInt32(static_cast<float>(static_cast<std::int64_t>(box.y1) - box.y0) * sy);
    cell.quad = QuadOf(left, top, AddSaturated(left, width), AddSaturated(top, height));
  }
}

ConfidenceEntry::ConfidenceEntry(std::string class_name, std::string type_name, float self_confidence,
                                 float cumulative_confidence)
    : class_name(std::move(class_name)),
      type_name(std::move(type_name)),
      self_confidence(self_confidence),
      cumulative_confidence(cumulative_confidence) {}

ConfidenceInfo::ConfidenceInfo() : entries(1) {}

ConfidenceInfo::ConfidenceInfo(std::vector<ConfidenceEntry> entries) : entries(std::move(entries)) {}

float ConfidenceInfo::GetCumulativeConfidence() const {
  return entries.empty() ? 0.0f : entries.back().cumulative_confidence;
}

void ConfidenceInfo::Append(const std::string& class_name, const std::string& type_name, double self_confidence) {
  const double cumulative = static_cast<double>(GetCumulativeConfidence()) * self_confidence;
  entries.emplace_back(class_name, type_name, static_cast<float>(self_confidence), static_cast<float>(cumulative));
}

void ConfidenceInfo::Serialize(qz::yajl::Emitter& emitter) const {
  emitter.OpenObject();
  emitter.Field(kType, kInfoType);
  emitter.Key(kEntries);
  emitter.OpenArray();
  for (const ConfidenceEntry& entry : entries) {
    emitter.OpenObject();
    emitter.Field(kType, kEntryType);
    emitter.Field(kClassName, entry.class_name);
    emitter.Field(kTypeName, entry.type_name);
    WriteNumberPair(emitter, kSelfConfidence, entry.self_confidence);
    WriteNumberPair(emitter, kCumulativeConfidence, entry.cumulative_confidence);
    emitter.CloseObject();
  }
  emitter.CloseArray();
  emitter.CloseObject();
}

OcrField::OcrField(OcrString value, ConfidenceInfo confidence)
    : value(std::move(value)), confidence(std::move(confidence)) {}

OcrField::OcrField(OcrString value, ConfidenceInfo confidence, bool is_accepted, bool is_terminal)
    : value(std::move(value)), confidence(std::move(confidence)), is_accepted(is_accepted), is_terminal(is_terminal) {}

OcrField::OcrField(OcrString value, ConfidenceInfo confidence, std::map<std::string, std::string> attributes,
                   bool is_accepted, bool is_terminal)
    : value(std::move(value)),
      confidence(std::move(confidence)),
      attributes(std::move(attributes)),
      is_accepted(is_accepted),
      is_terminal(is_terminal) {}

void OcrField::Serialize(qz::yajl::Emitter& emitter) const {
  emitter.OpenObject();
  emitter.Field(kType, kFieldType);
  emitter.Key(kValue);
  emitter.OpenObject();
  emitter.Field(kType, kStringType);
  emitter.Key(kCells);
  emitter.OpenArray();
  for (const OcrCell& cell : value.cells) cell.Serialize(emitter);
  emitter.CloseArray();
  emitter.CloseObject();
  emitter.Key(kConfidence);
  confidence.Serialize(emitter);
  emitter.Key(kAttributes);
  emitter.OpenObject();
  for (const auto& [key, text] : attributes) emitter.Field(key, text);
  emitter.CloseObject();
  emitter.Field(kIsAccepted, is_accepted);
  emitter.Field(kIsTerminal, is_terminal);
  emitter.CloseObject();
}

OcrField& OcrFieldCollection::GetField(const std::string& name) {
  return const_cast<OcrField&>(static_cast<const OcrFieldCollection&>(*this).GetField(name));
}

const OcrField& OcrFieldCollection::GetField(const std::string& name) const {
  const auto found = find(name);
  if (found == end()) throw std::invalid_argument("No such field in collection: " + name);
  return found->second;
}

}  // namespace qz::ocr
