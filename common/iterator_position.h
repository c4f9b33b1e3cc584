#pragma once
// The hidden state behind the public iterators (common/iterators.h and the
// field-map iterators of the recognition results): the position with the
// container's end, and the check that turns a read or a step at the end into
// InvalidStateException.

#include <string>

#include "common/exceptions.h"

namespace qz::common {

// The end is kept beside the position so that a misuse at the end is
// reported instead of walking off the container.
template <typename ConstIterator>
struct IteratorPosition {
  ConstIterator current;
  ConstIterator end;
};

// The position, unless it is the end: then "<class_name>::<method>: iterator
// is at the end".
template <typename Position>
const Position& CheckedPosition(const Position* position, const char* class_name, const char* method) {
  if (position->current == position->end) {
    throw InvalidStateException((std::string(class_name) + "::" + method + ": iterator is at the end").c_str());
  }
  return *position;
}

}  // namespace qz::common

// Defines the members every such iterator shares: its Position, construction
// from a position and the end, copying, destruction and comparison. The class
// declares `using Container`, `struct Position;` and `Position* position_`.
#define QZ_DEFINE_ITERATOR_POSITION(Iterator)                                                             \
  struct Iterator::Position : ::qz::common::IteratorPosition<Iterator::Container::const_iterator> {};     \
  Iterator::Iterator(Container::const_iterator position, Container::const_iterator end)                   \
      : position_(new Position{{position, end}}) {}                                                       \
  Iterator::Iterator(const Iterator& other) : position_(new Position(*other.position_)) {}               \
  Iterator& Iterator::operator=(const Iterator& other) {                                                  \
    *position_ = *other.position_;                                                                        \
    return *this;                                                                                         \
  }                                                                                                       \
  Iterator::~Iterator() { delete position_; }                                                             \
  bool Iterator::operator==(const Iterator& other) const {                                                \
    return position_->current == other.position_->current;                                                \
  }                                                                                                       \
  bool Iterator::operator!=(const Iterator& other) const { return !(*this == other); }
