#pragma once
// The result of a document recognition session: the recognised document type,
// which of its templates were seen and which are finished, where templates lie
// in the frame and how they split into raw fields, and every field by kind
// (text, image, animated, check) and origin (ordinary, forensic, raw).
//
// A session keeps one result and rewrites it after every frame; a copy is
// independent of later frames. References returned by the accessors stay
// valid until the result changes or is destroyed. A null name is refused with
// std::logic_error.

#include <cstdint>

#include "common/iterators.h"
#include "common/strings_set.h"
#include "id/id_field_iterators.h"
#include "id/id_fields.h"
#include "id/id_template_results.h"

namespace qz::id {

// The record behind a result, filled by the document session's conversion.
struct IdResultImpl;

class IdResult {
 public:
  explicit IdResult(bool is_terminal = false);
  IdResult(const IdResult& other);
  IdResult& operator=(const IdResult& other);
  ~IdResult();

  // "" while no document type is known.
  const char* GetDocumentType() const;
  const common::StringsSet& GetSeenTemplates() const;
  const common::StringsSet& GetTerminalTemplates() const;

  std::int64_t GetTemplateDetectionResultsCount() const;
  // An index outside [0, count) throws InvalidKeyException.
  const IdTemplateDetectionResult& GetTemplateDetectionResult(int index) const;
  std::int64_t GetTemplateSegmentationResultsCount() const;
  const IdTemplateSegmentationResult& GetTemplateSegmentationResult(int index) const;

  bool GetIsTerminal() const;
  void SetIsTerminal(bool is_terminal);

  // Get operations throw InvalidKeyException naming the field when absent.
  bool HasTextField(const char* name) const;
  const IdTextField& GetTextField(const char* name) const;
  IdTextFieldsMapIterator TextFieldsBegin() const;
  IdTextFieldsMapIterator TextFieldsEnd() const;

  bool HasImageField(const char* name) const;
  const IdImageField& GetImageField(const char* name) const;
  IdImageFieldsMapIterator ImageFieldsBegin() const;
  IdImageFieldsMapIterator ImageFieldsEnd() const;

  bool HasAnimatedField(const char* name) const;

  bool HasCheckField(const char* name) const;
  IdCheckFieldsMapIterator CheckFieldsBegin() const;
  IdCheckFieldsMapIterator CheckFieldsEnd() const;

  bool HasForensicTextField(const char* name) const;
  IdTextFieldsMapIterator ForensicTextFieldsBegin() const;
  IdTextFieldsMapIterator ForensicTextFieldsEnd() const;
  // The Set operations store a copy under `name` (whatever name the field
  // carries), replacing a field of that name.
  void SetForensicTextField(const char* name, const IdTextField& field);

  bool HasForensicImageField(const char* name) const;
  void SetForensicImageField(const char* name, const IdImageField& field);

  bool HasForensicAnimatedField(const char* name) const;

  bool HasForensicCheckField(const char* name) const;
  const IdCheckField& GetForensicCheckField(const char* name) const;
  IdCheckFieldsMapIterator ForensicCheckFieldsBegin() const;
  IdCheckFieldsMapIterator ForensicCheckFieldsEnd() const;
  void SetForensicCheckField(const char* name, const IdCheckField& field);

  bool HasRawTextField(const char* name) const;
  const IdTextField& GetRawTextField(const char* name) const;

  // The raw fields a text field was built from, in byte-wise order; an empty
  // range for a name without an entry.
  common::StringsSetIterator CorrespondingRawFieldNamesBegin(const char* field_name) const;
  common::StringsSetIterator CorrespondingRawFieldNamesEnd(const char* field_name) const;

  // Modifiable access for the session's result conversion.
  IdResultImpl& GetImplementation();
  const IdResultImpl& GetImplementation() const;

 private:
  IdResultImpl* impl_;
};

}  // namespace qz::id
