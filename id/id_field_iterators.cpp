#include "id/id_field_iterators.h"

#include <string>

#include "common/exceptions.h"

namespace qz::id {

namespace {

// The end is kept beside the position so that a misuse at the end is reported
// instead of walking off the map.
template <typename ConstIterator>
struct PositionPair {
  ConstIterator current;
  ConstIterator end;
};

template <typename Position>
const Position& Checked(const Position* position, const char* class_name, const char* method) {
  if (position->current == position->end) {
    throw common::InvalidStateException(
        (std::string(class_name) + "::" + method + ": iterator is at the end").c_str());
  }
  return *position;
}

}  // namespace

#define QZ_ID_DEFINE_FIELD_MAP_ITERATOR(Iterator, Field)                                      \
  struct Iterator::Position : PositionPair<Iterator::Container::const_iterator> {};           \
  Iterator::Iterator(Container::const_iterator position, Container::const_iterator end)      \
      : position_(new Position{{position, end}}) {}                                          \
  Iterator::Iterator(const Iterator& other) : position_(new Position(*other.position_)) {}  \
  Iterator& Iterator::operator=(const Iterator& other) {                                     \
    *position_ = *other.position_;                                                           \
    return *this;                                                                            \
  }                                                                                          \
  Iterator::~Iterator() { delete position_; }                                                \
  bool Iterator::operator==(const Iterator& other) const {                                   \
    return position_->current == other.position_->current;                                   \
  }                                                                                          \
  bool Iterator::operator!=(const Iterator& other) const { return !(*this == other); }      \
  void Iterator::Advance() {                                                                 \
    Checked(position_, #Iterator, "Advance");                                                \
    ++position_->current;                                                                    \
  }                                                                                          \
  const char* Iterator::GetKey() const {                                                     \
    return Checked(position_, #Iterator, "GetKey").current->first.c_str();                   \
  }                                                                                          \
  const Field& Iterator::GetValue() const {                                                  \
    return Checked(position_, #Iterator, "GetValue").current->second;                        \
  }

QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdTextFieldsMapIterator, IdTextField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdImageFieldsMapIterator, IdImageField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdAnimatedFieldsMapIterator, IdAnimatedField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdCheckFieldsMapIterator, IdCheckField)

#undef QZ_ID_DEFINE_FIELD_MAP_ITERATOR

}  // namespace qz::id
