#include "id/id_template_results.h"

#include <map>
#include <string>
#include <utility>

#include "common/exceptions.h"
#include "id/engine/api_text.h"

namespace qz::id {

// ---- IdTemplateDetectionResult ------------------------------------------------------

struct IdTemplateDetectionResult::Record {
  std::string name;
  common::Quadrangle quadrangle;
  common::Size template_size;
  bool is_accepted;
  double confidence;
  std::map<std::string, std::string> attributes;
};

IdTemplateDetectionResult::IdTemplateDetectionResult(const char* name,
                                                     const common::Quadrangle& quadrangle,
                                                     bool is_accepted,
                                                     const common::Size& template_size,
                                                     double confidence)
    : record_(new Record{ApiText(name), quadrangle, template_size, is_accepted, confidence, {}}) {}

IdTemplateDetectionResult::IdTemplateDetectionResult(const IdTemplateDetectionResult& other)
    : record_(new Record(*other.record_)) {}

IdTemplateDetectionResult& IdTemplateDetectionResult::operator=(
    const IdTemplateDetectionResult& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdTemplateDetectionResult::~IdTemplateDetectionResult() { delete record_; }

const char* IdTemplateDetectionResult::GetName() const { return record_->name.c_str(); }
const common::Quadrangle& IdTemplateDetectionResult::GetQuadrangle() const {
  return record_->quadrangle;
}
bool IdTemplateDetectionResult::GetIsAccepted() const { return record_->is_accepted; }
double IdTemplateDetectionResult::GetConfidence() const { return record_->confidence; }
const common::Size& IdTemplateDetectionResult::GetTemplateSize() const {
  return record_->template_size;
}

std::int64_t IdTemplateDetectionResult::GetAttributesCount() const {
  return static_cast<std::int64_t>(record_->attributes.size());
}
common::StringsMapIterator IdTemplateDetectionResult::AttributesBegin() const {
  return common::StringsMapIterator(record_->attributes.cbegin(), record_->attributes.cend());
}
common::StringsMapIterator IdTemplateDetectionResult::AttributesEnd() const {
  return common::StringsMapIterator(record_->attributes.cend(), record_->attributes.cend());
}

void IdTemplateDetectionResult::SetAttribute(const char* key, const char* value) {
  std::string k = ApiText(key);
  std::string v = ApiText(value);
  record_->attributes.insert_or_assign(std::move(k), std::move(v));
}

// ---- IdTemplateSegmentationResult ---------------------------------------------------

struct IdTemplateSegmentationResult::Record {
  std::map<std::string, common::Quadrangle> raw_field_quadrangles;
  std::map<std::string, common::Quadrangle> second_quadrangles;
  bool is_accepted;
  double confidence;
};

IdTemplateSegmentationResult::IdTemplateSegmentationResult(bool is_accepted, double confidence)
    : record_(new Record{{}, {}, is_accepted, confidence}) {}

IdTemplateSegmentationResult::IdTemplateSegmentationResult(
    const IdTemplateSegmentationResult& other)
    : record_(new Record(*other.record_)) {}

IdTemplateSegmentationResult& IdTemplateSegmentationResult::operator=(
    const IdTemplateSegmentationResult& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdTemplateSegmentationResult::~IdTemplateSegmentationResult() { delete record_; }

bool IdTemplateSegmentationResult::GetIsAccepted() const { return record_->is_accepted; }
double IdTemplateSegmentationResult::GetConfidence() const { return record_->confidence; }

std::int64_t IdTemplateSegmentationResult::GetRawFieldsCount() const {
  return static_cast<std::int64_t>(record_->raw_field_quadrangles.size());
}

bool IdTemplateSegmentationResult::HasRawFieldQuadrangle(const char* raw_field_name) const {
  return record_->raw_field_quadrangles.count(ApiText(raw_field_name)) != 0;
}

const common::Quadrangle& IdTemplateSegmentationResult::GetRawFieldQuadrangle(
    const char* raw_field_name) const {
  const std::string name = ApiText(raw_field_name);
  if (!HasRawFieldQuadrangle(raw_field_name)) {
    Raise<common::InvalidKeyException>(
        "IdTemplateSegmentationResult::GetRawFieldQuadrangle: no raw field " + name);
  }
  return record_->raw_field_quadrangles.find(name)->second;
}

const common::Quadrangle& IdTemplateSegmentationResult::GetRawFieldSecondQuadrangle(
    const char* raw_field_name) const {
  const std::string name = ApiText(raw_field_name);
  const auto found = record_->second_quadrangles.find(name);
  if (found == record_->second_quadrangles.end()) {
    Raise<common::InvalidKeyException>(
        "IdTemplateSegmentationResult::GetRawFieldSecondQuadrangle: no raw field " + name);
  }
  return found->second;
}

common::QuadranglesMapIterator IdTemplateSegmentationResult::RawFieldQuadranglesBegin() const {
  return common::QuadranglesMapIterator(record_->raw_field_quadrangles.cbegin(),
                                        record_->raw_field_quadrangles.cend());
}
common::QuadranglesMapIterator IdTemplateSegmentationResult::RawFieldQuadranglesEnd() const {
  return common::QuadranglesMapIterator(record_->raw_field_quadrangles.cend(),
                                        record_->raw_field_quadrangles.cend());
}

void IdTemplateSegmentationResult::SetRawFieldQuadrangles(
    const char* raw_field_name, const common::Quadrangle& quadrangle,
    const common::Quadrangle& second_quadrangle) {
  const std::string name = ApiText(raw_field_name);
  // Both maps always hold the same names: make room in both before writing.
  auto [first, inserted] = record_->raw_field_quadrangles.try_emplace(name);
  try {
    auto second = record_->second_quadrangles.try_emplace(name).first;
    second->second = second_quadrangle;
  } catch (...) {
    if (inserted) record_->raw_field_quadrangles.erase(first);
    throw;
  }
  first->second = quadrangle;
}

}  // namespace qz::id
