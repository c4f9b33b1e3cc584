#pragma once
// Settings of a document recognition session: options, the mode, the enabled
// document types (chosen by masks), the enabled fields and forensic fields of
// each document type, and the forensics switch. The engine hands out copies;
// a session spawned from them works on its own copy, so later changes reach
// no running session.
//
// Names and values cross the interface as C strings; returned strings stay
// valid until that entry changes or the object is destroyed. Counts are
// 64-bit, iteration is in ascending byte order. A null C string is refused
// with std::logic_error before anything changes. Operations that name no mode
// work on the current mode.
//
// Option names are scoped: "common." + name addresses whichever internal
// engine runs the session, an internal engine's name + "." + name that engine
// alone. A switch is on only when its value is exactly "true".

#include <cstdint>

#include "common/iterators.h"
#include "id/id_document_info.h"

namespace qz::id {

enum IdFieldType : std::int32_t {
  IdFieldType_Text = 0,
  IdFieldType_Image = 1,
  IdFieldType_Animated = 2,
  IdFieldType_Check = 3,
};

class IdSessionSettings {
 public:
  virtual ~IdSessionSettings() = default;

  // A new copy owned by the caller.
  virtual IdSessionSettings* Clone() const = 0;

  // ---- options ----------------------------------------------------------------
  virtual std::int64_t GetOptionsCount() const = 0;
  virtual const char* GetOption(const char* name) const = 0;
  virtual bool HasOption(const char* name) const = 0;
  virtual void SetOption(const char* name, const char* value) = 0;
  virtual void RemoveOption(const char* name) = 0;
  virtual common::StringsMapIterator OptionsBegin() const = 0;
  virtual common::StringsMapIterator OptionsEnd() const = 0;

  // ---- modes --------------------------------------------------------------------
  virtual std::int64_t GetSupportedModesCount() const = 0;
  virtual bool HasSupportedMode(const char* mode) const = 0;
  virtual common::StringsSetIterator SupportedModesBegin() const = 0;
  virtual common::StringsSetIterator SupportedModesEnd() const = 0;
  virtual const char* GetCurrentMode() const = 0;
  // Each mode keeps its own enabled document types and field choices.
  virtual void SetCurrentMode(const char* mode) = 0;

  virtual std::int64_t GetInternalEnginesCount() const = 0;
  virtual bool HasInternalEngine(const char* engine_name) const = 0;
  virtual common::StringsSetIterator InternalEnginesBegin() const = 0;
  virtual common::StringsSetIterator InternalEnginesEnd() const = 0;

  // ---- document types ---------------------------------------------------------
  virtual std::int64_t GetSupportedDocumentTypesCount(const char* engine_name) const = 0;
  virtual bool HasSupportedDocumentType(const char* engine_name,
                                        const char* document_type) const = 0;
  virtual common::StringsSetIterator SupportedDocumentTypesBegin(const char* engine_name) const = 0;
  virtual common::StringsSetIterator SupportedDocumentTypesEnd(const char* engine_name) const = 0;

  virtual std::int64_t GetEnabledDocumentTypesCount() const = 0;
  virtual bool HasEnabledDocumentType(const char* document_type) const = 0;
  virtual common::StringsSetIterator EnabledDocumentTypesBegin() const = 0;
  virtual common::StringsSetIterator EnabledDocumentTypesEnd() const = 0;
  // A mask is a document-type pattern in which "*" stands for any run of
  // characters and "." for a literal dot, matched against the whole name;
  // other characters keep their regular-expression meaning. Both operations
  // act in every mode. A mask longer than 256 characters, one that is not a
  // valid expression, or one too costly to match is refused with
  // InvalidArgumentException, and nothing changes.
  virtual void AddEnabledDocumentTypes(const char* mask) = 0;
  virtual void RemoveEnabledDocumentTypes(const char* mask) = 0;
  virtual const IdDocumentInfo& GetDocumentInfo(const char* document_type) const = 0;

  // ---- fields of a document type -------------------------------------------------
  virtual std::int64_t GetSupportedFieldsCount(const char* document_type) const = 0;
  virtual bool HasSupportedField(const char* document_type, const char* field_name) const = 0;
  virtual common::StringsSetIterator SupportedFieldsBegin(const char* document_type) const = 0;
  virtual common::StringsSetIterator SupportedFieldsEnd(const char* document_type) const = 0;
  virtual IdFieldType GetFieldType(const char* document_type, const char* field_name) const = 0;
  virtual std::int64_t GetEnabledFieldsCount(const char* document_type) const = 0;
  virtual bool HasEnabledField(const char* document_type, const char* field_name) const = 0;
  virtual common::StringsSetIterator EnabledFieldsBegin(const char* document_type) const = 0;
  virtual common::StringsSetIterator EnabledFieldsEnd(const char* document_type) const = 0;
  virtual void EnableField(const char* document_type, const char* field_name) = 0;
  virtual void DisableField(const char* document_type, const char* field_name) = 0;

  // ---- forensics ----------------------------------------------------------------
  virtual bool IsForensicsEnabled() const = 0;
  virtual void EnableForensics() = 0;
  virtual void DisableForensics() = 0;

  virtual std::int64_t GetSupportedForensicFieldsCount(const char* document_type) const = 0;
  virtual bool HasSupportedForensicField(const char* document_type,
                                         const char* field_name) const = 0;
  virtual common::StringsSetIterator SupportedForensicFieldsBegin(
      const char* document_type) const = 0;
  virtual common::StringsSetIterator SupportedForensicFieldsEnd(
      const char* document_type) const = 0;
  virtual IdFieldType GetForensicFieldType(const char* document_type,
                                           const char* field_name) const = 0;
  virtual std::int64_t GetEnabledForensicFieldsCount(const char* document_type) const = 0;
  virtual bool HasEnabledForensicField(const char* document_type,
                                       const char* field_name) const = 0;
  virtual common::StringsSetIterator EnabledForensicFieldsBegin(
      const char* document_type) const = 0;
  virtual common::StringsSetIterator EnabledForensicFieldsEnd(const char* document_type) const = 0;
  virtual void EnableForensicField(const char* document_type, const char* field_name) = 0;
  virtual void DisableForensicField(const char* document_type, const char* field_name) = 0;

  // ---- masks ----------------------------------------------------------------------
  // Masks that each select the document types of exactly one internal engine
  // of the current mode.
  virtual common::StringsSetIterator DocumentTypeMasksBegin() const = 0;
  virtual common::StringsSetIterator DocumentTypeMasksEnd() const = 0;
};

}  // namespace qz::id
