#include "id/id_fields.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/api_text.h"
#include "id/engine/engine_images.h"

namespace qz::id {

namespace {

// Fields hold images by owning pointer and never a null one.
std::unique_ptr<common::Image> DeepCopy(const common::Image& image, const char* owner) {
  std::unique_ptr<common::Image> copy(image.CloneDeep());
  if (!copy) Raise<common::InternalException>(std::string(owner) + ": image could not be copied");
  return copy;
}

}  // namespace

// ---- IdTextField ---------------------------------------------------------------

struct IdTextField::Record {
  std::string name;
  common::OcrString value;
  IdBaseFieldInfo info;
};

IdTextField::IdTextField() : record_(new Record{std::string(), common::OcrString(), IdBaseFieldInfo()}) {}

IdTextField::IdTextField(const char* name, const common::OcrString& value, bool is_accepted,
                         double confidence)
    : record_(new Record{ApiText(name), value, IdBaseFieldInfo(is_accepted, confidence)}) {}

IdTextField::IdTextField(const IdTextField& other) : record_(new Record(*other.record_)) {}

IdTextField& IdTextField::operator=(const IdTextField& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdTextField::~IdTextField() { delete record_; }

const char* IdTextField::GetName() const { return record_->name.c_str(); }
const common::OcrString& IdTextField::GetValue() const { return record_->value; }
const IdBaseFieldInfo& IdTextField::GetBaseFieldInfo() const { return record_->info; }
IdBaseFieldInfo& IdTextField::GetMutableBaseFieldInfo() { return record_->info; }

// ---- IdImageField ----------------------------------------------------------------

struct IdImageField::Record {
  std::string name;
  std::unique_ptr<common::Image> image;
  IdBaseFieldInfo info;
};

IdImageField::IdImageField() : record_(new Record{std::string(), nullptr, IdBaseFieldInfo()}) {
  try {
    record_->image = NewEmptyImage();
  } catch (...) {
    delete record_;
    throw;
  }
}

IdImageField::IdImageField(const char* name, const common::Image& image, bool is_accepted,
                           double confidence)
    : record_(new Record{ApiText(name), DeepCopy(image, "IdImageField"),
                         IdBaseFieldInfo(is_accepted, confidence)}) {}

IdImageField::IdImageField(const IdImageField& other)
    : record_(new Record{other.record_->name, DeepCopy(*other.record_->image, "IdImageField"),
                         other.record_->info}) {}

IdImageField& IdImageField::operator=(const IdImageField& other) {
  if (this != &other) {
    // Everything is copied before anything is replaced, so a failed copy
    // leaves the field as it was.
    std::string name = other.record_->name;
    std::unique_ptr<common::Image> image = DeepCopy(*other.record_->image, "IdImageField");
    IdBaseFieldInfo info = other.record_->info;
    record_->name.swap(name);
    record_->image.swap(image);
    std::swap(record_->info, info);
  }
  return *this;
}

IdImageField::~IdImageField() { delete record_; }

const char* IdImageField::GetName() const { return record_->name.c_str(); }
const common::Image& IdImageField::GetValue() const { return *record_->image; }
const IdBaseFieldInfo& IdImageField::GetBaseFieldInfo() const { return record_->info; }
IdBaseFieldInfo& IdImageField::GetMutableBaseFieldInfo() { return record_->info; }

// ---- IdAnimatedField -------------------------------------------------------------

struct IdAnimatedField::Record {
  std::string name;
  std::vector<std::unique_ptr<common::Image>> frames;
  IdBaseFieldInfo info;

  Record(std::string n, IdBaseFieldInfo i) : name(std::move(n)), info(std::move(i)) {}
  Record(const Record& other) : name(other.name), info(other.info) {
    frames.reserve(other.frames.size());
    for (const auto& frame : other.frames) frames.push_back(DeepCopy(*frame, "IdAnimatedField"));
  }
};

IdAnimatedField::IdAnimatedField() : record_(new Record(std::string(), IdBaseFieldInfo())) {}

IdAnimatedField::IdAnimatedField(const char* name, bool is_accepted, double confidence)
    : record_(new Record(ApiText(name), IdBaseFieldInfo(is_accepted, confidence))) {}

IdAnimatedField::IdAnimatedField(const IdAnimatedField& other)
    : record_(new Record(*other.record_)) {}

IdAnimatedField& IdAnimatedField::operator=(const IdAnimatedField& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdAnimatedField::~IdAnimatedField() { delete record_; }

void IdAnimatedField::AppendFrame(const common::Image& image) {
  std::unique_ptr<common::Image> frame = DeepCopy(image, "IdAnimatedField");
  record_->frames.push_back(std::move(frame));
}

const char* IdAnimatedField::GetName() const { return record_->name.c_str(); }

std::int64_t IdAnimatedField::GetFramesCount() const {
  return static_cast<std::int64_t>(record_->frames.size());
}

const common::Image& IdAnimatedField::GetFrame(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= record_->frames.size()) {
    throw common::InvalidKeyException("IdAnimatedField::GetFrame: frame index out of range");
  }
  return *record_->frames[static_cast<std::size_t>(index)];
}

const IdBaseFieldInfo& IdAnimatedField::GetBaseFieldInfo() const { return record_->info; }
IdBaseFieldInfo& IdAnimatedField::GetMutableBaseFieldInfo() { return record_->info; }

// ---- IdCheckField -----------------------------------------------------------------

struct IdCheckField::Record {
  std::string name;
  IdCheckStatus value;
  IdBaseFieldInfo info;
};

IdCheckField::IdCheckField()
    : record_(new Record{std::string(), IdCheckStatus_Undefined, IdBaseFieldInfo()}) {}

IdCheckField::IdCheckField(const char* name, IdCheckStatus value, bool is_accepted,
                           double confidence)
    : record_(new Record{ApiText(name), value, IdBaseFieldInfo(is_accepted, confidence)}) {}

IdCheckField::IdCheckField(const IdCheckField& other) : record_(new Record(*other.record_)) {}

IdCheckField& IdCheckField::operator=(const IdCheckField& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

IdCheckField::~IdCheckField() { delete record_; }

const char* IdCheckField::GetName() const { return record_->name.c_str(); }
IdCheckStatus IdCheckField::GetValue() const { return record_->value; }
void IdCheckField::SetValue(IdCheckStatus value) { record_->value = value; }
const IdBaseFieldInfo& IdCheckField::GetBaseFieldInfo() const { return record_->info; }
IdBaseFieldInfo& IdCheckField::GetMutableBaseFieldInfo() { return record_->info; }

}  // namespace qz::id
