#include <map>
#include <string>

#include "id/engine/api_text.h"
#include "id/id_fields.h"

namespace qz::id {

struct IdBaseFieldInfo::Record {
  bool is_accepted;
  double confidence;
  std::map<std::string, std::string> attributes;
};

IdBaseFieldInfo::IdBaseFieldInfo(bool is_accepted, double confidence)
    : record_(new Record{is_accepted, confidence, {}}) {}

IdBaseFieldInfo::IdBaseFieldInfo(const IdBaseFieldInfo& other)
    : record_(new Record(*other.record_)) {}

IdBaseFieldInfo& IdBaseFieldInfo::operator=(const IdBaseFieldInfo& other) {
  if (this != &other) {
    Record copy(*other.record_);
    std::swap(*record_, copy);
  }
  return *this;
}

IdBaseFieldInfo::~IdBaseFieldInfo() { delete record_; }

bool IdBaseFieldInfo::GetIsAccepted() const { return record_->is_accepted; }
double IdBaseFieldInfo::GetConfidence() const { return record_->confidence; }

std::int64_t IdBaseFieldInfo::GetAttributesCount() const {
  return static_cast<std::int64_t>(record_->attributes.size());
}

common::StringsMapIterator IdBaseFieldInfo::AttributesBegin() const {
  return common::StringsMapIterator(record_->attributes.cbegin(), record_->attributes.cend());
}

common::StringsMapIterator IdBaseFieldInfo::AttributesEnd() const {
  return common::StringsMapIterator(record_->attributes.cend(), record_->attributes.cend());
}

void IdBaseFieldInfo::SetAttribute(const char* key, const char* value) {
  std::string k = ApiText(key);
  std::string v = ApiText(value);
  record_->attributes.insert_or_assign(std::move(k), std::move(v));
}

}  // namespace qz::id
