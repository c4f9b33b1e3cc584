#pragma once
// The configuration parser: one JSON text becomes a read-only structure that
// configuration nodes read in place. The text is copied once, strings are
// decoded inside that copy, and every value is described in one buffer of
// 64-bit words allocated up front (one word per text byte, and one more), so
// a parse makes two allocations whatever the document holds and never
// recurses.
//
// Records in the structure buffer:
//   Integer  one word, a signed 32-bit integer in its first four bytes
//   Double   one word, an IEEE 754 double
//   String   two words: start and end offset of the decoded bytes in the text
//            copy (end exclusive; the byte at the end offset is 0)
//   Array    count word, then one value reference per element
//   Object   count word, then three words per member: key start, key end,
//            value reference; members in text order up to kSortedObjectMembers
//            members, sorted by JsonKeyLess above that
//   Null, False, True have no record.
// A value reference holds the type in its low 3 bits and, in the other bits,
// the byte distance from the containing record's count word to the value's
// record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz::yajl {

enum class ValueType : std::uint8_t {
  Integer = 0,
  Double = 1,
  Null = 2,
  False = 3,
  True = 4,
  String = 5,
  Array = 6,
  Object = 7,
};

// Objects with more members than this are stored sorted by key, and looked up
// by bisection; smaller ones keep text order and are scanned.
inline constexpr std::size_t kSortedObjectMembers = 100;

// The order of keys in a sorted object: shorter keys first, keys of equal
// length by their bytes compared as unsigned.
inline bool JsonKeyLess(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a.compare(b) < 0;  // char_traits<char>::compare compares as unsigned char
}

// Reading a value reference.
inline ValueType RefType(std::uint64_t ref) { return static_cast<ValueType>(ref & 7u); }
inline const std::uint64_t* RefRecord(const std::uint64_t* container, std::uint64_t ref) {
  return reinterpret_cast<const std::uint64_t*>(reinterpret_cast<const char*>(container) +
                                                (ref & ~std::uint64_t{7}));
}

class ParsedDocument {
 public:
  ParsedDocument() = default;
  ParsedDocument(ParsedDocument&&) noexcept = default;
  ParsedDocument& operator=(ParsedDocument&&) noexcept = default;
  ParsedDocument(const ParsedDocument&) = delete;
  ParsedDocument& operator=(const ParsedDocument&) = delete;

  // True exactly when the root is an array or an object (never after an error).
  bool IsValid() const { return root_type_ == ValueType::Array || root_type_ == ValueType::Object; }
  ValueType RootType() const { return root_type_; }
  const std::uint64_t* Root() const { return root_; }
  // The decoded copy of the text that string and key offsets refer to.
  const char* Text() const { return text_.get(); }
  std::size_t TextLength() const { return text_length_; }

  // 1-based position of the byte at which parsing stopped; 0 after success.
  std::uint64_t ErrorLine() const { return error_line_; }
  std::uint64_t ErrorColumn() const { return error_column_; }
  // 0 after success; see ParseErrorText.
  std::int32_t ErrorCode() const { return error_code_; }
  // The offending byte for code 16, else 0.
  std::int32_t ErrorArgument() const { return error_argument_; }
  // The text of the code; for code 16 followed by ": " and the byte in decimal.
  const char* ErrorMessage() const { return error_message_; }

 private:
  friend class JsonParser;

  std::size_t text_length_ = 0;
  std::shared_ptr<char[]> text_;
  std::unique_ptr<std::uint64_t[]> words_;
  ValueType root_type_ = ValueType::Null;
  const std::uint64_t* root_ = nullptr;
  std::uint64_t error_line_ = 0;
  std::uint64_t error_column_ = 0;
  std::int32_t error_code_ = 0;
  std::int32_t error_argument_ = 0;
  char error_message_[128] = {};
};

// Parses a copy of text. Never throws for bad input: every failure (including
// a structure buffer that cannot be allocated) is reported in the result.
ParsedDocument ParseText(const std::string& text);

// The message of a parser error code: "no error", "out of memory", ...,
// "invalid UTF-8"; "uninitialized document" for any other code.
const char* ParseErrorText(int code);

}  // namespace qz::yajl
