#include "common/iterators.h"

#include <string>

#include "common/exceptions.h"

namespace qz::common {

namespace {

// The end is kept beside the position so that a misuse at the end is
// reported instead of walking off the container.
template <typename ConstIterator>
struct PositionPair {
  ConstIterator current;
  ConstIterator end;
};

template <typename Position>
const Position& Checked(const Position* position, const char* class_name, const char* method) {
  if (position->current == position->end) {
    throw InvalidStateException((std::string(class_name) + "::" + method + ": iterator is at the end").c_str());
  }
  return *position;
}

}  // namespace

#define QZ_DEFINE_ITERATOR_COMMON(Iterator)                                                          \
  struct Iterator::Position : PositionPair<Iterator::Container::const_iterator> {};                   \
  Iterator::Iterator(Container::const_iterator position, Container::const_iterator end)              \
      : position_(new Position{{position, end}}) {}                                                  \
  Iterator::Iterator(const Iterator& other) : position_(new Position(*other.position_)) {}          \
  Iterator& Iterator::operator=(const Iterator& other) {                                             \
    *position_ = *other.position_;                                                                   \
    return *this;                                                                                    \
  }                                                                                                  \
  Iterator::~Iterator() { delete position_; }                                                        \
  bool Iterator::operator==(const Iterator& other) const {                                           \
    return position_->current == other.position_->current;                                           \
  }                                                                                                  \
  bool Iterator::operator!=(const Iterator& other) const { return !(*this == other); }              \
  void Iterator::operator++() {                                                                      \
    Checked(position_, #Iterator, "operator++");                                                     \
    ++position_->current;                                                                            \
  }

QZ_DEFINE_ITERATOR_COMMON(StringsSetIterator)
QZ_DEFINE_ITERATOR_COMMON(StringsMapIterator)
QZ_DEFINE_ITERATOR_COMMON(QuadranglesMapIterator)
QZ_DEFINE_ITERATOR_COMMON(ImageLayersIterator)

#undef QZ_DEFINE_ITERATOR_COMMON

const char* StringsSetIterator::GetValue() const {
  return Checked(position_, "StringsSetIterator", "GetValue").current->c_str();
}

const char* StringsMapIterator::GetKey() const {
  return Checked(position_, "StringsMapIterator", "GetKey").current->first.c_str();
}
const char* StringsMapIterator::GetValue() const {
  return Checked(position_, "StringsMapIterator", "GetValue").current->second.c_str();
}

const char* QuadranglesMapIterator::GetKey() const {
  return Checked(position_, "QuadranglesMapIterator", "GetKey").current->first.c_str();
}
const Quadrangle& QuadranglesMapIterator::GetValue() const {
  return Checked(position_, "QuadranglesMapIterator", "GetValue").current->second;
}

const char* ImageLayersIterator::GetKey() const {
  return Checked(position_, "ImageLayersIterator", "GetKey").current->first.c_str();
}
const Image& ImageLayersIterator::GetValue() const {
  return *Checked(position_, "ImageLayersIterator", "GetValue").current->second;
}

}  // namespace qz::common
