#pragma once
// The values in which face sessions report: the description of one face, a
// liveness estimation with the instruction shown to the user, a similarity
// estimation with its status, and the rectangles of all faces of an image.
// Each keeps its data behind one owning pointer.
//
// Estimations must lie in [0.0, 1.0]; a value outside, or one that is not a
// number, is refused with InvalidArgumentException and nothing changes.

#include <cstdint>

#include "common/rectangle.h"

namespace qz::id {

// The record behind a face description, filled by the face session.
struct IdFaceDescriptionImpl;

class IdFaceDescription {
 public:
  // Takes the record over.
  explicit IdFaceDescription(IdFaceDescriptionImpl* record);
  // Rectangle, orientation, features and a deep copy of the image; the copy
  // carries no keypoints.
  IdFaceDescription(const IdFaceDescription& other);
  IdFaceDescription& operator=(const IdFaceDescription& other) = delete;
  ~IdFaceDescription();

  std::int64_t GetFeaturesCount() const;
  // An index outside [0, count) throws InvalidArgumentException.
  float GetFeature(int index) const;

  // For the face session, which reads the record directly.
  IdFaceDescriptionImpl& GetImplementation();
  const IdFaceDescriptionImpl& GetImplementation() const;

 private:
  IdFaceDescriptionImpl* record_;
};

class IdFaceLivenessResult {
 public:
  explicit IdFaceLivenessResult(double liveness_estimation = 0.0);
  IdFaceLivenessResult(const IdFaceLivenessResult& other);
  IdFaceLivenessResult& operator=(const IdFaceLivenessResult& other);
  ~IdFaceLivenessResult();

  double GetLivenessEstimation() const;
  void SetLivenessEstimation(double liveness_estimation);
  // "" until an instruction is set.
  const char* GetLivenessInstruction() const;
  // A null text throws std::logic_error.
  void SetLivenessInstruction(const char* instruction);

 private:
  struct Record;
  Record* record_;
};

class IdFaceSimilarityResult {
 public:
  // Status codes: 0 no comparison made, 1 compared, 2 first operand without a
  // face, 3 second operand without a face, 4 no face in either operand, 5 the
  // accumulated description has no features.
  IdFaceSimilarityResult(int status, double similarity_estimation);
  IdFaceSimilarityResult(const IdFaceSimilarityResult& other);
  IdFaceSimilarityResult& operator=(const IdFaceSimilarityResult& other);
  ~IdFaceSimilarityResult();

  double GetSimilarityEstimation() const;
  void SetSimilarityEstimation(double similarity_estimation);
  int GetStatus() const;
  void SetStatus(int status);

 private:
  struct Record;
  Record* record_;
};

class IdFaceRectsResult {
 public:
  IdFaceRectsResult();
  IdFaceRectsResult(const IdFaceRectsResult& other);
  IdFaceRectsResult& operator=(const IdFaceRectsResult& other);
  ~IdFaceRectsResult();

  void AddRect(const common::Rectangle& rect);
  // In detection order; an index outside [0, count) throws InvalidKeyException.
  std::int64_t GetRectsCount() const;
  const common::Rectangle& GetRect(int index) const;

 private:
  struct Record;
  Record* record_;
};

}  // namespace qz::id
