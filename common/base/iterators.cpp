#include "common/iterators.h"

#include "common/iterator_position.h"

namespace qz::common {

#define QZ_DEFINE_ITERATOR_COMMON(Iterator)              \
  QZ_DEFINE_ITERATOR_POSITION(Iterator)                  \
  void Iterator::operator++() {                          \
    CheckedPosition(position_, #Iterator, "operator++"); \
    ++position_->current;                                \
  }

QZ_DEFINE_ITERATOR_COMMON(StringsSetIterator)
QZ_DEFINE_ITERATOR_COMMON(StringsMapIterator)
QZ_DEFINE_ITERATOR_COMMON(QuadranglesMapIterator)
QZ_DEFINE_ITERATOR_COMMON(ImageLayersIterator)

#undef QZ_DEFINE_ITERATOR_COMMON

const char* StringsSetIterator::GetValue() const {
  return CheckedPosition(position_, "StringsSetIterator", "GetValue").current->c_str();
}

const char* StringsMapIterator::GetKey() const {
  return CheckedPosition(position_, "StringsMapIterator", "GetKey").current->first.c_str();
}
const char* StringsMapIterator::GetValue() const {
  return CheckedPosition(position_, "StringsMapIterator", "GetValue").current->second.c_str();
}

const char* QuadranglesMapIterator::GetKey() const {
  return CheckedPosition(position_, "QuadranglesMapIterator", "GetKey").current->first.c_str();
}
const Quadrangle& QuadranglesMapIterator::GetValue() const {
  return CheckedPosition(position_, "QuadranglesMapIterator", "GetValue").current->second;
}

const char* ImageLayersIterator::GetKey() const {
  return CheckedPosition(position_, "ImageLayersIterator", "GetKey").current->first.c_str();
}
const Image& ImageLayersIterator::GetValue() const {
  return *CheckedPosition(position_, "ImageLayersIterator", "GetValue").current->second;
}

}  // namespace qz::common
