#include "id/id_face_results.h"

#include <string>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/id_face_description_impl.h"

namespace qz::id {

namespace {

// Written so that a value that is not a number fails the test: a NaN
// estimation must never pass as a verdict.
bool IsEstimation(double value) { return value >= 0.0 && value <= 1.0; }

void CheckEstimation(double value, const char* message) {
  if (!IsEstimation(value)) throw common::InvalidArgumentException(message);
}

}  // namespace

// ---- IdFaceDescription ----------------------------------------------------------

IdFaceDescription::IdFaceDescription(IdFaceDescriptionImpl* record)
    : record_(record != nullptr ? record : new IdFaceDescriptionImpl()) {}

IdFaceDescription::IdFaceDescription(const IdFaceDescription& other)
    : record_(new IdFaceDescriptionImpl()) {
  try {
    record_->rectangle = other.record_->rectangle;
    record_->orientation = other.record_->orientation;
    record_->features = other.record_->features;
    if (other.record_->image) {
      record_->image.reset(other.record_->image->CloneDeep());
    }
  } catch (...) {
    delete record_;
    throw;
  }
}

IdFaceDescription::~IdFaceDescription() { delete record_; }

std::int64_t IdFaceDescription::GetFeaturesCount() const {
  return static_cast<std::int64_t>(record_->features.size());
}

float IdFaceDescription::GetFeature(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= record_->features.size()) {
    throw common::InvalidArgumentException("IdFaceDescription::GetFeature: index is out of range");
  }
  return record_->features[static_cast<std::size_t>(index)];
}

IdFaceDescriptionImpl& IdFaceDescription::GetImplementation() { return *record_; }
const IdFaceDescriptionImpl& IdFaceDescription::GetImplementation() const { return *record_; }

// ---- IdFaceLivenessResult -----------------------------------------------------------

struct IdFaceLivenessResult::Record {
  double liveness_estimation;
  std::string instruction;
};

IdFaceLivenessResult::IdFaceLivenessResult(double liveness_estimation) : record_(nullptr) {
  CheckEstimation(liveness_estimation,
                  "IdFaceLivenessResult ctor: the liveness estimation value must be in range "
                  "[0.0, 1.0]");
  record_ = new Record{liveness_estimation, std::string()};
}

IdFaceLivenessResult::IdFaceLivenessResult(const IdFaceLivenessResult& other)
    : record_(new Record(*other.record_)) {}

IdFaceLivenessResult& IdFaceLivenessResult::operator=(const IdFaceLivenessResult& other) {
  // Copy first, then swap: assigning a result to itself changes nothing.
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdFaceLivenessResult::~IdFaceLivenessResult() { delete record_; }

double IdFaceLivenessResult::GetLivenessEstimation() const { return record_->liveness_estimation; }

void IdFaceLivenessResult::SetLivenessEstimation(double liveness_estimation) {
  CheckEstimation(liveness_estimation,
                  "IdFaceLivenessResult::SetLivenessEstimation: the value must be in range "
                  "[0.0, 1.0]");
  record_->liveness_estimation = liveness_estimation;
}

const char* IdFaceLivenessResult::GetLivenessInstruction() const {
  return record_->instruction.c_str();
}

void IdFaceLivenessResult::SetLivenessInstruction(const char* instruction) {
  record_->instruction = ApiText(instruction);
}

// ---- IdFaceSimilarityResult ---------------------------------------------------------

struct IdFaceSimilarityResult::Record {
  double similarity_estimation;
  int status;
};

IdFaceSimilarityResult::IdFaceSimilarityResult(int status, double similarity_estimation)
    : record_(nullptr) {
  CheckEstimation(similarity_estimation,
                  "IdFaceSimilarityResult ctor: the similarity estimation value must be in range "
                  "[0.0, 1.0]");
  record_ = new Record{similarity_estimation, status};
}

IdFaceSimilarityResult::IdFaceSimilarityResult(const IdFaceSimilarityResult& other)
    : record_(new Record(*other.record_)) {}

IdFaceSimilarityResult& IdFaceSimilarityResult::operator=(const IdFaceSimilarityResult& other) {
  *record_ = *other.record_;
  return *this;
}

IdFaceSimilarityResult::~IdFaceSimilarityResult() { delete record_; }

double IdFaceSimilarityResult::GetSimilarityEstimation() const {
  return record_->similarity_estimation;
}

void IdFaceSimilarityResult::SetSimilarityEstimation(double similarity_estimation) {
  CheckEstimation(similarity_estimation,
                  "IdFaceSimilarityResult::SetSimilarityEstimation: the value must be in range "
                  "[0.0, 1.0]");
  record_->similarity_estimation = similarity_estimation;
}

int IdFaceSimilarityResult::GetStatus() const { return record_->status; }
void IdFaceSimilarityResult::SetStatus(int status) { record_->status = status; }

// ---- IdFaceRectsResult ------------------------------------------------------------------

struct IdFaceRectsResult::Record {
  std::vector<common::Rectangle> rects;
};

IdFaceRectsResult::IdFaceRectsResult() : record_(new Record()) {}
IdFaceRectsResult::IdFaceRectsResult(const IdFaceRectsResult& other)
    : record_(new Record(*other.record_)) {}

IdFaceRectsResult& IdFaceRectsResult::operator=(const IdFaceRectsResult& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdFaceRectsResult::~IdFaceRectsResult() { delete record_; }

void IdFaceRectsResult::AddRect(const common::Rectangle& rect) { record_->rects.push_back(rect); }

std::int64_t IdFaceRectsResult::GetRectsCount() const {
  return static_cast<std::int64_t>(record_->rects.size());
}

const common::Rectangle& IdFaceRectsResult::GetRect(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= record_->rects.size()) {
    throw common::InvalidKeyException("IdFaceRectsResult::GetRect: index is out of range");
  }
  return record_->rects[static_cast<std::size_t>(index)];
}

}  // namespace qz::id
