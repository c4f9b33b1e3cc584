#pragma once
// Where a document's templates (pages) were found in a frame, and how a found
// template divides into raw fields. Both keep their data behind one owning
// pointer, copied deeply. A null name or key is refused with std::logic_error.

#include <cstdint>

#include "common/iterators.h"
#include "common/quadrangle.h"
#include "common/size.h"

namespace qz::id {

class IdTemplateDetectionResult {
 public:
  // The quadrangle is the image in frame pixels of the rectangle
  // (0, 0)-(template_size); attributes start empty.
  IdTemplateDetectionResult(const char* name, const common::Quadrangle& quadrangle,
                            bool is_accepted, const common::Size& template_size,
                            double confidence);
  IdTemplateDetectionResult(const IdTemplateDetectionResult& other);
  IdTemplateDetectionResult& operator=(const IdTemplateDetectionResult& other);
  ~IdTemplateDetectionResult();

  const char* GetName() const;
  const common::Quadrangle& GetQuadrangle() const;
  bool GetIsAccepted() const;
  double GetConfidence() const;
  const common::Size& GetTemplateSize() const;

  std::int64_t GetAttributesCount() const;
  common::StringsMapIterator AttributesBegin() const;
  common::StringsMapIterator AttributesEnd() const;
  // Inserts the pair or replaces the value of an existing key.
  void SetAttribute(const char* key, const char* value);

 private:
  struct Record;
  Record* record_;
};

class IdTemplateSegmentationResult {
 public:
  IdTemplateSegmentationResult(bool is_accepted, double confidence);
  IdTemplateSegmentationResult(const IdTemplateSegmentationResult& other);
  IdTemplateSegmentationResult& operator=(const IdTemplateSegmentationResult& other);
  ~IdTemplateSegmentationResult();

  bool GetIsAccepted() const;
  double GetConfidence() const;

  std::int64_t GetRawFieldsCount() const;
  bool HasRawFieldQuadrangle(const char* raw_field_name) const;
  // The raw field's quadrangle in the frame; an unknown name throws
  // InvalidKeyException.
  const common::Quadrangle& GetRawFieldQuadrangle(const char* raw_field_name) const;
  // The second quadrangle of the raw field, in the coordinates its producer
  // reported; an unknown name throws InvalidKeyException.
  const common::Quadrangle& GetRawFieldSecondQuadrangle(const char* raw_field_name) const;
  common::QuadranglesMapIterator RawFieldQuadranglesBegin() const;
  common::QuadranglesMapIterator RawFieldQuadranglesEnd() const;
  // Stores both quadrangles under the name, inserting or replacing.
  void SetRawFieldQuadrangles(const char* raw_field_name, const common::Quadrangle& quadrangle,
                              const common::Quadrangle& second_quadrangle);

 private:
  struct Record;
  Record* record_;
};

}  // namespace qz::id
