#include "id/id_field_iterators.h"

#include "common/iterator_position.h"

namespace qz::id {

#define QZ_ID_DEFINE_FIELD_MAP_ITERATOR(Iterator, Field)                                   \
  QZ_DEFINE_ITERATOR_POSITION(Iterator)                                                    \
  void Iterator::Advance() {                                                               \
    common::CheckedPosition(position_, #Iterator, "Advance");                              \
    ++position_->current;                                                                  \
  }                                                                                        \
  const char* Iterator::GetKey() const {                                                   \
    return common::CheckedPosition(position_, #Iterator, "GetKey").current->first.c_str(); \
  }                                                                                        \
  const Field& Iterator::GetValue() const {                                                \
    return common::CheckedPosition(position_, #Iterator, "GetValue").current->second;      \
  }

QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdTextFieldsMapIterator, IdTextField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdImageFieldsMapIterator, IdImageField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdAnimatedFieldsMapIterator, IdAnimatedField)
QZ_ID_DEFINE_FIELD_MAP_ITERATOR(IdCheckFieldsMapIterator, IdCheckField)

#undef QZ_ID_DEFINE_FIELD_MAP_ITERATOR

}  // namespace qz::id
