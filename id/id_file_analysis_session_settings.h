#pragma once
// Settings of the image-file analysis: options and the fields it reports.
// Options can only be changed, never created: the configuration bundle
// declares them. Names and values cross the interface as C strings that stay
// valid until the entry changes or the object is destroyed.

#include <cstdint>

#include "common/iterators.h"

namespace qz::id {

class IdFileAnalysisSessionSettings {
 public:
  virtual ~IdFileAnalysisSessionSettings() = default;

  // A new copy owned by the caller.
  virtual IdFileAnalysisSessionSettings* Clone() const = 0;

  virtual std::int64_t GetOptionsCount() const = 0;
  virtual const char* GetOption(const char* name) const = 0;
  virtual bool HasOption(const char* name) const = 0;
  // Replaces the value of an existing option; an unknown name throws
  // InvalidKeyException.
  virtual void SetOption(const char* name, const char* value) = 0;
  virtual void RemoveOption(const char* name) = 0;
  virtual common::StringsMapIterator OptionsBegin() const = 0;
  virtual common::StringsMapIterator OptionsEnd() const = 0;

  virtual std::int64_t GetSupportedFieldsCount() const = 0;
  virtual bool HasSupportedField(const char* name) const = 0;
  virtual common::StringsSetIterator SupportedFieldsBegin() const = 0;
  virtual common::StringsSetIterator SupportedFieldsEnd() const = 0;

  virtual std::int64_t GetEnabledFieldsCount() const = 0;
  virtual bool HasEnabledField(const char* name) const = 0;
  virtual common::StringsSetIterator EnabledFieldsBegin() const = 0;
  virtual common::StringsSetIterator EnabledFieldsEnd() const = 0;
  // Only supported fields; any other name throws InvalidArgumentException.
  virtual void EnableField(const char* name) = 0;
  virtual void DisableField(const char* name) = 0;
};

}  // namespace qz::id
