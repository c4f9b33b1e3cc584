#pragma once
// A parsed JSON configuration text. Every configurable component receives a
// qz::yajl::Node of a Document read from the bundle; nodes read the parser's
// structure in place and copy nothing until a typed read asks for a value.

#include <cstdint>
#include <memory>
#include <string>

#include "common/json/json_parser.h"
#include "common/text_file_source.h"

namespace qz::yajl {

// One accessed value of a document, shared by the nodes that view it. The
// chain of parents leads to the root, whose `storage` keeps the parsed text
// alive, so a node never outlives what it points into.
struct NodeValue {
  NodeValue() = default;
  NodeValue(const NodeValue&) = delete;
  NodeValue& operator=(const NodeValue&) = delete;
  // Releases the chain of parents without recursion, however deep the value.
  ~NodeValue();

  std::shared_ptr<const NodeValue> parent;
  std::string name;
  ValueType type = ValueType::Null;
  const std::uint64_t* payload = nullptr;  // the value's record; none for null, false, true
  const char* text = nullptr;              // the decoded text copy
  std::shared_ptr<const ParsedDocument> storage;  // set on the root only
};

class Document {
 public:
  Document() = default;
  // The same as default construction followed by Parse(text, name).
  Document(const std::string& text, const std::string& name);
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() = default;

  // Parses a copy of text. An empty name is replaced by the text's first 35
  // bytes. Throws std::invalid_argument "Document is not valid" when the text
  // is not a JSON object or array; the parser's code and position stay
  // available through Parsed().
  void Parse(const std::string& text, const std::string& name);

  const std::shared_ptr<const NodeValue>& Root() const { return root_; }
  const std::string& Name() const { return name_; }
  // The parser's result of the last Parse, valid or not; null before any.
  const ParsedDocument* Parsed() const { return parsed_.get(); }

 private:
  std::shared_ptr<const NodeValue> root_;
  std::shared_ptr<const ParsedDocument> parsed_;
  std::string name_;
};

// Reads the file's text and parses it, named by its path; a bundle path
// (qz::arch::FilePath) reads through its loader. Read errors pass through
// unchanged.
Document LoadDocument(const qz::common::TextFileSource& file);

}  // namespace qz::yajl
