#pragma once
// The records in which recognised text travels through the engine, from the
// OCR engines through integration and postprocessing to the result: a string
// of character cells, each with alternative readings (variants) of one UTF-16
// code unit; the confidence trail of a field; a recognised field; and the
// name-keyed collection of fields that every postprocessor works on. They are
// plain value types: copies are deep (except the field's shared `aux_pointer`)
// and moves leave the source's containers empty.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "piximg/pix_img.h"

namespace qz::yajl {
class Emitter;
}

namespace qz::ocr {

struct OcrVariant {
  std::uint16_t value = 0;  // one UTF-16 code unit
  float confidence = 0.0f;
  float score = 0.0f;
};

struct OcrCell {
  std::vector<OcrVariant> variants;  // in the recogniser's order, which matters
  std::vector<std::uint32_t> aux_values;  // carried along, not interpreted here
  qz::quad2<std::int32_t> quad{};
  float confidence = 0.0f;

  // The variant of highest confidence, the earliest among equals (a NaN
  // confidence ranks below every number). A cell without variants throws
  // std::runtime_error "OcrCell::GetBestByConfidence: no variants".
  const OcrVariant& GetBestByConfidence() const;
  // The variants by descending confidence, equal ones keeping their order (a
  // stable sort); NaN confidences go last.
  void SortVariantsByConfidence();
  // x and y the smallest corner coordinates, width and height the largest
  // minus the smallest (no + 1).
  MinRect GetBoundingRect() const;
  // {"type": "qz::ocr::OcrCell", "variants": [...], "confidence": [...],
  //  "quad": [[x, y] x 4]}; a variant holding a lone surrogate writes U+FFFD.
  void Serialize(qz::yajl::Emitter& emitter) const;
};

// Recomputes the cell's variant confidences from their scores by softmax:
// confidence_i = exp((score_i - m) factor) / sum_j exp((score_j - m) factor),
// m the highest score. One variant gets 1.0, none changes nothing; the
// variants keep their order. The exponents are taken relative to their own
// maximum, so that no factor (a negative one included) overflows; a NaN score
// weighs nothing, and when no variant has weight they share the cell evenly.
void SoftmaxCellConfidences(OcrCell& cell, float factor);

struct OcrString {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  OcrString() = default;
  // One cell per UTF-16 code unit of the text, each with one variant of
  // confidence 1.0; a character above U+FFFF gives two cells. Invalid UTF-8
  // throws std::invalid_argument "OcrString::Constructor: Invalid UTF-8".
  explicit OcrString(const std::string& utf8);

  // Appends copies of the other string's cells; appending a string to itself
  // doubles it.
  OcrString& Append(const OcrString& other);
  static OcrString Concat(const OcrString& first, const OcrString& second);
  // The cells from `start` up to the smaller of start + count and the length
  // (npos: to the end); a start at or past the end gives the empty string.
  static OcrString Substr(const OcrString& string, std::size_t start, std::size_t count = npos);
  // Every cell's variants by descending confidence, equal ones keeping their
  // order (a stable sort); NaN confidences go last.
  static OcrString& SortVariantsByConfidence(OcrString& string);
  static OcrString SortedByConfidence(const OcrString& string);
  // The code unit of every cell's first variant after that sort: the highest
  // confidence, the earliest among equals. A cell without variants throws
  // std::out_of_range; the string is not changed.
  static std::vector<std::uint16_t> GetBestUtf16(const OcrString& string);
  // The same as UTF-8 text (a surrogate pair over two cells is one
  // character); a lone surrogate throws the UTF-16 conversion's error.
  static std::string GetBestString(const OcrString& string);

  // The rectangle over all corners of all cells (width and height the largest
  // minus the smallest coordinate); all zero for a string without cells.
  MinRect GetBoundingRect() const;
  // Every cell quadrangle becomes its axis-aligned bounding box (corners from
  // the top-left, clockwise) moved by the offset.
  void ShiftCells(const MinPoint2i& offset);
  // Every cell quadrangle becomes its bounding box with origin and size
  // scaled apart: left = trunc(x0 sx), right = left + trunc((x1 - x0) sx), the
  // same for y, products in single precision.
  void ScaleCells(float sx, float sy);
  // Gives the cells without geometry (a bounding box of zero width or
  // height, never an overflowing area) a box beside their neighbours: cells before the first
  // boxed cell repeat its box leftwards, cells after the last one repeat its
  // box rightwards, and a run of cells between two boxed cells shares the gap
  // evenly (left to right, the division truncating toward zero), with the
  // height of the left neighbour. A string with no boxed cell, or with every
  // cell boxed, is unchanged; only quadrangles change, and coordinates
  // saturate at the int32 range.
  void FillDegenerateCellQuads();

  std::vector<OcrCell> cells;
};

// One step of a field's confidence trail.
struct ConfidenceEntry {
  ConfidenceEntry() = default;
  ConfidenceEntry(std::string class_name, std::string type_name, float self_confidence,
                  float cumulative_confidence);

  std::string class_name;  // the component class that made the step
  std::string type_name;   // its registry key or kind
  float self_confidence = 1.0f;        // what this step alone contributes
  float cumulative_confidence = 1.0f;  // the field's confidence after the step
};

// The confidence trail of a field, oldest step first.
struct ConfidenceInfo {
  // One entry with empty names and both confidences 1.0.
  ConfidenceInfo();
  explicit ConfidenceInfo(std::vector<ConfidenceEntry> entries);

  // The field's confidence: the cumulative confidence of the last entry. An
  // empty trail is no evidence at all, so it reads as 0.0, never as certainty.
  float GetCumulativeConfidence() const;
  // Appends {class_name, type_name, self, last cumulative x self}, the product
  // taken in double and stored as float (0.0 x self for an empty trail).
  void Append(const std::string& class_name, const std::string& type_name, double self_confidence);
  // {"type": "qz::ocr::ConfidenceInfo", "entries": [...]}.
  void Serialize(qz::yajl::Emitter& emitter) const;

  std::vector<ConfidenceEntry> entries;
};

// A plain 32-byte record carried with a field: an integer quadrangle.
using AuxRecord = qz::quad2<std::int32_t>;

// One recognised field.
struct OcrField {
  OcrField() = default;
  OcrField(OcrString value, ConfidenceInfo confidence);
  OcrField(OcrString value, ConfidenceInfo confidence, bool is_accepted, bool is_terminal);
  OcrField(OcrString value, ConfidenceInfo confidence, std::map<std::string, std::string> attributes,
           bool is_accepted, bool is_terminal);

  // {"type": "qz::ocr::OcrField", "value": {"type": "qz::ocr::OcrString",
  //  "cells": [...]}, "confidence": {...}, "attributes": {...},
  //  "is_accepted": b, "is_terminal": b}. The members after is_terminal are
  // not written.
  void Serialize(qz::yajl::Emitter& emitter) const;

  OcrString value;
  ConfidenceInfo confidence;
  std::map<std::string, std::string> attributes;
  bool is_accepted = true;   // rejectors clear it
  bool is_terminal = false;  // no further frames needed; stoppers and integrators set it
  // An object of another layer attached to the field: shared by copies, never
  // cloned.
  std::shared_ptr<void> aux_pointer;
  // Alternative readings of the value (for example one per language run).
  std::vector<OcrString> value_candidates;
  // The quadrangles of those readings, parallel to them where a workflow
  // fills both.
  std::vector<AuxRecord> value_candidate_quads;
  // A candidate's name to its position in value_candidates.
  std::map<std::string, std::int64_t> value_candidate_index;
  // Grouped records, each with a string.
  std::vector<std::vector<std::pair<AuxRecord, OcrString>>> aux_record_strings;
  std::vector<std::string> aux_names;
  bool aux_flag_1 = false;
  bool aux_flag_2 = false;
};

// Fields by name, in byte-wise ascending order of the names.
class OcrFieldCollection : public std::map<std::string, OcrField> {
 public:
  using std::map<std::string, OcrField>::map;

  // A missing name throws std::invalid_argument "No such field in
  // collection: <name>".
  OcrField& GetField(const std::string& name);
  const OcrField& GetField(const std::string& name) const;
};

}  // namespace qz::ocr
