#include "common/json_node.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace qz::yajl {

namespace {

constexpr std::size_t kMaxPathNames = 20;

std::int32_t IntegerOf(const std::uint64_t* record) {
  std::int32_t value;
  std::memcpy(&value, record, sizeof value);
  return value;
}

double DoubleOf(const std::uint64_t* record) {
  double value;
  std::memcpy(&value, record, sizeof value);
  return value;
}

std::string_view KeyOf(const char* text, const std::uint64_t* member) {
  return std::string_view(text + member[0], member[1] - member[0]);
}

bool HasRecord(ValueType type) {
  return type != ValueType::Null && type != ValueType::False && type != ValueType::True;
}

}  // namespace

Node::Node(const Document& document) : value_(document.Root()), name_(document.Name()) {}

const std::uint64_t* Node::FindMember(const std::string& key) const {
  if (!IsObject()) return nullptr;
  const std::uint64_t* record = value_->payload;
  const std::size_t count = record[0];
  const std::uint64_t* members = record + 1;
  const char* text = value_->text;
  const std::string_view sought(key);
  if (count <= kSortedObjectMembers) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t* member = members + 3 * i;
      if (member[1] - member[0] == sought.size() &&
          std::memcmp(text + member[0], sought.data(), sought.size()) == 0) {
        return member;
      }
    }
    return nullptr;
  }
  // Sorted: the first member whose key is not less than the sought one.
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (JsonKeyLess(KeyOf(text, members + 3 * mid), sought)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < count && KeyOf(text, members + 3 * low) == sought) return members + 3 * low;
  return nullptr;
}

Node Node::MakeChild(const std::uint64_t* record, std::uint64_t ref, std::string name) const {
  auto child = std::make_shared<NodeValue>();
  child->parent = value_;
  child->name = name;
  child->type = RefType(ref);
  child->payload = HasRecord(child->type) ? RefRecord(record, ref) : nullptr;
  child->text = value_->text;
  return Node(std::move(child), std::move(name), value_);
}

bool Node::HasChild(const std::string& key) const { return FindMember(key) != nullptr; }

Node Node::Child(const std::string& key) const {
  const std::uint64_t* member = FindMember(key);
  if (!member) ThrowError("no such child: " + key);
  return MakeChild(value_->payload, member[2], key);
}

Node Node::MaybeChild(const std::string& key) const {
  if (!value_) ThrowError("calling MaybeChild(" + key + ") from non-existing node");
  const std::uint64_t* member = FindMember(key);
  if (!member || RefType(member[2]) == ValueType::Null) return Node(nullptr, key, value_);
  return MakeChild(value_->payload, member[2], key);
}

std::size_t Node::Length() const {
  if (!value_) ThrowError("Node::Length(): internal node pointer is null");
  if (value_->type != ValueType::Array && value_->type != ValueType::Object) {
    ThrowError("Node::Length(): scalar nodes have no length");
  }
  return static_cast<std::size_t>(value_->payload[0]);
}

Node Node::At(std::size_t index) const {
  const std::size_t length = Length();
  if (index >= length) ThrowError("incorrect index: " + std::to_string(index));
  const std::uint64_t* record = value_->payload;
  if (value_->type == ValueType::Object) {
    const std::uint64_t* member = record + 1 + 3 * index;
    return MakeChild(record, member[2], std::string(KeyOf(value_->text, member)));
  }
  return MakeChild(record, record[1 + index], std::to_string(index));
}

void Node::GetKeys(std::vector<std::string>& keys) const {
  if (!IsObject()) ThrowError("non-object nodes has no key-childs");
  const std::uint64_t* record = value_->payload;
  const std::size_t count = record[0];
  keys.resize(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = KeyOf(value_->text, record + 1 + 3 * i);
}

template <typename T, typename Convert>
void Node::FillVector(std::vector<T>& out, Convert convert) const {
  if (!IsArray()) ThrowError("non-array nodes cannot fill vectors");
  const std::uint64_t* record = value_->payload;
  const std::size_t count = record[0];
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t ref = record[1 + i];
    if (!convert(RefType(ref), RefRecord(record, ref), out[i])) ThrowError("trash in array");
  }
}

void Node::ToVector(std::vector<std::string>& out) const {
  const char* text = IsArray() ? value_->text : nullptr;
  FillVector(out, [text](ValueType type, const std::uint64_t* element, std::string& slot) {
    if (type != ValueType::String) return false;
    slot.assign(text + element[0], element[1] - element[0]);
    return true;
  });
}

void Node::ToVector(std::vector<int>& out) const {
  FillVector(out, [](ValueType type, const std::uint64_t* element, int& slot) {
    if (type != ValueType::Integer) return false;
    slot = IntegerOf(element);
    return true;
  });
}

void Node::ToVector(std::vector<double>& out) const {
  FillVector(out, [](ValueType type, const std::uint64_t* element, double& slot) {
    if (type == ValueType::Integer) {
      slot = IntegerOf(element);
    } else if (type == ValueType::Double) {
      slot = DoubleOf(element);
    } else {
      return false;
    }
    return true;
  });
}

std::string Node::GetName() const { return value_ ? value_->name : name_; }

int Node::AsInt() const {
  if (!IsInt()) ThrowError("node not an int");
  return IntegerOf(value_->payload);
}

int Node::AsInt(int default_value) const { return value_ ? AsInt() : default_value; }

double Node::AsDouble() const {
  if (IsInt()) return IntegerOf(value_->payload);
  if (!value_ || value_->type != ValueType::Double) ThrowError("node not a double");
  return DoubleOf(value_->payload);
}

double Node::AsDouble(double default_value) const { return value_ ? AsDouble() : default_value; }

float Node::AsFloat() const {
  if (IsInt()) return static_cast<float>(IntegerOf(value_->payload));
  if (!value_ || value_->type != ValueType::Double) ThrowError("node not a float");
  // A double beyond float's range becomes the infinity of its sign, as IEEE
  // rounding gives it; the plain conversion would be undefined there.
  const double value = DoubleOf(value_->payload);
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()) && std::isfinite(value)) {
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
  }
  return static_cast<float>(value);
}

float Node::AsFloat(float default_value) const { return value_ ? AsFloat() : default_value; }

bool Node::AsBool() const {
  if (!IsBool()) ThrowError("node not a boolean");
  return value_->type == ValueType::True;
}

bool Node::AsBool(bool default_value) const { return value_ ? AsBool() : default_value; }

std::string Node::AsString() const {
  if (!IsString()) ThrowError("node not a string");
  const std::uint64_t* record = value_->payload;
  return std::string(value_->text + record[0], record[1] - record[0]);
}

std::string Node::AsString(const std::string& default_value) const {
  return value_ ? AsString() : default_value;
}

std::string Node::GetPath() const {
  std::vector<const std::string*> names;
  const NodeValue* current = value_.get();
  if (!current) {
    names.push_back(&name_);
    current = parent_.get();
  }
  static const std::string kTooLong = "...path is too long...";
  while (current) {
    names.push_back(&current->name);
    if (names.size() == kMaxPathNames) {
      names.push_back(&kTooLong);
      break;
    }
    current = current->parent.get();
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += '[';
    path += **it;
    path += ']';
  }
  return path;
}

void Node::ThrowError(const std::string& message) const {
  throw std::invalid_argument(GetPath() + ": " + message);
}

}  // namespace qz::yajl
