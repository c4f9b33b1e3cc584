#pragma once
// The value classes in which a recognition result reports one recognised
// field: text, image, animated (a sequence of images) and check (a verdict),
// each with the common information: accepted flag, confidence and free-form
// attributes. Every class keeps its data behind one owning pointer, copied
// deeply; none is polymorphic.
//
// A null name or attribute key is refused with std::logic_error before the
// object changes.

#include <cstdint>

#include "common/image.h"
#include "common/iterators.h"
#include "common/ocr_string.h"

namespace qz::id {

// Stored as a signed 32-bit integer. Text forms: "undefined", "passed",
// "failed".
enum IdCheckStatus : std::int32_t {
  IdCheckStatus_Undefined = 0,
  IdCheckStatus_Passed = 1,
  IdCheckStatus_Failed = 2,
};

class IdBaseFieldInfo {
 public:
  explicit IdBaseFieldInfo(bool is_accepted = false, double confidence = 0.0);
  IdBaseFieldInfo(const IdBaseFieldInfo& other);
  IdBaseFieldInfo& operator=(const IdBaseFieldInfo& other);
  ~IdBaseFieldInfo();

  bool GetIsAccepted() const;
  // No range is enforced.
  double GetConfidence() const;

  std::int64_t GetAttributesCount() const;
  // In byte-wise key order.
  common::StringsMapIterator AttributesBegin() const;
  common::StringsMapIterator AttributesEnd() const;
  // Inserts the pair or replaces the value of an existing key.
  void SetAttribute(const char* key, const char* value);

 private:
  struct Record;
  Record* record_;
};

class IdTextField {
 public:
  IdTextField();
  IdTextField(const char* name, const common::OcrString& value, bool is_accepted,
              double confidence);
  IdTextField(const IdTextField& other);
  IdTextField& operator=(const IdTextField& other);
  ~IdTextField();

  const char* GetName() const;
  const common::OcrString& GetValue() const;
  const IdBaseFieldInfo& GetBaseFieldInfo() const;
  IdBaseFieldInfo& GetMutableBaseFieldInfo();

 private:
  struct Record;
  Record* record_;
};

class IdImageField {
 public:
  // An empty image, never a null one.
  IdImageField();
  // Keeps its own deep copy of `image`; the caller's image is never kept.
  IdImageField(const char* name, const common::Image& image, bool is_accepted, double confidence);
  IdImageField(const IdImageField& other);
  IdImageField& operator=(const IdImageField& other);
  ~IdImageField();

  const char* GetName() const;
  const common::Image& GetValue() const;
  const IdBaseFieldInfo& GetBaseFieldInfo() const;
  IdBaseFieldInfo& GetMutableBaseFieldInfo();

 private:
  struct Record;
  Record* record_;
};

class IdAnimatedField {
 public:
  IdAnimatedField();
  IdAnimatedField(const char* name, bool is_accepted, double confidence);
  IdAnimatedField(const IdAnimatedField& other);
  // All or nothing: when a frame cannot be copied the field keeps its content.
  IdAnimatedField& operator=(const IdAnimatedField& other);
  ~IdAnimatedField();

  // Appends a deep copy of `image` as the last frame.
  void AppendFrame(const common::Image& image);

  const char* GetName() const;
  std::int64_t GetFramesCount() const;
  // An index outside [0, count) throws InvalidKeyException.
  const common::Image& GetFrame(int index) const;
  const IdBaseFieldInfo& GetBaseFieldInfo() const;
  IdBaseFieldInfo& GetMutableBaseFieldInfo();

 private:
  struct Record;
  Record* record_;
};

class IdCheckField {
 public:
  IdCheckField();
  IdCheckField(const char* name, IdCheckStatus value, bool is_accepted, double confidence);
  IdCheckField(const IdCheckField& other);
  IdCheckField& operator=(const IdCheckField& other);
  ~IdCheckField();

  const char* GetName() const;
  IdCheckStatus GetValue() const;
  void SetValue(IdCheckStatus value);
  const IdBaseFieldInfo& GetBaseFieldInfo() const;
  IdBaseFieldInfo& GetMutableBaseFieldInfo();

 private:
  struct Record;
  Record* record_;
};

}  // namespace qz::id
