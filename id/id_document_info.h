#pragma once
// What the engine knows about one supported document type: its name and
// description, whether it carries a contactless chip, its "prado_link" values,
// its templates (pages) and the cumulative confidence threshold of each output
// field. Owned by the engine; session settings hand it out by reference.

#include <cstdint>

#include "common/strings_set.h"

namespace qz::id {

class IdDocumentInfo {
 public:
  virtual ~IdDocumentInfo() = default;

  virtual const char* GetDocumentName() const = 0;
  virtual const char* GetDocumentDescription() const = 0;
  // 1 the document carries a chip, 0 it does not, -1 its description does not say.
  virtual std::int32_t GetHasRfid() const = 0;
  virtual const common::StringsSet& GetPradoLinks() const = 0;
  virtual const common::StringsSet& GetTemplateNames() const = 0;
  // -1.0 for a field without a threshold; a null name throws std::logic_error.
  virtual float GetFieldConfidenceThreshold(const char* field_name) const = 0;
};

}  // namespace qz::id
