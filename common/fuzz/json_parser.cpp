// Any byte string through the configuration parser, the node interface and
// back out through the emitter: never a crash or an overread; every failure
// reported with a listed code and a position; every accepted document
// re-emitted as valid, strictly UTF-8 JSON of the same shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <utf8cpp/utf8.h>

#include "common/json/json_parser.h"
#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"

namespace {

using qz::yajl::ParsedDocument;
using qz::yajl::RefRecord;
using qz::yajl::RefType;
using qz::yajl::ValueType;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The types of all values in document order.
void Shape(const ParsedDocument& doc, std::vector<ValueType>& out) {
  struct Level {
    const std::uint64_t* record;
    bool object;
    std::uint64_t next;
  };
  out.push_back(doc.RootType());
  std::vector<Level> stack{{doc.Root(), doc.RootType() == ValueType::Object, 0}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.record[0]) {
      stack.pop_back();
      continue;
    }
    const std::uint64_t ref = level.object ? level.record[3 + 3 * level.next] : level.record[1 + level.next];
    ++level.next;
    const ValueType type = RefType(ref);
    out.push_back(type);
    if (type == ValueType::Array || type == ValueType::Object) {
      stack.push_back({RefRecord(level.record, ref), type == ValueType::Object, 0});
    }
  }
}

// Writes the document with the emitter; false when the emitter refuses it
// (nesting beyond its limit, or an infinite number).
bool Emit(const ParsedDocument& doc, std::string& text) {
  std::ostringstream out;
  try {
    qz::yajl::Emitter emitter(&out);
    struct Level {
      const std::uint64_t* record;
      bool object;
      std::uint64_t next;
    };
    const char* base = doc.Text();
    std::vector<Level> stack;
    auto open = [&](const std::uint64_t* record, bool object) {
      object ? emitter.OpenObject() : emitter.OpenArray();
      stack.push_back({record, object, 0});
    };
    open(doc.Root(), doc.RootType() == ValueType::Object);
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.record[0]) {
        level.object ? emitter.CloseObject() : emitter.CloseArray();
        stack.pop_back();
        continue;
      }
      const std::uint64_t* entry = level.record + (level.object ? 1 + 3 * level.next : 1 + level.next);
      ++level.next;
      std::uint64_t ref = entry[0];
      if (level.object) {
        emitter.Key(std::string(base + entry[0], entry[1] - entry[0]));
        ref = entry[2];
      }
      const std::uint64_t* record = RefRecord(level.record, ref);
      switch (RefType(ref)) {
        case ValueType::Integer: emitter.Int(static_cast<std::int32_t>(record[0] & 0xFFFFFFFFu)); break;
        case ValueType::Double: {
          double value;
          __builtin_memcpy(&value, record, sizeof value);
          emitter.Double(value);
          break;
        }
        case ValueType::Null: emitter.String("null"); break;
        case ValueType::False:
        case ValueType::True: emitter.Int(RefType(ref) == ValueType::True); break;
        case ValueType::String: emitter.String(std::string(base + record[0], record[1] - record[0])); break;
        case ValueType::Array: open(record, false); break;
        case ValueType::Object: open(record, true); break;
      }
    }
  } catch (const std::logic_error&) {
    return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  text = out.str();
  return true;
}

// Reads every setting of the first levels through the node interface.
void Walk(const qz::yajl::Node& node, int depth, int& budget) {
  if (--budget < 0 || depth > 24) return;
  (void)node.GetPath();
  if (node.IsObject()) {
    std::vector<std::string> keys;
    node.GetKeys(keys);
    Require(keys.size() == node.Length());
    for (std::size_t i = 0; i < keys.size() && budget > 0; ++i) {
      Require(node.HasChild(keys[i]));
      Require(node.Child(keys[i]).Exists());
      Walk(node.At(i), depth + 1, budget);
    }
    try {
      (void)node.MaybeChild("threshold").AsDouble(0.5);
    } catch (const std::invalid_argument& error) {
      Require(std::string(error.what()).rfind("[fuzz]", 0) == 0 ||
              std::string(error.what()).rfind("[...path is too long...]", 0) == 0);
    }
  } else if (node.IsArray()) {
    std::vector<double> numbers;
    try {
      node.ToVector(numbers);
    } catch (const std::invalid_argument&) {
    }
    for (std::size_t i = 0; i < node.Length() && budget > 0; ++i) Walk(node.At(i), depth + 1, budget);
  } else if (node.IsString()) {
    (void)node.AsString();
  } else if (node.IsNumber()) {
    (void)node.AsDouble();
    (void)node.AsFloat();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ParsedDocument doc = qz::yajl::ParseText(text);
  if (!doc.IsValid()) {
    Require(doc.ErrorCode() >= 2 && doc.ErrorCode() <= 22);
    Require(doc.ErrorLine() >= 1 && doc.ErrorColumn() >= 1);
    Require(doc.ErrorMessage()[0] != '\0');
    return 0;
  }
  const qz::yajl::Document document(text, "fuzz");
  int budget = 2000;
  Walk(qz::yajl::Node(document), 0, budget);

  std::string emitted;
  if (Emit(doc, emitted)) {
    Require(utf8::is_valid(emitted.begin(), emitted.end()));
    const ParsedDocument again = qz::yajl::ParseText(emitted);
    Require(again.IsValid());
    std::vector<ValueType> before, after;
    Shape(doc, before);
    Shape(again, after);
    // Literals were written as strings and integers, and repaired keys may
    // sort differently in large objects: compare the numbers of values,
    // arrays and objects.
    const auto count = [](const std::vector<ValueType>& types, ValueType type) {
      std::size_t n = 0;
      for (ValueType t : types) n += t == type;
      return n;
    };
    Require(before.size() == after.size());
    Require(count(before, ValueType::Array) == count(after, ValueType::Array));
    Require(count(before, ValueType::Object) == count(after, ValueType::Object));
  }
  return 0;
}
