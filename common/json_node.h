#pragma once
// A read-only view of one value of a Document: the reading interface of every
// configurable component. Copying a node copies two shared pointers and a
// name. Errors are std::invalid_argument whose text starts with the node's
// path, e.g. "[settings.json][zones][2][threshold]: node not a double".
//
// Idiom: required settings through Child and a read without default, which
// throw when the key or the type is wrong; optional ones through MaybeChild and
// a read with default, which gives the default when the key is absent or null
// and throws only when a present value has the wrong type.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/json_document.h"

namespace qz::yajl {

class Node {
 public:
  // A node that does not exist, with an empty name.
  Node() = default;
  // The root of the document, named by the document's name.
  explicit Node(const Document& document);

  bool Exists() const { return value_ != nullptr; }
  bool IsNull() const { return !value_ || value_->type == ValueType::Null; }
  bool IsBool() const { return value_ && (value_->type == ValueType::True || value_->type == ValueType::False); }
  bool IsInt() const { return value_ && value_->type == ValueType::Integer; }
  bool IsNumber() const { return value_ && (value_->type == ValueType::Integer || value_->type == ValueType::Double); }
  bool IsString() const { return value_ && value_->type == ValueType::String; }
  bool IsArray() const { return value_ && value_->type == ValueType::Array; }
  bool IsObject() const { return value_ && value_->type == ValueType::Object; }

  // True when this is an object with a member of exactly this key.
  bool HasChild(const std::string& key) const;
  // The member with this key; a JSON null member gives an existing null node.
  Node Child(const std::string& key) const;
  // The member with this key unless it is absent or null (or this is not an
  // object): then a non-existing node named by the key.
  Node MaybeChild(const std::string& key) const;
  // Members of an object or elements of an array.
  std::size_t Length() const;
  // Member number index in stored order (named by its key) or element number
  // index (named by the index).
  Node At(std::size_t index) const;
  void GetKeys(std::vector<std::string>& keys) const;
  void ToVector(std::vector<std::string>& out) const;
  void ToVector(std::vector<int>& out) const;
  void ToVector(std::vector<double>& out) const;
  // The value's name: the key, the index, or the document's name for the root.
  std::string GetName() const;

  int AsInt() const;
  int AsInt(int default_value) const;
  double AsDouble() const;
  double AsDouble(double default_value) const;
  float AsFloat() const;
  float AsFloat(float default_value) const;
  bool AsBool() const;
  bool AsBool(bool default_value) const;
  std::string AsString() const;
  std::string AsString(const std::string& default_value) const;

  // The bracketed names from the root down, e.g. [cfg][zones][3]; at most the
  // 20 nearest names, after "[...path is too long...]" when cut.
  std::string GetPath() const;
  // Throws std::invalid_argument with the path, ": " and the message.
  [[noreturn]] void ThrowError(const std::string& message) const;

 private:
  Node(std::shared_ptr<const NodeValue> value, std::string name, std::shared_ptr<const NodeValue> parent)
      : value_(std::move(value)), name_(std::move(name)), parent_(std::move(parent)) {}

  // The member entry (key start, key end, reference) with this key, or null.
  const std::uint64_t* FindMember(const std::string& key) const;
  Node MakeChild(const std::uint64_t* record, std::uint64_t ref, std::string name) const;
  template <typename T, typename Convert>
  void FillVector(std::vector<T>& out, Convert convert) const;

  std::shared_ptr<const NodeValue> value_;
  std::string name_;
  std::shared_ptr<const NodeValue> parent_;
};

}  // namespace qz::yajl
