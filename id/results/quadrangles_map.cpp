#include "id/quadrangles_map.h"

#include <map>
#include <string>
#include <utility>

#include "common/exceptions.h"
#include "id/engine/api_text.h"

namespace qz::common {

struct QuadranglesMap::Record {
  std::map<std::string, Quadrangle> quadrangles;
};

QuadranglesMap::QuadranglesMap() : record_(new Record()) {}
QuadranglesMap::QuadranglesMap(const QuadranglesMap& other) : record_(new Record(*other.record_)) {}

QuadranglesMap& QuadranglesMap::operator=(const QuadranglesMap& other) {
  if (this != &other) {
    Record* copy = new Record(*other.record_);
    std::swap(record_, copy);
    delete copy;
  }
  return *this;
}

QuadranglesMap::~QuadranglesMap() { delete record_; }

void QuadranglesMap::SetQuadrangle(const char* name, const Quadrangle& quadrangle) {
  record_->quadrangles.insert_or_assign(qz::id::ApiText(name), quadrangle);
}

std::int64_t QuadranglesMap::GetQuadranglesCount() const {
  return static_cast<std::int64_t>(record_->quadrangles.size());
}

bool QuadranglesMap::HasQuadrangle(const char* name) const {
  return record_->quadrangles.count(qz::id::ApiText(name)) != 0;
}

const Quadrangle& QuadranglesMap::GetQuadrangle(const char* name) const {
  const std::string key = qz::id::ApiText(name);
  const auto found = record_->quadrangles.find(key);
  if (found == record_->quadrangles.end()) {
    throw InvalidKeyException(("QuadranglesMap::GetQuadrangle: no quadrangle with name " + key).c_str());
  }
  return found->second;
}

QuadranglesMapIterator QuadranglesMap::QuadranglesBegin() const {
  return QuadranglesMapIterator(record_->quadrangles.cbegin(), record_->quadrangles.cend());
}

QuadranglesMapIterator QuadranglesMap::QuadranglesEnd() const {
  return QuadranglesMapIterator(record_->quadrangles.cend(), record_->quadrangles.cend());
}

}  // namespace qz::common
