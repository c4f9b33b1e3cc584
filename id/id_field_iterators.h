#pragma once
// Forward iterators over the name-keyed field maps of a result, in byte-wise
// name order. Each holds its position behind one owning pointer; it must not
// outlive the map and is invalidated when the map changes. Reading or
// advancing the end position throws InvalidStateException.

#include <map>
#include <string>

#include "id/id_fields.h"

namespace qz::id {

#define QZ_ID_FIELD_MAP_ITERATOR(Iterator, Field)                                        \
  class Iterator {                                                                       \
   public:                                                                               \
    using Container = std::map<std::string, Field>;                                      \
    Iterator(Container::const_iterator position, Container::const_iterator end);         \
    Iterator(const Iterator& other);                                                     \
    Iterator& operator=(const Iterator& other);                                          \
    ~Iterator();                                                                         \
                                                                                         \
    bool operator==(const Iterator& other) const;                                        \
    bool operator!=(const Iterator& other) const;                                        \
    void Advance();                                                                      \
                                                                                         \
    const char* GetKey() const;                                                          \
    const Field& GetValue() const;                                                       \
                                                                                         \
   private:                                                                              \
    struct Position;                                                                     \
    Position* position_;                                                                 \
  };

QZ_ID_FIELD_MAP_ITERATOR(IdTextFieldsMapIterator, IdTextField)
QZ_ID_FIELD_MAP_ITERATOR(IdImageFieldsMapIterator, IdImageField)
QZ_ID_FIELD_MAP_ITERATOR(IdAnimatedFieldsMapIterator, IdAnimatedField)
QZ_ID_FIELD_MAP_ITERATOR(IdCheckFieldsMapIterator, IdCheckField)

#undef QZ_ID_FIELD_MAP_ITERATOR

}  // namespace qz::id
