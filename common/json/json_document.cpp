#include "common/json_document.h"

#include <stdexcept>
#include <utility>

namespace qz::yajl {

namespace {
constexpr std::size_t kTextNameLength = 35;
}

NodeValue::~NodeValue() {
  // Each value owned alone by its child dies here, in a loop, instead of in a
  // chain of nested destructors. Values are only ever created non-const.
  std::shared_ptr<const NodeValue> next = std::move(parent);
  while (next && next.use_count() == 1) {
    std::shared_ptr<const NodeValue> above = std::move(const_cast<NodeValue&>(*next).parent);
    next = std::move(above);
  }
}

Document::Document(const std::string& text, const std::string& name) { Parse(text, name); }

Document::Document(Document&& other) noexcept
    : root_(std::move(other.root_)), parsed_(std::move(other.parsed_)), name_(std::move(other.name_)) {
  other.name_.clear();
}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    root_.reset();
    parsed_.reset();
    name_.clear();
    root_ = std::move(other.root_);
    parsed_ = std::move(other.parsed_);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void Document::Parse(const std::string& text, const std::string& name) {
  name_ = name.empty() ? text.substr(0, kTextNameLength) : name;
  root_.reset();
  auto parsed = std::make_shared<ParsedDocument>(ParseText(text));
  parsed_ = parsed;
  if (!parsed->IsValid()) throw std::invalid_argument("Document is not valid");
  auto root = std::make_shared<NodeValue>();
  root->name = name_;
  root->type = parsed->RootType();
  root->payload = parsed->Root();
  root->text = parsed->Text();
  root->storage = std::move(parsed);
  root_ = std::move(root);
}

}  // namespace qz::yajl
